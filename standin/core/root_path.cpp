// Every appliance path is taken under the root directory named by ORVA_ROOT,
// so that tests and the simulator never touch the real /etc.
#include "olibc.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool leavesRoot(const std::string& path)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

extern "C" int OLIBCResolvePath(const char* path, char* buf, size_t cbBuf)
{
    if (path == nullptr || buf == nullptr || cbBuf == 0)
        return -1;
    const std::string in(path);
    if (leavesRoot(in))
        return -1;
    std::string out;
    const char* root = getenv("ORVA_ROOT");
    if (!in.empty() && in[0] == '/' && root != nullptr && *root != '\0' && strcmp(root, "/") != 0) {
        out = root;
        while (out.size() > 1 && out.back() == '/')
            out.pop_back();
        out += in;
    } else {
        out = in;
    }
    if (out.size() >= cbBuf)
        return -1;
    memcpy(buf, out.c_str(), out.size() + 1);
    return static_cast<int>(out.size());
}

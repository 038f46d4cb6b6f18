/*
 * Loads the page's files into memory and serves them from there, so a request never touches the
 * disk. load walks the directory, keeps files whose extension has a known content type and stores
 * each under its URL path with an ETag made from its content. installRoutes then registers one
 * route per stored file, and find answers from the same map. The routes refer to the map's
 * entries, so load must come first and must not run again while the server uses them.
 */
#include "webapi_static.h"

#include "file_access.h"
#include "webapi_module.h"

#include <dirent.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

namespace webapi {

namespace {

// The page is a few hundred kilobytes; a directory far larger than that is
// the wrong one, and would sit in memory for nothing.
constexpr size_t kMaxTotalBytes = 16 * 1024 * 1024;
// The root is depth 0, so files up to four directories down are taken; deeper directories are
// passed over without an error.
constexpr int kMaxDepth = 4;

// Returns nullptr for an unknown extension, which load takes as a reason to skip the file. The
// match is case-sensitive, so "LOGO.PNG" is not a known type.
const char* contentTypeOf(const std::string& name)
{
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& type : kTypes) {
        const size_t n = strlen(type.first);
        if (name.size() > n && name.compare(name.size() - n, n, type.first) == 0)
            return type.second;
    }
    return nullptr;
}

// Names that need no escaping in a route pattern or a URL.
bool isPlainName(const std::string& name)
{
    // The leading dot rules out "." and "..", which would make the walk loop or climb out of the
    // directory, and hidden files too.
    if (name.empty() || name[0] == '.')
        return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_'))
            return false;
    return true;
}

std::string etagOf(const std::string& body)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string tag = "\"";
    // Twelve bytes of the digest give 24 hex digits, 26 characters with the quotes that an ETag
    // needs. The tag depends on the content alone, so it stays the same over a restart.
    for (size_t i = 0; i < 12; ++i) {
        tag += kHex[digest[i] >> 4];
        tag += kHex[digest[i] & 0x0f];
    }
    return tag + "\"";
}

// Walks dir, calling take(urlPath, filePath) for each regular file with a
// plain name; false with a message when a directory cannot be read.
bool walk(const std::string& dir, const std::string& urlPrefix, int depth,
          const std::function<bool(const std::string&, const std::string&)>& take, std::string& error)
{
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        error = "cannot read the web directory " + dir + ": " + strerror(errno);
        return false;
    }
    // The names are collected and the directory closed before descending, so the recursion holds
    // no more than one directory open.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(d))
        if (isPlainName(entry->d_name))
            names.emplace_back(entry->d_name);
    closedir(d);
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        struct stat st;
        // lstat does not follow a symbolic link, so a link counts as neither directory nor file
        // and is skipped. A name that has vanished since the listing is skipped as well.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode) && depth < kMaxDepth) {
            if (!walk(path, urlPrefix + name + "/", depth + 1, take, error))
                return false;
        } else if (S_ISREG(st.st_mode) && !take(urlPrefix + name, path)) {
            return false;
        }
    }
    return true;
}

void serveFile(const StaticFile& file, const httplib::Request& req, httplib::Response& res)
{
    res.set_header("ETag", file.etag);
    res.set_header("Cache-Control", "no-cache");
    // "no-cache" lets the browser keep a copy but makes it ask each time; an equal tag is answered
    // with 304 and no body. The headers are set before this test so that the 304 carries them too.
    if (req.get_header_value("If-None-Match") == file.etag) {
        res.status = 304;
        return;
    }
    res.set_content(file.body, file.contentType.c_str());
}

// httplib reads a route as a regular expression, where a bare dot would match any character:
// "/app.js" becomes "/app\.js". The dot is the only special character that isPlainName lets
// through.
std::string routePattern(const std::string& path)
{
    std::string pattern;
    for (const char c : path) {
        if (c == '.')
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

} // namespace

bool StaticFiles::load(const std::string& dir, std::string& error)
{
    files_.clear();
    size_t total = 0;
    const bool ok = walk(
        dir, "/", 0,
        [&](const std::string& urlPath, const std::string& filePath) {
            const char* type = contentTypeOf(urlPath);
            if (type == nullptr)
                return true;
            StaticFile file;
            if (!olibc::readAll(filePath, file.body)) {
                error = "cannot read " + filePath + ": " + strerror(errno);
                return false;
            }
            total += file.body.size();
            // Counted over the whole walk, not per file. Exactly 16 MiB still passes; the copy
            // kept for "/" is not counted.
            if (total > kMaxTotalBytes) {
                error = "the web directory " + dir + " holds more than 16 MiB of page files";
                return false;
            }
            file.contentType = type;
            file.etag = etagOf(file.body);
            files_[urlPath] = std::move(file);
            return true;
        },
        error);
    // The walk may have stored some files before it failed; they are dropped so that no partial
    // page is served.
    if (!ok) {
        files_.clear();
        return false;
    }
    const auto index = files_.find("/index.html");
    // A second copy of the entry, so that "/" gets its own route and is found by find. Without an
    // index.html there is no "/".
    if (index != files_.end())
        files_["/"] = index->second;
    return true;
}

const StaticFile* StaticFiles::find(const std::string& path) const
{
    const auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second;
}

void StaticFiles::installRoutes(httplib::Server& server) const
{
    // Map entries keep their address while others are added, so each handler can hold a reference
    // to its file instead of a copy of the body.
    for (const auto& entry : files_) {
        const StaticFile& file = entry.second;
        server.Get(routePattern(entry.first),
                   [&file](const httplib::Request& req, httplib::Response& res) { serveFile(file, req, res); });
    }
}

std::string defaultWebDir()
{
    // The module path "/opt/a/prog" gives "/opt/a/web"; a path without a slash gives "./web".
    const std::string module = defaultModulePath();
    const size_t slash = module.rfind('/');
    return (slash == std::string::npos ? std::string(".") : module.substr(0, slash)) + "/web";
}

httplib::Headers securityHeaders(bool hsts)
{
    httplib::Headers headers = {
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
         "font-src 'self'; manifest-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cross-Origin-Opener-Policy", "same-origin"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
    };
    // Tells the browser to use nothing but HTTPS for this host for 31536000 seconds, that is 365
    // days, so it must not be sent by a server that speaks plain HTTP.
    if (hsts)
        headers.emplace("Strict-Transport-Security", "max-age=31536000");
    return headers;
}

void addNoStore(httplib::Response& res)
{
    if (!res.has_header("Cache-Control"))
        res.set_header("Cache-Control", "no-store");
}

} // namespace webapi

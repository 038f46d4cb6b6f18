// Replays files through a fuzz target's entry point, for the builds without
// libFuzzer: every seed of fuzz/corpus/<target>/ (a failing input found by
// fuzzing is added there) runs in the plain and the sanitizer test builds
// as a regular test.
#include "fuzz_root.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::string> files;
        std::error_code ec;
        if (std::filesystem::is_directory(argv[i], ec)) {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i], ec))
                files.push_back(entry.path().string());
        } else {
            files.emplace_back(argv[i]);
        }
        for (const std::string& file : files) {
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                fprintf(stderr, "cannot read %s\n", file.c_str());
                return 1;
            }
            std::ostringstream text;
            text << in.rdbuf();
            const std::string bytes = text.str();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++inputs;
        }
    }
    printf("%d inputs replayed\n", inputs);
    return inputs > 0 ? 0 : 1;
}

/*
 * Turns a directory tree into a comparable record and renders the differences between two records
 * as text for test messages. snapshot() walks the tree and stores kind, permission bits and
 * content; snapshotDiff() then steps through two records side by side, relying on both being
 * sorted by path. The helpers keep the output printable and short.
 */
#include "dir_snapshot.h"

#include "module_test.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace orva_test {

namespace {

// The error_code overload does not throw: a link that cannot be read yields an empty target.
std::string linkTarget(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::read_symlink(path, ec).string();
}

// A content short enough to read in a message, with line breaks and other
// control bytes shown as escapes.
std::string shown(const std::string& text)
{
    constexpr size_t kShown = 200;
    std::string out = "\"";
    for (size_t i = 0; i < text.size() && i < kShown; ++i) {
        // Unsigned, so that a byte such as 0xc3 compares as 195 and prints as \xc3 instead of
        // being sign-extended.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            snprintf(hex, sizeof(hex), "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "\"";
    // The limit counts source bytes, not escapes: 250 bytes show the first 200, then "... (250
    // bytes)".
    if (text.size() > kShown)
        out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string modeText(unsigned mode)
{
    char text[8];
    snprintf(text, sizeof(text), "%04o", mode);
    return text;
}

} // namespace

DirSnapshot snapshot(const std::string& dir)
{
    DirSnapshot snap;
    std::error_code ec;
    // Errors land in ec: a missing directory gives an empty snapshot, and a failed step ends the
    // walk with what was gathered so far.
    std::filesystem::recursive_directory_iterator it(dir, std::filesystem::directory_options::none, ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        struct stat st;
        // lstat describes a symlink itself, so it is recorded as 'l' and not as its target's kind.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        SnapshotEntry entry;
        entry.mode = static_cast<unsigned>(st.st_mode) & 07777u;
        if (S_ISREG(st.st_mode)) {
            entry.kind = 'f';
            entry.content = readFileText(path);
        } else if (S_ISDIR(st.st_mode)) {
            entry.kind = 'd';
        } else if (S_ISLNK(st.st_mode)) {
            entry.kind = 'l';
            entry.content = linkTarget(path);
        }
        snap.entries[std::filesystem::relative(it->path(), dir).string()] = entry;
    }
    return snap;
}

std::string snapshotDiff(const DirSnapshot& before, const DirSnapshot& after)
{
    std::string out;
    auto b = before.entries.begin();
    auto a = after.entries.begin();
    while (b != before.entries.end() || a != after.entries.end()) {
        // End checks come before any dereference. With a, b before and b, c after, this gives "-
        // a", compares b, then "+ c".
        if (a == after.entries.end() || (b != before.entries.end() && b->first < a->first)) {
            out += "- " + b->first + "\n";
            ++b;
        } else if (b == before.entries.end() || a->first < b->first) {
            out += "+ " + a->first + (a->second.kind == 'f' ? ": " + shown(a->second.content) : "") + "\n";
            ++a;
        } else {
            const SnapshotEntry& was = b->second;
            const SnapshotEntry& now = a->second;
            // A changed kind hides the content difference, while the mode is compared either way.
            if (was.kind != now.kind)
                out += "~ " + a->first + ": kind " + was.kind + " -> " + now.kind + "\n";
            else if (was.content != now.content)
                out += "~ " + a->first + ": " + shown(was.content) + " -> " + shown(now.content) + "\n";
            if (was.mode != now.mode)
                out += "~ " + a->first + ": mode " + modeText(was.mode) + " -> " + modeText(now.mode) + "\n";
            ++a;
            ++b;
        }
    }
    return out;
}

void PrintTo(const DirSnapshot& snap, std::ostream* out)
{
    for (const auto& e : snap.entries)
        *out << "\n  " << e.second.kind << " " << e.first << " (" << e.second.content.size() << " bytes)";
}

} // namespace orva_test

/*
 * Keeps the named tokens as lines of name, scope and digest, and tells which token a secret
 * belongs to. The token command changes the file through readTokenEntries and writeTokenEntries,
 * while a running TokenStore notices the change by the file's inode, size and change time and
 * reads it again, so no restart is needed. The first token is held apart from the entries, in
 * memory since load. One mutex guards all of the store's state, and reloadIfChanged relies on its
 * caller to hold it.
 */
#include "webapi_token_store.h"

#include "file_access.h"
#include "webapi_log.h"
#include "webapi_token.h"

#include <openssl/sha.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace webapi {

namespace {

constexpr size_t kMaxNameLength = 32;
constexpr size_t kDigestHexLength = 2 * SHA256_DIGEST_LENGTH;
constexpr const char* kFullScope = "full";
constexpr const char* kReadOnlyScope = "read-only";

// The first character must be a letter or digit: "ci.1" passes, ".ci" does not.
bool isNameChar(char c, bool first)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (!first && (c == '.' || c == '_' || c == '-'));
}

// "NAME SCOPE DIGEST"; false for anything else.
bool parseLine(const std::string& line, TokenEntry& entry)
{
    const size_t a = line.find(' ');
    // For "ci full DIGEST" a is 2 and b is 7, so the scope is the 4 characters from 3 and the
    // digest starts at 8. A fourth field would stay in the digest, where its space fails the hex
    // test.
    const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos)
        return false;
    entry.name = line.substr(0, a);
    const std::string scope = line.substr(a + 1, b - a - 1);
    entry.digest = line.substr(b + 1);
    entry.readOnly = scope == kReadOnlyScope;
    return isTokenName(entry.name) && (entry.readOnly || scope == kFullScope) &&
           isLowerHex(entry.digest, kDigestHexLength);
}

} // namespace

// No space or line break can pass, which is what keeps a line of the file unambiguous. The first
// token's name is kept out so that find and isCurrent cannot mix the two up.
bool isTokenName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxNameLength || name == kFirstTokenName || name == "local")
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (!isNameChar(name[i], i == 0))
            return false;
    return true;
}

// Hashes the secret's text as the client sends it, that is the hex digits and not the bytes they
// stand for.
std::string tokenDigest(const std::string& secret)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), digest);
    return lowerHex(digest, sizeof(digest));
}

// A missing file means no named tokens and is a success. On false, out may hold the entries before
// the bad line, so the caller must not use it.
bool readTokenEntries(const std::string& realPath, std::vector<TokenEntry>& out, std::string& error)
{
    out.clear();
    struct stat st;
    // lstat looks at a symbolic link itself, which is then refused below as not a regular file.
    if (lstat(realPath.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        error = "cannot read " + realPath + ": " + strerror(errno);
        return false;
    }
    // Whoever may write the file may add a token of the full scope.
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        error = realPath + " must be a regular file of this user with mode 0600";
        return false;
    }
    std::string content;
    if (!olibc::readAll(realPath, content)) {
        error = "cannot read " + realPath;
        return false;
    }
    size_t number = 0;
    bool ok = true;
    olibc::forEachLine(content, [&](const std::string& raw) {
        // Blank lines are skipped but counted, so the number in a message fits what an editor
        // shows.
        ++number;
        const std::string line = olibc::stripLineEnd(raw);
        TokenEntry entry;
        if (line.empty())
            return true;
        if (!parseLine(line, entry)) {
            error = realPath + " line " + std::to_string(number) + " is not \"NAME full|read-only SHA256\"";
            ok = false;
            return false;
        }
        out.push_back(std::move(entry));
        return true;
    });
    return ok;
}

bool writeTokenEntries(const std::string& realPath, const std::vector<TokenEntry>& entries, std::string& error)
{
    std::string content;
    for (const TokenEntry& e : entries)
        content += e.name + " " + (e.readOnly ? kReadOnlyScope : kFullScope) + " " + e.digest + "\n";
    // The file is replaced whole with mode 0600; readTokenEntries would refuse a wider one.
    if (!olibc::replaceAll(realPath, content, 0600)) {
        error = "cannot write " + realPath;
        return false;
    }
    return true;
}

bool TokenStore::load(std::string firstToken, std::string tokensPath, std::string& error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    first_ = std::move(firstToken);
    firstDigest_ = tokenDigest(first_);
    path_ = std::move(tokensPath);
    struct stat st;
    if (!readTokenEntries(path_, entries_, error))
        return false;
    if (stat(path_.c_str(), &st) == 0) {
        inode_ = st.st_ino;
        size_ = st.st_size;
        changed_ = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    } else {
        // No file has this size, so -1 stands for a file that is missing.
        size_ = -1;
    }
    return true;
}

// Does not lock by itself: mutex_ is held by find and isCurrent, and locking it twice would hang.
void TokenStore::reloadIfChanged()
{
    struct stat st;
    const bool present = stat(path_.c_str(), &st) == 0;
    const long long changed = present ? static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec
                                      : -1;
    // A present file is unchanged when all three marks agree; a missing one when it was missing
    // before. The change time is one number in nanoseconds: 1 s and 5 ns give 1000000005.
    if (present ? (st.st_ino == inode_ && st.st_size == size_ && changed == changed_) : size_ == -1)
        return;
    // The marks are set before the file is read. A change during the read then differs from them
    // and is seen at the next call, and a bad file is logged once instead of at each request.
    inode_ = present ? st.st_ino : 0;
    size_ = present ? st.st_size : -1;
    changed_ = changed;
    std::string error;
    if (!readTokenEntries(path_, entries_, error)) {
        // A file that cannot be trusted grants nothing: the entries read earlier are dropped too,
        // while the first token keeps working.
        entries_.clear();
        logLine("webapi serve: no named token is taken: " + error);
    }
}

bool TokenStore::find(const std::string& secret, TokenEntry& who)
{
    const std::string digest = tokenDigest(secret);
    std::lock_guard<std::mutex> lock(mutex_);
    reloadIfChanged();
    // The test for empty is needed because two empty texts compare as equal: before load, an empty
    // secret would otherwise pass as the first token.
    bool found = !first_.empty() && equalInConstantTime(secret, first_);
    if (found) {
        who = TokenEntry();
        who.name = kFirstTokenName;
        who.digest = firstDigest_;
    }
    // The loop goes on after a match, and the comparison stands before !found, so the work does
    // not show which entry matched. The earliest match is kept.
    for (const TokenEntry& entry : entries_)
        if (equalInConstantTime(digest, entry.digest) && !found) {
            who = entry;
            found = true;
        }
    return found;
}

// Both name and digest must agree: a token that was revoked and added again under the same name
// has a new digest, so the old pair is no longer current.
bool TokenStore::isCurrent(const std::string& name, const std::string& digest)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The first token is not in the file that is watched, so its digest changes only through load.
    if (name == kFirstTokenName)
        return digest == firstDigest_;
    reloadIfChanged();
    for (const TokenEntry& entry : entries_)
        if (entry.name == name && entry.digest == digest)
            return true;
    return false;
}

} // namespace webapi

// webapi token add NAME [--read-only] | list | revoke NAME: the named tokens
// of the server (webapi_token_store.h). A new token's secret is printed once,
// on standard output, and only its digest is kept.
#include "file_access.h"
#include "webapi_args.h"
#include "webapi_commands.h"
#include "webapi_log.h"
#include "webapi_token.h"
#include "webapi_token_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace webapi {

namespace {

int refuse(const std::string& message)
{
    logLine("webapi token: " + message);
    return kExitRefused;
}

// Holds the folder of the token files locked, so that two commands at once
// never lose each other's change.
class FolderLock {
public:
    // Waits until another holder lets go. When the folder cannot be opened or locked, fd_ is -1
    // and held() tells the caller, who must ask before changing anything.
    explicit FolderLock(const std::string& dir) : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FolderLock()
    {
        // Closing the descriptor gives up the lock, as no other descriptor shares this open.
        if (fd_ >= 0)
            close(fd_);
    }
    // A copy would close the same descriptor a second time.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

// Expects the folder lock to be held and entries to be fresh from the file, since it writes the
// whole list back.
int add(const std::string& path, std::vector<TokenEntry>& entries, const TokenArgs& args)
{
    if (args.name == kFirstTokenName)
        return refuse(std::string("the name ") + kFirstTokenName + " is that of " + kTokenPath);
    for (const TokenEntry& e : entries)
        if (e.name == args.name)
            return refuse("a token named " + args.name + " exists already (revoke it first)");
    std::string secret;
    std::string error;
    if (!randomToken(secret, error))
        return refuse(error);
    // Only the digest goes into the list. The file is written before the secret is printed, so a
    // secret that was shown is one the server can find.
    entries.push_back({args.name, args.readOnly, tokenDigest(secret)});
    if (!writeTokenEntries(path, entries, error))
        return refuse(error);
    printf("%s\n", secret.c_str());
    logLine("webapi token: " + args.name + (args.readOnly ? " (read-only)" : " (full)") +
            " added; its secret, above, is shown only now");
    // Standard output may be buffered, so a full disk or closed pipe can show only at the flush;
    // the exit status then tells a script that it has no secret.
    return fflush(stdout) == 0 ? kExitSuccess : kExitRefused;
}

// The first token is not in entries and cannot be revoked here, so its name gets an answer of its
// own.
int revoke(const std::string& path, std::vector<TokenEntry>& entries, const TokenArgs& args)
{
    if (args.name == kFirstTokenName)
        return refuse(std::string("the token ") + kFirstTokenName + " is that of " + kTokenPath +
                      ": remove that file and restart the server to have a new one made");
    const size_t before = entries.size();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&args](const TokenEntry& e) { return e.name == args.name; }),
                  entries.end());
    // An unchanged count means that nothing matched; the file is then not rewritten.
    if (entries.size() == before)
        return refuse("no token is named " + args.name);
    std::string error;
    if (!writeTokenEntries(path, entries, error))
        return refuse(error);
    logLine("webapi token: " + args.name + " revoked");
    return kExitSuccess;
}

// The first token lives in its own file and is printed ahead of the entries, always with the full
// scope.
int list(const std::vector<TokenEntry>& entries)
{
    printf("%s full\n", kFirstTokenName);
    for (const TokenEntry& e : entries)
        printf("%s %s\n", e.name.c_str(), e.readOnly ? "read-only" : "full");
    return fflush(stdout) == 0 ? kExitSuccess : kExitRefused;
}

} // namespace

int runToken(const std::vector<std::string>& args)
{
    TokenArgs tokenArgs;
    std::string error;
    if (!parseTokenArgs(args, tokenArgs, error)) {
        fputs(kTokenUsage, stderr);
        return refuse(error);
    }
    // Help is answered before the root is checked or any file is made.
    if (tokenArgs.help) {
        fputs(kTokenUsage, stdout);
        return kExitSuccess;
    }
    // isTokenName refuses the first token's name too. It is let through here so that add and
    // revoke can explain it with their own messages.
    if (!tokenArgs.name.empty() && tokenArgs.name != kFirstTokenName && !isTokenName(tokenArgs.name))
        return refuse("bad token name \"" + printable(tokenArgs.name, 64) +
                      "\" (1 to 32 of a-z, 0-9, '.', '_', '-', beginning with a letter or digit; not local)");
    if (!checkRoot(error))
        return refuse(error);
    const std::string path = olibc::rooted(kTokensPath);
    const std::string dir = olibc::rooted("/etc/orva");
    if (path.empty() || dir.empty())
        return refuse(std::string("cannot resolve ") + kTokensPath + " under the root");
    // The folder is made as the server's first start makes it.
    std::string firstToken;
    std::string firstPath;
    // Called for its effect: it makes /etc/orva, which the lock below must open, and the first
    // token's file when that is missing. The token itself is not used here.
    if (!loadOrCreateToken(firstToken, firstPath, error))
        return refuse(error);
    // Must come before the entries are read. If two commands each read two entries and each added
    // one, the later write would drop the other's. The lock lasts until this function returns,
    // after the write.
    FolderLock lock(dir);
    if (!lock.held())
        return refuse("cannot lock " + dir + ": " + strerror(errno));
    std::vector<TokenEntry> entries;
    if (!readTokenEntries(path, entries, error))
        return refuse(error);
    if (tokenArgs.command == "add")
        return add(path, entries, tokenArgs);
    if (tokenArgs.command == "revoke")
        return revoke(path, entries, tokenArgs);
    // Whatever is neither add nor revoke lists the tokens and changes nothing.
    return list(entries);
}

} // namespace webapi

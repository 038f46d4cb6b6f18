/*
 * Turns the words after a webapi subcommand into a struct of settings, or into false plus a
 * message for the user. The call and serve parsers share one walk over the words, which handles
 * help and the module path itself and hands every other word to a callback; the token parser has
 * its own loop. Help counts as success and stops the parsing there, so a caller has to look at the
 * help flag before using the other fields. After a false return the struct may be partly filled.
 */
#include "webapi_args.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace webapi {

// A const at namespace scope would have internal linkage by default; the extern declarations in
// the included header are what make these texts visible to other sources.
const char* const kCallUsage =
    "usage: webapi call [--module PATH] API VERSION METHOD [PARAMS]\n"
    "  Calls one method of the module and prints its reply JSON.\n"
    "  PARAMS is a JSON object, {} when left out.\n"
    "  Exit status: 0 success, 1 error reply of the handler, 2 refused by the framework.\n";

// The defaults are spelled out by hand, so they have to follow ServeArgs: 12 * 60 * 60 there is
// the 43200 here, and the port and listen address repeat its constants.
const char* const kServeUsage =
    "usage: webapi serve [--listen ADDR] [--port N] [--module PATH] [--web DIR]\n"
    "                    [--tls-cert FILE --tls-key FILE] [--session-lifetime SECONDS]\n"
    "                    [--server-name NAME]...\n"
    "  Serves POST /webapi with the body {\"api\", \"version\", \"method\", \"params\"},\n"
    "  and the administrator's page (the files of DIR, default web/ beside webapi) at /.\n"
    "  Defaults: --listen 127.0.0.1 --port 8480; --port 0 takes any free port.\n"
    "  Every request needs \"Authorization: Bearer TOKEN\", TOKEN being the content\n"
    "  of $ORVA_ROOT/etc/orva/webapi.token (written at the first start) or one of\n"
    "  `webapi token add`, or the session cookie that POST /session with\n"
    "  {\"token\": TOKEN} sets (default lifetime 43200 seconds).\n"
    "  The Host of a request must be the listen address (localhost too on loopback,\n"
    "  any address on 0.0.0.0 or ::) or a NAME of --server-name (421 otherwise).\n"
    "  On an address other than loopback it speaks HTTPS only, with the given pair\n"
    "  or a self-signed one made under $ORVA_ROOT/etc/orva/webapi-tls.{crt,key}.\n"
    "  ORVA_ROOT must name a root directory of its own (never /).\n"
    "  SIGTERM or SIGINT stops it; exit status 0 then, 2 when it cannot start.\n";

const char* const kTokenUsage = "usage: webapi token add NAME [--read-only]\n"
                                "       webapi token list\n"
                                "       webapi token revoke NAME\n"
                                "  Named tokens of webapi serve besides the one of $ORVA_ROOT/etc/orva/webapi.token\n"
                                "  (\"admin\"). add prints the new token's secret once; only its SHA-256 is kept,\n"
                                "  in $ORVA_ROOT/etc/orva/webapi-tokens. A --read-only token may call every get,\n"
                                "  list, check and other query and read /metrics; it is refused every other\n"
                                "  call (403).\n"
                                "  A running server takes a change at once. NAME: 1 to 32 of a-z 0-9 . _ -.\n";

namespace {

// "--name VALUE" or "--name=VALUE" at args[i]; advances i past the value.
bool takeOption(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value,
                std::string& error)
{
    // The word must already have matched isOption for the same name, since the "=" form below is
    // cut by length alone.
    const std::string& word = args[i];
    if (word == name) {
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return false;
        }
        // The next word is taken whatever it looks like: "--module --help" yields the path
        // "--help". The index stays on the value, and the loop's own increment then steps past it.
        value = args[++i];
        return true;
    }
    // The extra 1 skips the "=", so "--port=80" gives "80" and "--port=" gives an empty value, not
    // an error.
    value = word.substr(name.size() + 1);
    return true;
}

// takeOption for an option whose value may not be empty: "NAME needs WHAT".
bool takeNonEmptyOption(const std::vector<std::string>& args, size_t& i, const std::string& name,
                        const std::string& what, std::string& value, std::string& error)
{
    // A missing word and an empty one get different messages: a final "--web" reports "needs a
    // value", while "--web=" reports "needs a directory".
    if (!takeOption(args, i, name, value, error))
        return false;
    if (value.empty()) {
        error = name + " needs " + what;
        return false;
    }
    return true;
}

bool isOption(const std::string& word, const std::string& name)
{
    // Including the "=" in the comparison keeps longer names apart: "--portable" does not match
    // "--port".
    return word == name || word.compare(0, name.size() + 1, name + "=") == 0;
}

bool isHelp(const std::string& word)
{
    return word == "--help" || word == "-h";
}

// Walks the command's words: "--help" or "-h" sets help and ends the walk,
// "--module" sets modulePath, and every other word goes to other(i), which
// may take the words after it by advancing i and yields false, error set,
// on a word it refuses.
template <typename Other>
bool walkArgs(const std::vector<std::string>& args, std::string& modulePath, bool& help, std::string& error,
              Other other)
{
    // The index goes to the callback by reference, so a value it consumes is not visited again as
    // a word. Words are judged from left to right: "--help --bogus" succeeds with help set, while
    // "--bogus --help" fails first.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (isHelp(word)) {
            help = true;
            return true;
        }
        if (isOption(word, "--module")) {
            if (!takeNonEmptyOption(args, i, "--module", "a path", modulePath, error))
                return false;
        } else if (!other(i)) {
            return false;
        }
    }
    return true;
}

bool parsePort(const std::string& text, int& out)
{
    int value = 0;
    // Parsing into a local leaves the caller's port unchanged when the text is refused.
    if (!parseVersion(text, value) || value < 0 || value > 65535)
        return false;
    out = value;
    return true;
}

} // namespace

bool parseVersion(const std::string& text, int& out)
{
    // Eleven characters is the length of "-2147483648", the longest 32-bit value without leading
    // zeros. The cap also keeps strtoll far from its own overflow.
    if (text.empty() || text.size() > 11)
        return false;
    // Checking the characters first refuses what strtoll would accept, such as leading blanks, a
    // plus sign or trailing text. A lone "-" has no digits and fails too.
    const size_t digitsFrom = text[0] == '-' ? 1 : 0;
    if (digitsFrom == text.size())
        return false;
    for (size_t i = digitsFrom; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    errno = 0;
    const long long value = strtoll(text.c_str(), nullptr, 10);
    // Eleven digits can still exceed an int: "99999999999" fits a long long but is refused here.
    if (errno != 0 || value < INT_MIN || value > INT_MAX)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool parseCallArgs(const std::vector<std::string>& args, CallArgs& out, std::string& error)
{
    std::vector<std::string> positional;
    const bool ok = walkArgs(args, out.modulePath, out.help, error, [&](size_t& i) {
        const std::string& word = args[i];
        // Just a double dash marks an option, so a version such as "-5" passes as a positional
        // word.
        if (word.size() > 1 && word[0] == '-' && word[1] == '-') {
            error = "unknown option " + word;
            return false;
        }
        positional.push_back(word);
        return true;
    });
    // Help returns before the count check, so "--help" alone is valid and the API fields stay
    // empty.
    if (!ok || out.help)
        return ok;
    if (positional.size() < 3 || positional.size() > 4) {
        error = "expected API VERSION METHOD [PARAMS]";
        return false;
    }
    out.api = positional[0];
    out.version = positional[1];
    out.method = positional[2];
    // Left out, the fourth word keeps the struct's default "{}"; an explicitly empty one replaces
    // it.
    if (positional.size() == 4)
        out.params = positional[3];
    return true;
}

bool parseServeArgs(const std::vector<std::string>& args, ServeArgs& out, std::string& error)
{
    return walkArgs(args, out.modulePath, out.help, error, [&](size_t& i) {
        const std::string& word = args[i];
        if (isOption(word, "--listen"))
            return takeNonEmptyOption(args, i, "--listen", "an address", out.listen, error);
        if (isOption(word, "--web"))
            return takeNonEmptyOption(args, i, "--web", "a directory", out.webDir, error);
        if (isOption(word, "--tls-cert"))
            return takeNonEmptyOption(args, i, "--tls-cert", "a file", out.tlsCert, error);
        if (isOption(word, "--tls-key"))
            return takeNonEmptyOption(args, i, "--tls-key", "a file", out.tlsKey, error);
        if (isOption(word, "--server-name")) {
            // Each occurrence appends a name, whereas repeating another option overwrites its
            // earlier value. The new entry exists before its value is read, so a refusal leaves an
            // empty one behind.
            out.serverNames.emplace_back();
            return takeNonEmptyOption(args, i, "--server-name", "a host name", out.serverNames.back(), error);
        }
        if (isOption(word, "--session-lifetime")) {
            std::string value;
            if (!takeOption(args, i, "--session-lifetime", value, error))
                return false;
            // The number is stored before the lower bound is tested: "0" is refused but already
            // written. An empty value is caught by parseVersion, so plain takeOption is enough.
            if (!parseVersion(value, out.sessionSeconds) || out.sessionSeconds < 1) {
                error = "bad session lifetime \"" + value + "\" (seconds, 1 or more)";
                return false;
            }
            return true;
        }
        // Last in the chain, so anything unmatched by now, a positional word included, is refused.
        if (!isOption(word, "--port")) {
            error = "unexpected argument " + word;
            return false;
        }
        std::string value;
        if (!takeOption(args, i, "--port", value, error))
            return false;
        if (!parsePort(value, out.port)) {
            error = "bad port \"" + value + "\" (0 to 65535)";
            return false;
        }
        return true;
    });
}

bool parseTokenArgs(const std::vector<std::string>& args, TokenArgs& out, std::string& error)
{
    std::vector<std::string> words;
    // Flags are taken out wherever they stand, so "--read-only add NAME" equals "add NAME
    // --read-only", and the count below sees just the command and its name.
    for (const std::string& word : args) {
        if (isHelp(word)) {
            out.help = true;
            return true;
        }
        if (word == "--read-only")
            out.readOnly = true;
        else
            words.push_back(word);
    }
    if (words.empty()) {
        error = "expected add, list or revoke";
        return false;
    }
    out.command = words[0];
    const bool named = out.command == "add" || out.command == "revoke";
    if (!named && out.command != "list") {
        error = "unknown token command " + out.command;
        return false;
    }
    // add and revoke need two words, list one. "revoke NAME --read-only" has the right count but
    // is still refused, as the flag belongs to add.
    if (words.size() != (named ? 2u : 1u) || (out.readOnly && out.command != "add")) {
        error = named ? out.command + " takes one NAME" + (out.command == "add" ? " and --read-only" : "")
                      : "list takes nothing";
        return false;
    }
    if (named)
        out.name = words[1];
    return true;
}

} // namespace webapi

// Checked access to request members, and the handlers' edge: the one place
// where a reply is set and the one try/catch. JsonCpp's conversions throw on
// a value of the wrong type; members are read only through these helpers,
// which never throw.
#ifndef ORVA_API_REQUEST_PARAMS_H
#define ORVA_API_REQUEST_PARAMS_H

#include "orva_webapi.h"
#include "util/error_reply.h"

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace orva {

// The member, or nullptr when obj is no object or has no such member.
const Json::Value* findMember(const Json::Value& obj, const char* key);

// True and the value when the member is present and of the type; false
// otherwise (out is left as it was).
bool getString(const Json::Value& obj, const char* key, std::string& out);
bool getBool(const Json::Value& obj, const char* key, bool& out);
bool getInt(const Json::Value& obj, const char* key, int& out);

// How an optional member reads: absent, present with the type asked for (out
// set), or present with another type (out left as it was; a null value counts
// as another type).
enum class MemberRead { Absent, Read, WrongType };
MemberRead readString(const Json::Value& obj, const char* key, std::string& out);
MemberRead readBool(const Json::Value& obj, const char* key, bool& out);
MemberRead readInt(const Json::Value& obj, const char* key, int& out);

// The optional "revision" member of a set (the state the caller's edit was
// made on): absent leaves revision empty; another type than a string is
// 4302 "revision is not a string".
Outcome readRevision(const Json::Value& params, std::optional<std::string>& revision);

// A carriage return, a line feed or an embedded NUL.
bool hasLineBreak(const std::string& text);
// An interface name that may become part of a file name: no "/" and no line break.
bool isSafeIfname(const std::string& ifname);

// What a handler's work answers: the success body, or the error reply.
using Reply = std::variant<Json::Value, ErrorReply>;

// A success with a null body, or the error.
Reply replyOf(const Outcome& outcome);

// Sets the one reply of the call.
void setReply(ORVA::APIResponse* response, Reply reply);

// Sets an error reply with {"desc": desc}: the form of the client list,
// which sets its replies itself.
void replyError(ORVA::APIResponse* response, int code, const char* desc);

// Logs what and replies 4300 with {"desc": desc}, or a null body for a
// null desc.
void replyUnexpectedFailure(ORVA::APIResponse* response, const char* desc, const char* what);

// Runs a handler's work so that nothing it throws (only a shortage of memory
// can) leaves the handler: it becomes a logged 4300 reply. Work that yields a
// Reply or an Outcome has it set here, once.
template <typename Work>
void runGuarded(ORVA::APIResponse* response, const char* desc, Work&& work)
{
    try {
        using Result = decltype(work());
        if constexpr (std::is_void_v<Result>)
            work();
        else if constexpr (std::is_same_v<Result, Outcome>)
            setReply(response, replyOf(work()));
        else
            setReply(response, work());
    } catch (const std::exception& e) {
        replyUnexpectedFailure(response, desc, e.what());
    } catch (...) {
        replyUnexpectedFailure(response, desc, "unknown exception");
    }
}

} // namespace orva

#endif

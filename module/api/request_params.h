// Checked access to request members and the shared reply helpers. JsonCpp's
// conversions throw on a value of the wrong type; handlers read members only
// through these helpers, which never throw.
#ifndef ORVA_API_REQUEST_PARAMS_H
#define ORVA_API_REQUEST_PARAMS_H

#include "orva_webapi.h"

#include <exception>
#include <string>

namespace orva {

constexpr int kCodeBadRequest = 4302;
constexpr int kCodeOperationFailed = 4300;

// The member, or nullptr when obj is no object or has no such member.
const Json::Value* findMember(const Json::Value& obj, const char* key);

// True and the value when the member is present and of the type; false
// otherwise (out is left as it was).
bool getString(const Json::Value& obj, const char* key, std::string& out);
bool getBool(const Json::Value& obj, const char* key, bool& out);
bool getInt(const Json::Value& obj, const char* key, int& out);

// A non-empty string member.
bool getNonEmptyString(const Json::Value& obj, const char* key, std::string& out);

// How an optional member reads: absent, present with the type asked for (out
// set), or present with another type (out left as it was; a null value counts
// as another type).
enum class MemberRead { Absent, Read, WrongType };
MemberRead readString(const Json::Value& obj, const char* key, std::string& out);
MemberRead readBool(const Json::Value& obj, const char* key, bool& out);
MemberRead readInt(const Json::Value& obj, const char* key, int& out);

// A carriage return, a line feed or an embedded NUL.
bool hasLineBreak(const std::string& text);
// An interface name that may become part of a file name: no "/" and no line break.
bool isSafeIfname(const std::string& ifname);

// {"desc": text}
Json::Value descBody(const char* text);
void replyError(ORVA::APIResponse* response, int code, const char* desc);

// Logs desc and replies 4302 with it; yields false, so that a check can
// "return refuseRequest(...)".
bool refuseRequest(ORVA::APIResponse* response, const std::string& desc);

// The required, non-empty "ifname" member; otherwise "no ifname parameter" is
// logged and replied with 4302, and the result is false.
bool requireIfname(const Json::Value& params, ORVA::APIResponse* response, std::string& ifname);

// Logs what and replies 4300 with {"desc": desc}, or a null body for a
// null desc.
void replyUnexpectedFailure(ORVA::APIResponse* response, const char* desc, const char* what);

// Runs a handler's work so that nothing it throws (only a shortage of memory
// can) leaves the handler: it becomes a logged 4300 reply.
template <typename Work>
void runGuarded(ORVA::APIResponse* response, const char* desc, Work&& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        replyUnexpectedFailure(response, desc, e.what());
    } catch (...) {
        replyUnexpectedFailure(response, desc, "unknown exception");
    }
}

} // namespace orva

#endif

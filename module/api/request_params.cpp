#include "request_params.h"

#include "util/log.h"

static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

const Json::Value* findMember(const Json::Value& obj, const char* key)
{
    // JsonCpp's find accepts only an object or null, so other types must be turned away first.
    if (!obj.isObject())
        return nullptr;
    return obj.find(key, key + std::char_traits<char>::length(key));
}

bool getString(const Json::Value& obj, const char* key, std::string& out)
{
    const Json::Value* v = findMember(obj, key);
    if (v == nullptr || !v->isString())
        return false;
    out = v->asString();
    return true;
}

bool getBool(const Json::Value& obj, const char* key, bool& out)
{
    const Json::Value* v = findMember(obj, key);
    if (v == nullptr || !v->isBool())
        return false;
    out = v->asBool();
    return true;
}

bool getInt(const Json::Value& obj, const char* key, int& out)
{
    const Json::Value* v = findMember(obj, key);
    // JsonCpp goes by value here: 5.0 passes as 5, while 5.5 and 3000000000 do not fit an int and
    // are refused.
    if (v == nullptr || !v->isInt())
        return false;
    out = v->asInt();
    return true;
}

namespace {

template <typename T>
MemberRead readAs(const Json::Value& obj, const char* key, T& out, bool (*get)(const Json::Value&, const char*, T&))
{
    // With absence ruled out first, a false from get can only mean the wrong type.
    if (findMember(obj, key) == nullptr)
        return MemberRead::Absent;
    return get(obj, key, out) ? MemberRead::Read : MemberRead::WrongType;
}

} // namespace

MemberRead readString(const Json::Value& obj, const char* key, std::string& out)
{
    return readAs(obj, key, out, getString);
}

MemberRead readBool(const Json::Value& obj, const char* key, bool& out)
{
    return readAs(obj, key, out, getBool);
}

MemberRead readInt(const Json::Value& obj, const char* key, int& out)
{
    return readAs(obj, key, out, getInt);
}

// The explicit length 3 keeps the NUL in the search set, which would otherwise end before it.
bool hasLineBreak(const std::string& text)
{
    // An embedded NUL would silently cut the value once it is used as C text.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// An empty name passes; takeIfname refuses it where the policy says so.
bool isSafeIfname(const std::string& ifname)
{
    return ifname.find('/') == std::string::npos && !hasLineBreak(ifname);
}

Reply replyOf(const Outcome& outcome)
{
    if (outcome)
        return *outcome;
    return Json::Value();
}

void setReply(ORVA::APIResponse* response, Reply reply)
{
    // A Reply holds one of two types, so the else branch can take the body without a check.
    if (ErrorReply* error = std::get_if<ErrorReply>(&reply))
        response->SetError(error->code, error->body);
    else
        response->SetSuccess(std::move(std::get<Json::Value>(reply)));
}

void replyError(ORVA::APIResponse* response, int code, const char* desc)
{
    response->SetError(code, descBody(desc));
}

// The exception text goes to the log only; the client sees desc.
void replyUnexpectedFailure(ORVA::APIResponse* response, const char* desc, const char* what)
{
    LOG_ERROR("request failed: %s", what);
    if (desc != nullptr)
        response->SetError(kCodeOperationFailed, descBody(desc));
    else
        response->SetError(kCodeOperationFailed, Json::Value());
}

Outcome readRevision(const Json::Value& params, std::optional<std::string>& revision)
{
    std::string text;
    switch (readString(params, "revision", text)) {
    case MemberRead::Absent:
        return std::nullopt;
    case MemberRead::Read:
        revision = text;
        return std::nullopt;
    case MemberRead::WrongType:
        break;
    }
    return badRequest("revision is not a string");
}

} // namespace orva

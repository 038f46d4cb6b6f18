#include "request_params.h"

#include "util/log.h"

static constexpr const char* kLogUnit = "dhcp_base";

namespace orva {

const Json::Value* findMember(const Json::Value& obj, const char* key)
{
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
    if (v == nullptr || !v->isInt())
        return false;
    out = v->asInt();
    return true;
}

bool getNonEmptyString(const Json::Value& obj, const char* key, std::string& out)
{
    std::string value;
    if (!getString(obj, key, value) || value.empty())
        return false;
    out = value;
    return true;
}

MemberRead readString(const Json::Value& obj, const char* key, std::string& out)
{
    if (findMember(obj, key) == nullptr)
        return MemberRead::Absent;
    return getString(obj, key, out) ? MemberRead::Read : MemberRead::WrongType;
}

MemberRead readBool(const Json::Value& obj, const char* key, bool& out)
{
    if (findMember(obj, key) == nullptr)
        return MemberRead::Absent;
    return getBool(obj, key, out) ? MemberRead::Read : MemberRead::WrongType;
}

MemberRead readInt(const Json::Value& obj, const char* key, int& out)
{
    if (findMember(obj, key) == nullptr)
        return MemberRead::Absent;
    return getInt(obj, key, out) ? MemberRead::Read : MemberRead::WrongType;
}

bool hasLineBreak(const std::string& text)
{
    // An embedded NUL would silently cut the value once it is used as C text.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool isSafeIfname(const std::string& ifname)
{
    return ifname.find('/') == std::string::npos && !hasLineBreak(ifname);
}

Json::Value descBody(const char* text)
{
    Json::Value body(Json::objectValue);
    body["desc"] = text;
    return body;
}

void replyError(ORVA::APIResponse* response, int code, const char* desc)
{
    response->SetError(code, descBody(desc));
}

bool refuseRequest(ORVA::APIResponse* response, const std::string& desc)
{
    LOG_ERROR("%s", desc.c_str());
    replyError(response, kCodeBadRequest, desc.c_str());
    return false;
}

bool requireIfname(const Json::Value& params, ORVA::APIResponse* response, std::string& ifname)
{
    if (getNonEmptyString(params, "ifname", ifname))
        return true;
    return refuseRequest(response, "no ifname parameter");
}

void replyUnexpectedFailure(ORVA::APIResponse* response, const char* desc, const char* what)
{
    LOG_ERROR("request failed: %s", what);
    if (desc != nullptr)
        replyError(response, kCodeOperationFailed, desc);
    else
        response->SetError(kCodeOperationFailed, Json::Value());
}

} // namespace orva

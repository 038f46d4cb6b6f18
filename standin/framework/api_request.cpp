// Stand-in of the web-API framework's request and response objects.
#include "orva_webapi.h"

namespace ORVA {

// Looks up request parameters in one JSON value and gathers the reply. The typed getters build on
// GetParam and return a default-constructed APIParameter when the value is missing, of another
// type or refused by the validator. In the response an error sticks: once IsError holds, later
// calls change only the reply count.
APIRequest::APIRequest(Json::Value params) : params_(std::move(params)) {}

Json::Value APIRequest::GetParam(const std::string& name, const Json::Value& def) const
{
    if (name.empty())
        return params_;
    // JsonCpp's find must not be called on an array or a string, so those give def.
    if (!params_.isObject())
        return def;
    const Json::Value* v = params_.find(name.data(), name.data() + name.size());
    // A member that is present but null is returned as null, not as def.
    return v != nullptr ? *v : def;
}

APIParameter<std::string> APIRequest::GetAndCheckString(const std::string& name, PARAM_NECESSITY necessity,
                                                        StringValidator validator) const
{
    (void)necessity;
    const Json::Value v = GetParam(name, Json::Value());
    if (!v.isString())
        return APIParameter<std::string>();
    std::string text = v.asString();
    if (validator != nullptr && !validator(text))
        return APIParameter<std::string>();
    return APIParameter<std::string>(std::move(text));
}

APIParameter<Json::Value> APIRequest::GetAndCheckArray(const std::string& name, PARAM_NECESSITY necessity,
                                                       ArrayValidator validator) const
{
    (void)necessity;
    Json::Value v = GetParam(name, Json::Value());
    if (!v.isArray())
        return APIParameter<Json::Value>();
    if (validator != nullptr && !validator(v))
        return APIParameter<Json::Value>();
    return APIParameter<Json::Value>(std::move(v));
}

void APIResponse::SetSuccess(const Json::Value& body)
{
    // Counted before the error test, so a reply that is then ignored still counts.
    ++replies_;
    if (IsError())
        return;
    set_ = true;
    body_ = body;
}

void APIResponse::SetSuccess(Json::Value&& body)
{
    ++replies_;
    if (IsError())
        return;
    set_ = true;
    body_ = std::move(body);
}

// Replaces the body of an earlier success, but not an earlier error: the first one stays.
void APIResponse::SetError(int code, const Json::Value& body)
{
    ++replies_;
    if (IsError())
        return;
    set_ = true;
    code_ = code;
    body_ = body;
}

} // namespace ORVA

// Declarations of the web-API framework types that handlers receive.
#ifndef ORVA_PLATFORM_WEBAPI_H
#define ORVA_PLATFORM_WEBAPI_H

#include <json/json.h>

#include <string>

namespace ORVA {

enum PARAM_NECESSITY {
    PARAM_REQUIRED = 0,
    PARAM_OPTIONAL = 1,
};

template <typename T>
class APIParameter {
public:
    APIParameter() = default;
    explicit APIParameter(T value) : value_(std::move(value)), invalid_(false) {}

    // True when the parameter was missing or not of the requested kind.
    bool IsInvalid() const { return invalid_; }
    const T& Get() const { return value_; }

private:
    T value_{};
    bool invalid_ = true;
};

class APIRequest {
public:
    using StringValidator = bool (*)(const std::string&);
    using ArrayValidator = bool (*)(const Json::Value&);

    explicit APIRequest(Json::Value params);

    // An empty name yields the whole parameter object; otherwise the member,
    // or def when it is missing.
    Json::Value GetParam(const std::string& name, const Json::Value& def) const;

    APIParameter<std::string> GetAndCheckString(const std::string& name, PARAM_NECESSITY necessity,
                                                StringValidator validator) const;
    APIParameter<Json::Value> GetAndCheckArray(const std::string& name, PARAM_NECESSITY necessity,
                                               ArrayValidator validator) const;

private:
    Json::Value params_;
};

class APIResponse {
public:
    APIResponse() = default;

    void SetSuccess(const Json::Value& body = Json::Value());
    // Takes a large reply over without copying it.
    void SetSuccess(Json::Value&& body);
    // The first error set stands: later replies do not replace it.
    void SetError(int code, const Json::Value& body = Json::Value());

    bool IsSet() const { return set_; }
    bool IsError() const { return code_ != 0; }
    int GetErrorCode() const { return code_; }
    const Json::Value& GetBody() const { return body_; }
    // Number of replies that the handler set (the framework delivers one).
    int ReplyCount() const { return replies_; }

private:
    bool set_ = false;
    int code_ = 0;
    int replies_ = 0;
    Json::Value body_;
};

} // namespace ORVA

#endif

#include "webapi_reply.h"

#include <exception>
#include <memory>

namespace webapi {

namespace {

// JsonCpp's error text spans several lines; a message on standard error is one.
std::string oneLine(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace

void writeSuccessReply(const Json::Value& body, ReplyWriter& out)
{
    out.append("{\"success\": true, \"data\": ");
    writeCompactJson(body, out);
    out.append('}');
}

void writeErrorReply(int code, const Json::Value& body, ReplyWriter& out)
{
    out.append("{\"success\": false, \"error\": {\"code\": " + std::to_string(code) + ", \"body\": ");
    writeCompactJson(body, out);
    out.append("}}");
}

std::string errorReply(int code, const Json::Value& body)
{
    ReplyWriter out;
    writeErrorReply(code, body, out);
    return out.take();
}

std::string frameworkErrorReply(FrameworkCode code)
{
    return "{\"success\": false, \"error\": {\"code\": " + std::to_string(static_cast<int>(code)) + "}}";
}

bool parseJson(const std::string& text, Json::Value& out, std::string& error)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    // A lone string or number is JSON too; the caller says when it wants an object.
    builder["strictRoot"] = false;
    // Deep nesting is refused long before it could exhaust the stack.
    builder["stackLimit"] = 256;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    } catch (const std::exception& e) {
        // The reader throws when the nesting goes over the limit.
        errors = e.what();
    }
    if (!parsed) {
        error = oneLine(errors);
        return false;
    }
    out = std::move(value);
    return true;
}

} // namespace webapi

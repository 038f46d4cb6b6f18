#include "dry_run_reply.h"

#include <algorithm>

namespace orva {

void addProblem(std::vector<Problem>& problems, const Problem& p)
{
    if (std::find(problems.begin(), problems.end(), p) == problems.end())
        problems.push_back(p);
}

std::string refusalPath(const std::string& desc, const std::vector<std::string>& members)
{
    std::string first = desc.substr(0, desc.find_first_of(" :"));
    if (std::find(members.begin(), members.end(), first) != members.end())
        return first;
    const std::string no = "no ";
    const std::string parameter = " parameter";
    if (desc.rfind(no, 0) == 0 && desc.size() > no.size() + parameter.size() &&
        desc.compare(desc.size() - parameter.size(), parameter.size(), parameter) == 0)
        return desc.substr(no.size(), desc.size() - no.size() - parameter.size());
    return std::string();
}

std::string descOf(const Json::Value& body, const std::string& fallback)
{
    const std::string key = "desc";
    const Json::Value* desc = body.isObject() ? body.find(key.data(), key.data() + key.size()) : nullptr;
    return desc != nullptr && desc->isString() ? desc->asString() : fallback;
}

Json::Value memberOf(const std::string& path)
{
    Json::Value member(Json::arrayValue);
    size_t at = 0;
    while (at < path.size()) {
        const size_t end = path.find_first_of(".[", at);
        const std::string name = path.substr(at, end - at);
        if (!name.empty())
            member.append(name);
        if (end == std::string::npos)
            break;
        if (path[end] == '.') {
            at = end + 1;
            continue;
        }
        const size_t close = path.find(']', end);
        if (close == std::string::npos)
            break;
        member.append(std::stoi(path.substr(end + 1, close - end - 1)));
        at = close + 1;
        if (at < path.size() && path[at] == '.')
            ++at;
    }
    return member;
}

Json::Value problemsBody(const std::vector<Problem>& problems)
{
    Json::Value list(Json::arrayValue);
    bool valid = true;
    for (const Problem& p : problems) {
        Json::Value entry(Json::objectValue);
        entry["severity"] = p.error ? "error" : "warning";
        entry["path"] = p.path;
        entry["member"] = memberOf(p.path);
        entry["code"] = p.code.empty() ? "refused" : p.code;
        entry["desc"] = p.desc;
        list.append(entry);
        valid = valid && !p.error;
    }
    Json::Value body(Json::objectValue);
    body["valid"] = valid;
    body["problems"] = list;
    return body;
}

} // namespace orva

/*
 * Builds the JSON of a recorded change in two depths. changeSummaryJson parses the stored reply
 * and derives the one-line summary and the "ok" flag from it and the entry's state.
 * changeDetailJson starts from that object, adds the parsed request and reply, and swaps the file
 * list for one with contents and diffs.
 */
#include "history_json.h"

#include "history_diff.h"

#include <sstream>

namespace orva {

namespace {

// Text that does not parse, empty text included, gives null. Looking up a member of that null
// gives null again, so summaryOf then reads the code as 0 and "applied" as false.
Json::Value parsed(const std::string& text)
{
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    return Json::parseFromStream(builder, in, &value, &errors) ? value : Json::Value();
}

const char* fileChange(const ChangedFile& file)
{
    if (!file.before)
        return "created";
    if (!file.after)
        return "deleted";
    return "modified";
}

std::string nameOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "set on eth0: 2 files changed", "refused: <desc>", ...
std::string summaryOf(const ChangeEntry& entry, const Json::Value& reply)
{
    std::string summary = entry.method;
    if (!entry.ifname.empty())
        summary += " on " + entry.ifname;
    // The body can be null or a plain value, which has no members to look up.
    const Json::Value& desc = reply["body"].isObject() ? reply["body"]["desc"] : Json::Value::nullSingleton();
    // Code 4300 with desc "busy" gives "set on eth0: refused (4300: busy)"; when desc is not a
    // string, the code stands alone.
    if (entry.state == "failed")
        return summary + ": refused (" + std::to_string(reply["code"].asInt()) +
               (desc.isString() ? ": " + desc.asString() : std::string()) + ")";
    if (entry.state == "pending")
        return summary + ": in progress";
    if (entry.state == "interrupted")
        return summary + (reply["applied"].asBool() ? ": interrupted, took effect" : ": interrupted");
    // Any state not handled above ends here, "done" included.
    if (entry.files.empty())
        return summary + ": no file changed";
    summary += ": ";
    for (size_t i = 0; i < entry.files.size(); ++i)
        summary += (i == 0 ? "" : ", ") + nameOfPath(entry.files[i].path) + " " + fileChange(entry.files[i]);
    return summary;
}

} // namespace

Json::Value changeSummaryJson(const ChangeEntry& entry)
{
    const Json::Value reply = parsed(entry.reply);
    Json::Value out(Json::objectValue);
    out["id"] = Json::Int64(entry.id);
    out["time"] = Json::Int64(entry.time);
    out["caller"] = entry.caller;
    out["api"] = entry.api;
    out["version"] = Json::Int64(entry.version);
    out["method"] = entry.method;
    out["ifname"] = entry.ifname;
    out["state"] = entry.state;
    // An interrupted change counts as ok when its reply says that its files took effect.
    out["ok"] = entry.state == "done" || (entry.state == "interrupted" && reply["applied"].asBool());
    out["reverts"] = Json::Int64(entry.reverts);
    out["summary"] = summaryOf(entry, reply);
    Json::Value files(Json::arrayValue);
    for (const ChangedFile& file : entry.files) {
        Json::Value f(Json::objectValue);
        f["path"] = file.path;
        f["change"] = fileChange(file);
        files.append(f);
    }
    out["files"] = files;
    return out;
}

Json::Value changeDetailJson(const ChangeEntry& entry)
{
    Json::Value out = changeSummaryJson(entry);
    out["params"] = parsed(entry.params);
    out["reply"] = parsed(entry.reply);
    Json::Value files(Json::arrayValue);
    for (const ChangedFile& file : entry.files) {
        Json::Value f(Json::objectValue);
        f["path"] = file.path;
        f["change"] = fileChange(file);
        // Null tells an absent file from one that exists but is empty.
        f["before"] = file.before ? Json::Value(*file.before) : Json::Value();
        f["after"] = file.after ? Json::Value(*file.after) : Json::Value();
        Json::Value diff(Json::arrayValue);
        // An absent side is compared as empty text, so a created file shows each line as "+" and a
        // deleted one as "-".
        for (const std::string& line : lineDiff(file.before.value_or(""), file.after.value_or("")))
            diff.append(line);
        f["diff"] = diff;
        files.append(f);
    }
    // Replaces the shorter list that changeSummaryJson stored under the same key.
    out["files"] = files;
    return out;
}

} // namespace orva

/*
 * Builds the backup document from the settings files on disk, checks a document handed in, and
 * restores one. The check collects problems in a list rather than stopping at the first, and the
 * same list serves both the dry run's answer and the refusal of a restore. A restore runs that
 * check first, then takes the configuration lock, compares the document with the files present and
 * commits deletions and writes as one ConfChange.
 */
#include "backup_document.h"

#include "backup_files.h"
#include "conf/config_lock.h"
#include "conf/dhcp_server_conf.h"
#include "conf/interfaces.h"
#include "conf/network_restart.h"

#include <algorithm>
#include <ctime>

namespace orva {

namespace {

// An empty name adds no element, so the same call serves the fixed members and single files:
// {"document", "files"} with "wpad-eth9.conf" gives a path of three elements.
Json::Value memberPath(std::initializer_list<const char*> head, const std::string& name = "")
{
    Json::Value member(Json::arrayValue);
    for (const char* part : head)
        member.append(part);
    if (!name.empty())
        member.append(name);
    return member;
}

// The text is for display only: file names hold dots themselves, so
// "document.files.wpad-eth9.conf" cannot be split back into its three elements. The array form
// stays exact.
std::string pathText(const Json::Value& member)
{
    std::string text;
    for (const Json::Value& part : member)
        text += (text.empty() ? "" : ".") + part.asString();
    return text;
}

// Appends what is wrong with one file. A bad name or a content that is not text ends the check of
// that file, since the later steps need both.
void checkFile(const std::string& name, const Json::Value& content, const std::vector<std::string>& interfaces,
               std::vector<BackupProblem>& problems)
{
    const Json::Value member = memberPath({"document", "files"}, name);
    // The name is shown only once it is known to be plain.
    if (!isBackupFileName(name)) {
        problems.push_back({memberPath({"document", "files"}), "file-name",
                            "the backup holds a file that is not one of the DHCP settings files (plain names of "
                            "the module's patterns only, no \"/\", no \"..\")"});
        return;
    }
    if (!content.isString()) {
        problems.push_back({member, "content", name + " is not text"});
        return;
    }
    // No return here: a file with a NUL byte may also name an unknown interface, and both are then
    // reported.
    if (content.asString().find('\0') != std::string::npos)
        problems.push_back({member, "content", name + " holds a NUL byte"});
    // Global files and placeholder pairs give "" and so are held to no interface.
    const std::string ifname = interfaceOfFileName(name);
    if (!ifname.empty() && std::find(interfaces.begin(), interfaces.end(), ifname) == interfaces.end())
        problems.push_back(
            {member, "interface", name + " is for the interface " + ifname + ", which this appliance does not have"});
}

} // namespace

Json::Value backupDocument()
{
    Json::Value document(Json::objectValue);
    document["format"] = kBackupFormat;
    document["version"] = kBackupVersion;
    document["created"] = Json::Int64(::time(nullptr));
    Json::Value files(Json::objectValue);
    for (const auto& [name, content] : backupFilesNow())
        files[name] = content;
    document["files"] = files;
    return document;
}

// Only a document or a "files" that is not an object ends the check early, as nothing below it
// could be read. A wrong format or version is noted and the files are still checked. Missing
// members read as null and fail the type tests.
std::vector<BackupProblem> checkBackup(const Json::Value& document)
{
    std::vector<BackupProblem> problems;
    if (!document.isObject()) {
        problems.push_back({memberPath({"document"}), "document", "document is not an object"});
        return problems;
    }
    const Json::Value& format = document["format"];
    if (!format.isString() || format.asString() != kBackupFormat)
        problems.push_back(
            {memberPath({"document", "format"}), "format",
             std::string("the document is not a DHCP settings backup (format is not \"") + kBackupFormat + "\")"});
    const Json::Value& version = document["version"];
    // With kBackupVersion at 1, version 0 or "1" as text is no format version, while 2 is reported
    // as too new.
    if (!version.isInt() || version.isBool() || version.asInt() < 1)
        problems.push_back({memberPath({"document", "version"}), "version", "version is not a format version"});
    else if (version.asInt() > kBackupVersion)
        problems.push_back({memberPath({"document", "version"}), "version",
                            "the backup is of format version " + std::to_string(version.asInt()) +
                                ", newer than this appliance reads (" + std::to_string(kBackupVersion) + ")"});
    const Json::Value& files = document["files"];
    if (!files.isObject()) {
        problems.push_back({memberPath({"document", "files"}), "document", "files is not an object"});
        return problems;
    }
    const std::vector<std::string> interfaces = platformInterfaceNames();
    for (const std::string& name : files.getMemberNames())
        checkFile(name, files[name], interfaces, problems);
    return problems;
}

Json::Value backupProblemsBody(const std::vector<BackupProblem>& problems)
{
    Json::Value list(Json::arrayValue);
    for (const BackupProblem& p : problems) {
        Json::Value problem(Json::objectValue);
        problem["severity"] = "error";
        problem["path"] = pathText(p.member);
        problem["member"] = p.member;
        problem["code"] = p.code;
        problem["desc"] = p.desc;
        list.append(problem);
    }
    Json::Value body(Json::objectValue);
    body["valid"] = problems.empty();
    body["problems"] = list;
    return body;
}

Outcome restoreBackup(const Json::Value& document)
{
    const std::vector<BackupProblem> problems = checkBackup(document);
    if (!problems.empty()) {
        Json::Value body = backupProblemsBody(problems);
        body["desc"] = "the backup cannot be restored: " + problems.front().desc;
        // A refusal carries only "desc" and "problems"; "valid" belongs to the dry run's answer.
        body.removeMember("valid");
        return ErrorReply{kCodeBadRequest, body};
    }
    // Held until the function returns, so that the list of present files, the deletions and the
    // writes all fall under one lock.
    const ConfigLock lock;
    if (!lock.held())
        return configLockFailure();
    ConfChange change;
    const Json::Value& files = document["files"];
    // Only the names matter here: a settings file that the document lacks is marked for deletion.
    // Files outside the backup patterns never appear in this map and so are left alone.
    for (const auto& [name, content] : backupFilesNow()) {
        (void)content;
        if (!files.isMember(name))
            change.remove(DHCPD_CONF_DIR "/" + name);
    }
    for (const std::string& name : files.getMemberNames())
        change.write(DHCPD_CONF_DIR "/" + name, files[name].asString());
    return commitAndRestart(change, [](const std::string& path) {
        return operationFailed("cannot write " + path + "; nothing was restored");
    });
}

} // namespace orva

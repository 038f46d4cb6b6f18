// The steps of the rows whose members are all rows of one setting table
// (conf/setting_table.h) stored per interface: the set, the dry run and the
// describe read the same way for each such configuration, so they are
// written once here and each row names only its table, its store and its
// warnings.
#ifndef ORVA_API_SETTING_ROWS_H
#define ORVA_API_SETTING_ROWS_H

#include "conf/setting_table.h"
#include "dry_run_reply.h"
#include "request_params.h"
#include "request_reader.h"

#include <optional>
#include <string>
#include <vector>

namespace orva {

template <typename Record>
using StoreSettings = Outcome (*)(const std::string& ifname, const Record& record,
                                  const std::optional<std::string>& revision);

template <typename Record>
using SettingWarnings = std::vector<Problem> (*)(const std::string& ifname, const Record& record);

// set: {"ifname", the table's members, "revision"?} -> the store's outcome;
// the first problem of the request is refused with 4302.
template <typename Record, typename Fragment>
Outcome setTableSettings(const Json::Value& params, const SettingTable<Record, Fragment>& table,
                         StoreSettings<Record> store)
{
    std::string ifname;
    if (Outcome refused = readTaggedInterface(params, ifname))
        return refused;
    Record record;
    const std::vector<Problem> problems = readSettings(params, table, record);
    if (!problems.empty())
        return badRequest(problems.front().desc);
    std::optional<std::string> revision;
    if (Outcome refused = readRevision(params, revision))
        return refused;
    return store(ifname, record, revision);
}

// check: every problem of the same request, and the warnings only when it
// has none (they assume good values).
template <typename Record, typename Fragment>
Reply checkTableSettings(const Json::Value& params, const SettingTable<Record, Fragment>& table,
                         SettingWarnings<Record> warnings)
{
    std::vector<Problem> problems;
    std::string ifname;
    if (Outcome refused = readTaggedInterface(params, ifname))
        problems.push_back(Problem{true, "ifname", descOf(refused->body, "the request is refused"), "refused"});
    Record record;
    for (const Problem& p : readSettings(params, table, record))
        problems.push_back(p);
    if (problems.empty())
        problems = warnings(ifname, record);
    return problemsBody(problems);
}

// describe: {"settings": [...]}.
template <typename Record, typename Fragment>
Reply describeTableSettings(const SettingTable<Record, Fragment>& table)
{
    Json::Value reply(Json::objectValue);
    reply["settings"] = describeSettings(table);
    return reply;
}

} // namespace orva

#endif

// The reply of every dry run, and the member path of a set's refusal text.
//
//   {"valid": false, "problems": [{"severity": "error", "path": "subnetData[1].gateway",
//                                  "member": ["subnetData", 1, "gateway"], "code": "refused",
//                                  "desc": "subnetData[1].gateway is not an IPv4 address"}]}
#ifndef ORVA_API_DRY_RUN_REPLY_H
#define ORVA_API_DRY_RUN_REPLY_H

#include "conf/dry_run.h"
#include <json/json.h>

#include <string>
#include <vector>

namespace orva {

// Adds p unless the list holds it already (checks run piece by piece meet
// the same refusal more than once).
void addProblem(std::vector<Problem>& problems, const Problem& p);

// The member that a refusal text names: its first word when that is one of
// members, the X of "no X parameter", else "". For readers whose refusals
// carry no path of their own.
std::string refusalPath(const std::string& desc, const std::vector<std::string>& members);

// The "desc" of an error body; fallback when it has none.
std::string descOf(const Json::Value& body, const std::string& fallback);

// The place a path names, as data: "subnetData[1].gateway" is
// ["subnetData", 1, "gateway"], "" is [].
Json::Value memberOf(const std::string& path);

// {"valid": ..., "problems": [{"severity", "path", "member", "code", "desc"}]}
Json::Value problemsBody(const std::vector<Problem>& problems);

} // namespace orva

#endif

// The one request reader. A request is described by tables: per member its
// key, the record field it goes to (the field's type is the JSON type taken),
// whether it must be there, and the refusal texts; per checked value the test
// and its refusal. A request is read whole into its typed record, or refused
// with one ErrorReply. The tables are walked in their order, so the order of
// the rows is the order in which faults are reported.
#ifndef ORVA_API_REQUEST_READER_H
#define ORVA_API_REQUEST_READER_H

#include "request_params.h"
#include "util/error_reply.h"

#include <json/json.h>

#include <optional>
#include <string>
#include <variant>

namespace orva {

// What a refused member replies: 4302 with "desc" desc (after the caller's
// prefix), logged as log (desc when null, nothing when "").
struct Refusal {
    const char* desc;
    const char* log = nullptr;
};

// The reply of a refusal, logged as it says; prefix goes before the text
// (an entry's name, "subnetData[1]"). member: the member the text names,
// null for none; the reply's path is it after prefix and a dot, or prefix
// alone when the text names no member.
ErrorReply refuse(const Refusal& refusal, const std::string& prefix = std::string(), const char* member = nullptr);

// badRequest(desc) about the member at path.
ErrorReply refuseAt(const std::string& path, const std::string& desc);

enum class Presence {
    Optional,         // absent: the field keeps its default
    Required,         // absent: refused with the "absent" text
    RequiredNonEmpty, // absent or "": refused with the "absent" text
};

template <typename Record>
struct MemberRule {
    using Field = std::variant<std::string Record::*, std::optional<std::string> Record::*, bool Record::*,
                               std::optional<bool> Record::*, int Record::*>;
    const char* key;
    Field field;
    Presence presence;
    Refusal absent;    // for Required and RequiredNonEmpty
    Refusal wrongType; // present with another type (null included)
    // A text member that is present must pass this test, taken as soon as the
    // member is read.
    bool (*accepts)(const std::string&) = nullptr;
    Refusal invalid = {""};
};

template <typename Record>
struct ValueRule {
    std::string Record::*field;
    bool (*accepts)(const std::string&);
    Refusal refusal;
    bool emptyPasses = false;     // an empty value is not tested
    const char* member = nullptr; // the member the refusal names, null for none
};

namespace detail {

// Reads one member into its field; text is the text read, null for other types.
template <typename Record>
MemberRead readField(const Json::Value& obj, const char* key, const typename MemberRule<Record>::Field& field,
                     Record& out, const std::string*& text)
{
    text = nullptr;
    if (const auto* plain = std::get_if<std::string Record::*>(&field)) {
        text = &(out.**plain);
        return readString(obj, key, out.**plain);
    }
    if (const auto* flag = std::get_if<bool Record::*>(&field))
        return readBool(obj, key, out.**flag);
    if (const auto* number = std::get_if<int Record::*>(&field))
        return readInt(obj, key, out.**number);
    if (const auto* optionalText = std::get_if<std::optional<std::string> Record::*>(&field)) {
        std::string value;
        const MemberRead read = readString(obj, key, value);
        if (read == MemberRead::Read) {
            out.** optionalText = value;
            text = &*(out.**optionalText);
        }
        return read;
    }
    bool value = false;
    const MemberRead read = readBool(obj, key, value);
    if (read == MemberRead::Read)
        out.*std::get<std::optional<bool> Record::*>(field) = value;
    return read;
}

} // namespace detail

// Reads the members of the table (an array or vector of MemberRule<Record>)
// from obj into out, in table order.
template <typename Record, typename Rules>
Outcome readMembers(const Json::Value& obj, const Rules& rules, Record& out,
                    const std::string& prefix = std::string())
{
    for (const MemberRule<Record>& rule : rules) {
        const std::string* text = nullptr;
        switch (detail::readField(obj, rule.key, rule.field, out, text)) {
        case MemberRead::Absent:
            if (rule.presence != Presence::Optional)
                return refuse(rule.absent, prefix, rule.key);
            break;
        case MemberRead::WrongType:
            // A required member's wrong type is no usable member either.
            return refuse(rule.presence == Presence::RequiredNonEmpty ? rule.absent : rule.wrongType, prefix,
                          rule.key);
        case MemberRead::Read:
            if (text != nullptr && text->empty() && rule.presence == Presence::RequiredNonEmpty)
                return refuse(rule.absent, prefix, rule.key);
            if (text != nullptr && rule.accepts != nullptr && !rule.accepts(*text))
                return refuse(rule.invalid, prefix, rule.key);
            break;
        }
    }
    return std::nullopt;
}

// Tests the values of the table (of ValueRule<Record>) in table order.
template <typename Record, typename Rules>
Outcome checkValues(const Record& record, const Rules& rules, const std::string& prefix = std::string())
{
    for (const ValueRule<Record>& rule : rules) {
        const std::string& value = record.*rule.field;
        if (rule.emptyPasses && value.empty())
            continue;
        if (!rule.accepts(value))
            return refuse(rule.refusal, prefix, rule.member);
    }
    return std::nullopt;
}

// How a handler takes "ifname".
struct IfnamePolicy {
    // Required: absent, empty or not a string is refused with "no ifname
    // parameter". Optional: absent reads as "", another type is refused so.
    bool required = true;
    // Passed through the platform's VLAN name conversion; the converted name
    // is the one used from then on.
    bool convertVlan = true;
    // A name holding "/" or a line break (it becomes part of file names).
    Refusal unsafe;
    // An empty name after the conversion, or "--", is refused as unsafe.
    bool emptyIsUnsafe = false;
};

Outcome readIfname(const Json::Value& params, const IfnamePolicy& policy, std::string& ifname);
// The second half of readIfname, for a request whose table has read the name
// as it came: the conversion and the test of the result.
Outcome takeIfname(const std::string& requested, const IfnamePolicy& policy, std::string& ifname);

// "ifname" of a row whose fragment names the interface in its lines (its
// interface= and tag: values): required, converted, a name that dnsmasq
// takes there, and one that the platform lists ("ifname not exist").
Outcome readTaggedInterface(const Json::Value& params, std::string& ifname);

// Line-value tests for the tables.
bool hasNoLineBreak(const std::string& text);

} // namespace orva

#endif

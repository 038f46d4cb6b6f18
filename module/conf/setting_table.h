// One declaration per setting. A settings record (one configuration file's
// worth of settings) is described by a table with one row per setting: its
// request member, its type, its bounds and its own check, its default, how it
// goes into the stored fragment and comes back out of it, and its label and
// help for the page. From that one table are driven:
//
//   readSettings      the set's and the dry run's request reader (every
//                     problem with its member path as data)
//   settingsJson      the get reply
//   writeFragment /   the stored fragment and its reader, so that writer
//   readFragment      and reader cannot disagree
//   describeSettings  the table as JSON, from which the OpenAPI schema
//                     (scripts/gen-openapi) and the page's form are made
//
// The Fragment type is the record's stored file parsed once into fields
// (for dnsmasq, its lines split into their values); each row only moves its
// value between the record and those fields.
#ifndef ORVA_CONF_SETTING_TABLE_H
#define ORVA_CONF_SETTING_TABLE_H

#include "dry_run.h"

#include <json/json.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orva {

enum class SettingType {
    Text,        // a string; the row's check decides what it may hold
    Flag,        // a boolean
    Number,      // an integer between minimum and maximum
    Choice,      // one string of choices
    AddressList, // a list of at most maximum strings
};

// One value of a Choice and the sentence that says what it does.
struct SettingChoice {
    const char* value;
    const char* help;
};

template <typename Record, typename Fragment>
struct Setting {
    using Field =
        std::variant<std::string Record::*, bool Record::*, int Record::*, std::vector<std::string> Record::*>;
    const char* name; // the request and reply member
    SettingType type;
    Field field;
    // The default as JSON text ("\"off\"", "false", "1440", "[]"): an absent
    // member takes it, and so does a field that the fragment lacks.
    const char* defaultJson;
    std::vector<SettingChoice> choices; // Choice: the values taken
    int minimum = 0;                    // Number: the bounds
    int maximum = 0;                    // Number: the bounds; AddressList: the most entries
    // What the type and bounds do not say, seen with the whole record (so a
    // row may look at another member): nullopt when the value is good, else
    // the words after the member's name ("is not an IPv6 address"; for an
    // entry of a list "[1] is not ...").
    std::optional<std::string> (*check)(const Record&) = nullptr;
    // The value into the fragment's fields, and back.
    void (*write)(const Record&, Fragment&) = nullptr;
    void (*read)(const Fragment&, Record&) = nullptr;
    const char* label = "";
    const char* help = "";
    const char* unit = "";
    // A row whose refusal texts an older call of the API fixes carries them
    // whole; null: they are made from the name as above.
    const char* absent = nullptr;    // set: the member is required, and a request without it refused so
    const char* wrongType = nullptr; // a value of another type
    const char* outside = nullptr;   // Number: a value outside the bounds
    // Set true when the request holds the member, for a record that tells
    // an absent member from one given with its default.
    bool Record::*given = nullptr;
    // The first version of the API's call that carries the member: a call
    // keeps the members it had when a later version adds some.
    int since = 1;
    // What the set takes but what will not work as meant, seen with the
    // whole record (and what is stored): the dry run's warning, as the
    // words after the member's name; nullopt when there is none.
    std::optional<std::string> (*warn)(const Record&) = nullptr;
    // The stored value as it is, from one fragment into another that takes
    // it too (a subnet's record into the PXE subnet's): null for a member
    // that is not so shared. No round trip through the record, which may
    // round or floor what is stored.
    void (*share)(const Fragment& from, Fragment& to) = nullptr;
};

template <typename Record, typename Fragment>
using SettingTable = std::vector<Setting<Record, Fragment>>;

namespace detail {

// The defaults are the tables' own texts, few and fixed, and every settings
// read takes each row's (an interface without a stored file takes them all,
// as the pool list does for each interface on each call): each is parsed
// once, not once a read. The values are never changed after they are made,
// so the references stay good and may be read from any thread.
inline const Json::Value& parsedDefault(const char* text)
{
    static std::mutex mutex;
    static std::map<std::string, Json::Value> parsed;
    const std::lock_guard<std::mutex> lock(mutex);
    auto it = parsed.find(text);
    if (it == parsed.end()) {
        Json::Value value;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        const std::string s(text);
        if (!reader->parse(s.data(), s.data() + s.size(), &value, &errors))
            value = Json::Value();
        it = parsed.emplace(s, value).first;
    }
    return it->second;
}

inline const char* typeName(SettingType type)
{
    switch (type) {
    case SettingType::Flag:
        return "a boolean";
    case SettingType::Number:
        return "an integer";
    case SettingType::AddressList:
        return "a list of strings";
    case SettingType::Text:
    case SettingType::Choice:
        break;
    }
    return "a string";
}

// The value's words when it does not fit the row's type and bounds; the
// field is set only when it fits.
// The words of a number outside the row's bounds.
template <typename Record, typename Fragment>
std::optional<std::string> boundsWords(const Setting<Record, Fragment>& row, int n)
{
    if (n < row.minimum)
        return "is below " + std::to_string(row.minimum);
    if (n > row.maximum)
        return "is above " + std::to_string(row.maximum);
    return std::nullopt;
}

// bounds false: a number outside the bounds is taken as it is, for a
// caller that tests the bounds in a step of its own.
template <typename Record, typename Fragment>
std::optional<std::string> takeValue(const Setting<Record, Fragment>& row, const Json::Value& v, Record& out,
                                     bool bounds = true)
{
    const std::string wrongType = std::string("is not ") + typeName(row.type);
    if (const auto* text = std::get_if<std::string Record::*>(&row.field)) {
        if (!v.isString())
            return wrongType;
        const std::string s = v.asString();
        if (row.type == SettingType::Choice) {
            bool known = false;
            std::string all;
            for (const SettingChoice& c : row.choices) {
                known = known || s == c.value;
                all += (all.empty() ? "" : ", ") + std::string(c.value);
            }
            if (!known)
                return "is none of " + all;
        }
        out.** text = s;
        return std::nullopt;
    }
    if (const auto* flag = std::get_if<bool Record::*>(&row.field)) {
        if (!v.isBool())
            return wrongType;
        out.** flag = v.asBool();
        return std::nullopt;
    }
    if (const auto* number = std::get_if<int Record::*>(&row.field)) {
        if (!v.isInt() || v.isBool() || (v.isDouble() && v.asDouble() != static_cast<double>(v.asInt())))
            return wrongType;
        const int n = v.asInt();
        if (bounds) {
            if (std::optional<std::string> words = boundsWords(row, n))
                return words;
        }
        out.** number = n;
        return std::nullopt;
    }
    const auto list = std::get<std::vector<std::string> Record::*>(row.field);
    if (!v.isArray())
        return wrongType;
    if (v.size() > static_cast<Json::ArrayIndex>(row.maximum))
        return "holds more than " + std::to_string(row.maximum) + " entries";
    std::vector<std::string> entries;
    for (const Json::Value& e : v) {
        if (!e.isString())
            return wrongType;
        entries.push_back(e.asString());
    }
    out.*list = std::move(entries);
    return std::nullopt;
}

// Words that start with an entry's index ("[1] is not ...") name the
// entry: path "dns[1]".
inline Problem problemOf(const char* name, const std::string& words)
{
    if (!words.empty() && words[0] == '[') {
        const std::string entry = name + words.substr(0, words.find(' '));
        return Problem{true, entry, std::string(name) + words, "refused"};
    }
    return Problem{true, name, std::string(name) + " " + words, "refused"};
}

template <typename Record, typename Fragment>
Json::Value valueJson(const Setting<Record, Fragment>& row, const Record& record)
{
    if (const auto* text = std::get_if<std::string Record::*>(&row.field))
        return Json::Value(record.**text);
    if (const auto* flag = std::get_if<bool Record::*>(&row.field))
        return Json::Value(record.**flag);
    if (const auto* number = std::get_if<int Record::*>(&row.field))
        return Json::Value(record.**number);
    Json::Value list(Json::arrayValue);
    for (const std::string& e : record.*std::get<std::vector<std::string> Record::*>(row.field))
        list.append(e);
    return list;
}

} // namespace detail

// The rows of table that version of a call carries.
template <typename Record, typename Fragment>
SettingTable<Record, Fragment> settingsUpTo(const SettingTable<Record, Fragment>& table, int version)
{
    SettingTable<Record, Fragment> rows;
    for (const auto& row : table)
        if (row.since <= version)
            rows.push_back(row);
    return rows;
}

// The record holding every row's default.
template <typename Record, typename Fragment>
Record settingDefaults(const SettingTable<Record, Fragment>& table)
{
    Record record{};
    for (const auto& row : table)
        detail::takeValue(row, detail::parsedDefault(row.defaultJson), record);
    return record;
}

// The steps of readSettings one row at a time, for a caller that reports
// the problems of other members between them.
//
// takeSetting: the row's member of params into out. Absent: it keeps what
// out holds (a required row's absence is a problem); of the wrong type or,
// with bounds, outside its bounds: a problem, and out keeps its value.
template <typename Record, typename Fragment>
std::optional<Problem> takeSetting(const Setting<Record, Fragment>& row, const Json::Value& params, Record& out,
                                   bool bounds = true)
{
    const Json::Value* v = params.isObject() ? params.find(row.name, row.name + strlen(row.name)) : nullptr;
    if (v == nullptr) {
        if (row.absent != nullptr)
            return Problem{true, row.name, row.absent, "refused"};
        return std::nullopt;
    }
    if (row.given != nullptr)
        out.*row.given = true;
    std::optional<std::string> words = detail::takeValue(row, *v, out, bounds);
    if (!words)
        return std::nullopt;
    const bool typeFault = words->compare(0, 7, "is not ") == 0;
    if (typeFault && row.wrongType != nullptr)
        return Problem{true, row.name, row.wrongType, "refused"};
    if (!typeFault && row.outside != nullptr)
        return Problem{true, row.name, row.outside, "refused"};
    return detail::problemOf(row.name, *words);
}

// A number of record outside its row's bounds.
template <typename Record, typename Fragment>
std::optional<Problem> settingBoundsProblem(const Setting<Record, Fragment>& row, const Record& record)
{
    const auto* number = std::get_if<int Record::*>(&row.field);
    if (number == nullptr)
        return std::nullopt;
    std::optional<std::string> words = detail::boundsWords(row, record.**number);
    if (!words)
        return std::nullopt;
    if (row.outside != nullptr)
        return Problem{true, row.name, row.outside, "refused"};
    return detail::problemOf(row.name, *words);
}

// The row's own check over the whole record.
template <typename Record, typename Fragment>
std::optional<Problem> settingCheckProblem(const Setting<Record, Fragment>& row, const Record& record)
{
    if (row.check == nullptr)
        return std::nullopt;
    if (std::optional<std::string> words = row.check(record))
        return detail::problemOf(row.name, *words);
    return std::nullopt;
}

// The row's warning over the whole record, code "setting-warning".
template <typename Record, typename Fragment>
std::optional<Problem> settingWarningProblem(const Setting<Record, Fragment>& row, const Record& record)
{
    if (row.warn == nullptr)
        return std::nullopt;
    if (std::optional<std::string> words = row.warn(record))
        return Problem{false, row.name, std::string(row.name) + " " + *words, "setting-warning"};
    return std::nullopt;
}

// Reads the table's members of params into out (absent ones keep their
// default) and returns every problem: a value of the wrong type or outside
// its bounds, then the rows' own checks over the values that were taken.
// Members that are no row are passed over.
template <typename Record, typename Fragment>
std::vector<Problem> readSettings(const Json::Value& params, const SettingTable<Record, Fragment>& table, Record& out)
{
    out = settingDefaults(table);
    std::vector<Problem> problems;
    std::vector<bool> taken(table.size(), true);
    for (size_t i = 0; i < table.size(); ++i) {
        if (std::optional<Problem> p = takeSetting(table[i], params, out)) {
            problems.push_back(*p);
            taken[i] = false;
        }
    }
    for (size_t i = 0; i < table.size(); ++i) {
        if (!taken[i])
            continue;
        if (std::optional<Problem> p = settingCheckProblem(table[i], out))
            problems.push_back(*p);
    }
    return problems;
}

// {"<name>": value, ...} in table order.
template <typename Record, typename Fragment>
Json::Value settingsJson(const Record& record, const SettingTable<Record, Fragment>& table)
{
    Json::Value out(Json::objectValue);
    for (const auto& row : table)
        out[row.name] = detail::valueJson(row, record);
    return out;
}

template <typename Record, typename Fragment>
void writeFragment(const Record& record, const SettingTable<Record, Fragment>& table, Fragment& fragment)
{
    for (const auto& row : table)
        if (row.write != nullptr)
            row.write(record, fragment);
}

// The record that a parsed fragment holds; what it lacks keeps its default.
template <typename Record, typename Fragment>
Record readFragment(const Fragment& fragment, const SettingTable<Record, Fragment>& table)
{
    Record record = settingDefaults(table);
    for (const auto& row : table)
        if (row.read != nullptr)
            row.read(fragment, record);
    return record;
}

// [{"name", "type", "default", "label", "help", ("unit"), ("enum" and
//   "choices": [{"value", "help"}]),
//   ("minimum", "maximum"), ("maxItems"), ("since": the version that added
//   it, when not the first)}]: the table for the OpenAPI
// schema and the page's form. type is "string", "boolean", "integer" or
// "array" (of strings).
template <typename Record, typename Fragment>
Json::Value describeSettings(const SettingTable<Record, Fragment>& table)
{
    Json::Value list(Json::arrayValue);
    for (const auto& row : table) {
        Json::Value d(Json::objectValue);
        d["name"] = row.name;
        d["default"] = detail::parsedDefault(row.defaultJson);
        d["label"] = row.label;
        d["help"] = row.help;
        if (row.since > 1)
            d["since"] = row.since;
        if (*row.unit != '\0')
            d["unit"] = row.unit;
        switch (row.type) {
        case SettingType::Text:
            d["type"] = "string";
            break;
        case SettingType::Flag:
            d["type"] = "boolean";
            break;
        case SettingType::Number:
            d["type"] = "integer";
            d["minimum"] = row.minimum;
            d["maximum"] = row.maximum;
            break;
        case SettingType::Choice:
            d["type"] = "string";
            d["enum"] = Json::Value(Json::arrayValue);
            d["choices"] = Json::Value(Json::arrayValue);
            for (const SettingChoice& c : row.choices) {
                d["enum"].append(c.value);
                Json::Value choice(Json::objectValue);
                choice["value"] = c.value;
                choice["help"] = c.help;
                d["choices"].append(choice);
            }
            break;
        case SettingType::AddressList:
            d["type"] = "array";
            d["maxItems"] = row.maximum;
            break;
        }
        list.append(d);
    }
    return list;
}

} // namespace orva

#endif

#pragma once
// Strict reading of the program's own JSON files: the whole input must be
// valid UTF-8 and exactly one JSON value with only white space around it.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include "core/json.h"

struct StrictJsonRules {
    // Objects at this nesting depth (1 = the top-level value, 2 = its
    // elements) are records. Only the `record_keys` of a record are kept, and
    // one given twice is an error; any other key is checked as JSON and then
    // dropped with its value, whatever its depth or numbers.
    int record_depth = 1;
    std::set<std::string, std::less<>> record_keys;
};

// The parsed value, or nothing when the text breaks any rule.
std::optional<Json> parse_strict_json(std::string_view bytes, const StrictJsonRules& rules);

// Serialises without ever throwing: texts are written as UTF-8, and only the
// quotation mark, the backslash and control characters are escaped.
std::string dump_json(const Json& value, int indent = -1);

#pragma once
// Insertion-ordered JSON: replies and files keep their fields in declared order.
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

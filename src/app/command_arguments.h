#pragma once
// Decoding of a page command's named arguments, with the error texts the
// pages see for a missing or mistyped one.
#include <expected>
#include <string>
#include <string_view>

#include "core/json.h"

// A required text argument.
std::expected<std::string, std::string> text_argument(const Json& args, std::string_view command,
                                                      std::string_view key);

// A required argument of any JSON value, null included.
std::expected<Json, std::string> json_argument(const Json& args, std::string_view command, std::string_view key);

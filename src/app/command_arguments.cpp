#include "app/command_arguments.h"

#include <fmt/core.h>

namespace {
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key(std::string_view command, std::string_view key) {
    return invalid_args(key, command, fmt::format("command {} missing required key {}", command, key));
}

// How a value that is not a string is described in the refusal.
std::string unexpected_kind(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.dump());
        case Json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

const Json* find_argument(const Json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto found = args.find(std::string(key));
    return found == args.end() ? nullptr : &*found;
}
}  // namespace

std::expected<std::string, std::string> text_argument(const Json& args, std::string_view command,
                                                      std::string_view key) {
    const Json* value = find_argument(args, key);
    if (!value) return std::unexpected(missing_key(command, key));
    if (!value->is_string()) {
        return std::unexpected(
            invalid_args(key, command, fmt::format("invalid type: {}, expected a string", unexpected_kind(*value))));
    }
    return value->get<std::string>();
}

std::expected<Json, std::string> json_argument(const Json& args, std::string_view command, std::string_view key) {
    const Json* value = find_argument(args, key);
    if (!value) return std::unexpected(missing_key(command, key));
    return *value;
}

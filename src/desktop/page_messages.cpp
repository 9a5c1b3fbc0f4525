#include "desktop/page_messages.h"

#include <fmt/core.h>

namespace {
std::expected<std::string, std::string> text_field(const Json& message, const char* key) {
    auto found = message.find(key);
    if (found == message.end() || !found->is_string()) {
        return std::unexpected(fmt::format("bridge message without text field {}", key));
    }
    return found->get<std::string>();
}
}  // namespace

std::expected<PageMessage, std::string> parse_page_message(std::string_view text) {
    // The JSON parser takes a NUL byte for the end of the text, which would let
    // bytes after it through; a raw NUL is never valid JSON anyway.
    if (text.find('\0') != std::string_view::npos) return std::unexpected("bridge message is not a JSON object");
    Json message = Json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return std::unexpected("bridge message is not a JSON object");
    auto id = message.find("id");
    if (id == message.end() || !id->is_number_integer()) return std::unexpected("bridge message without id");

    PageMessage parsed;
    parsed.id = id->get<std::int64_t>();
    if (auto args = message.find("args"); args != message.end()) parsed.args = *args;

    auto kind = text_field(message, "kind");
    if (!kind) return std::unexpected(kind.error());
    if (*kind == "invoke") {
        auto command = text_field(message, "command");
        if (!command) return std::unexpected(command.error());
        parsed.kind = PageMessage::Kind::invoke;
        parsed.command = std::move(*command);
        return parsed;
    }
    if (*kind == "service") {
        auto service = text_field(message, "service");
        if (!service) return std::unexpected(service.error());
        auto operation = text_field(message, "operation");
        if (!operation) return std::unexpected(operation.error());
        parsed.kind = PageMessage::Kind::service;
        parsed.service = std::move(*service);
        parsed.operation = std::move(*operation);
        return parsed;
    }
    return std::unexpected(fmt::format("unknown bridge message kind {}", *kind));
}

std::string script_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string reply_script(std::int64_t id, const std::expected<Json, std::string>& result) {
    auto value = result ? script_json(*result) : script_json(Json(result.error()));
    return fmt::format("window.__quendrava_reply && window.__quendrava_reply({}, {}, {});", id,
                       result ? "true" : "false", value);
}

std::string event_script(std::string_view name, const Json& payload) {
    return fmt::format("window.__quendrava_event && window.__quendrava_event({}, {});",
                       script_json(Json(std::string(name))), script_json(payload));
}

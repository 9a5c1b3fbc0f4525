#include "desktop/page_messages.h"

#include <fmt/core.h>

#include <map>

#include "desktop/page_message_text.h"

namespace {
// What a first, copy-free pass learns of a message: its nesting depth and its
// top-level fields other than the arguments. The SAX parser keeps no tree, so
// any depth is safe here.
class MessageOutline : public nlohmann::json_sax<Json> {
public:
    struct Field {
        bool is_text = false;
        std::string text;
        std::optional<std::int64_t> integer;
    };

    int max_depth = 0;
    bool top_level_object = false;
    bool well_formed = true;
    std::map<std::string, Field, std::less<>> fields;

    bool null() override { return scalar({}); }
    bool boolean(bool) override { return scalar({}); }
    bool number_integer(number_integer_t value) override { return scalar({false, {}, value}); }
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<number_unsigned_t>(INT64_MAX)) return scalar({});
        return scalar({false, {}, static_cast<std::int64_t>(value)});
    }
    bool number_float(number_float_t, const string_t&) override { return scalar({}); }
    bool string(string_t& value) override { return scalar({true, value, {}}); }
    bool binary(binary_t&) override { return scalar({}); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& value) override {
        if (depth_ == 1) key_ = value;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        well_formed = false;
        return false;
    }

private:
    bool scalar(Field field) {
        if (depth_ == 1 && key_) fields.insert_or_assign(*std::exchange(key_, std::nullopt), std::move(field));
        return true;
    }
    bool open(bool object) {
        if (depth_ == 0) top_level_object = object;
        if (depth_ == 1 && key_) fields.insert_or_assign(*std::exchange(key_, std::nullopt), Field{});
        ++depth_;
        if (depth_ > max_depth) max_depth = depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    int depth_ = 0;
    std::optional<std::string> key_;
};

std::expected<std::string, std::string> text_field(const MessageOutline& outline, std::string_view key) {
    auto found = outline.fields.find(key);
    if (found == outline.fields.end() || !found->second.is_text) {
        return std::unexpected(fmt::format("bridge message without text field {}", key));
    }
    return found->second.text;
}

std::expected<PageMessage, PageMessageError> named_message(const MessageOutline& outline, std::int64_t id) {
    auto refuse = [id](std::string text) { return std::unexpected(PageMessageError{id, std::move(text)}); };
    PageMessage parsed;
    parsed.id = id;
    auto kind = text_field(outline, "kind");
    if (!kind) return refuse(kind.error());
    if (*kind == "invoke") {
        auto command = text_field(outline, "command");
        if (!command) return refuse(command.error());
        parsed.kind = PageMessage::Kind::invoke;
        parsed.command = std::move(*command);
        return parsed;
    }
    if (*kind == "service") {
        auto service = text_field(outline, "service");
        if (!service) return refuse(service.error());
        auto operation = text_field(outline, "operation");
        if (!operation) return refuse(operation.error());
        parsed.kind = PageMessage::Kind::service;
        parsed.service = std::move(*service);
        parsed.operation = std::move(*operation);
        return parsed;
    }
    return refuse(fmt::format("unknown bridge message kind {}", *kind));
}
}  // namespace

std::expected<PageMessage, PageMessageError> parse_page_message(std::string_view text) {
    auto repaired = replace_unreadable_text(text);
    MessageOutline outline;
    Json::sax_parse(repaired.text, &outline, nlohmann::detail::input_format_t::json, true, false);
    if (!outline.well_formed || !outline.top_level_object) {
        return std::unexpected(PageMessageError{std::nullopt, "bridge message is not a JSON object"});
    }
    auto id_field = outline.fields.find("id");
    if (id_field == outline.fields.end() || !id_field->second.integer) {
        return std::unexpected(PageMessageError{std::nullopt, "bridge message without id"});
    }
    std::int64_t id = *id_field->second.integer;
    // The JSON parser takes a NUL byte for the end of the text, which would let
    // bytes after it through; a raw NUL, like any raw control character inside
    // a string, is never valid JSON anyway.
    if (repaired.raw_control || text.find('\0') != std::string_view::npos) {
        return std::unexpected(PageMessageError{id, "bridge message is not a JSON object"});
    }
    if (repaired.replaced) return std::unexpected(PageMessageError{id, "bridge message holds text that is not Unicode"});
    if (outline.max_depth > PAGE_MESSAGE_MAX_DEPTH) {
        return std::unexpected(
            PageMessageError{id, fmt::format("bridge message nested deeper than {} levels", PAGE_MESSAGE_MAX_DEPTH)});
    }

    auto parsed = named_message(outline, id);
    if (!parsed) return parsed;
    Json message = Json::parse(repaired.text, nullptr, false);
    if (auto args = message.find("args"); args != message.end()) parsed->args = std::move(*args);
    return parsed;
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

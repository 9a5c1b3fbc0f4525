#include "speech/cloud_replies.h"

#include <algorithm>
#include <fmt/core.h>
#include <initializer_list>
#include <set>

#include "core/json.h"
#include "core/text_prefix.h"
#include "core/unicode_text.h"
#include "speech/reply_limits.h"

namespace {

std::string decoding_error(std::string_view reason) {
    return fmt::format("error decoding response body: {}", reason);
}

// Builds the reply as a JSON value and refuses a listed top-level key that
// appears twice; a plain parse would silently keep the last one. Numbers keep
// their written kind: only digits without sign, fraction or exponent are
// "unsigned".
class StrictReader : public nlohmann::json_sax<Json> {
public:
    explicit StrictReader(std::initializer_list<std::string_view> listed) : listed_(listed) {}

    bool null() override { return place(nullptr); }
    bool boolean(bool value) override { return place(value); }
    bool number_integer(number_integer_t value) override { return place(value); }
    bool number_unsigned(number_unsigned_t value) override { return place(value); }
    bool number_float(number_float_t value, const string_t&) override { return place(value); }
    bool string(string_t& value) override { return place(std::move(value)); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        if (open_.size() == 1 && std::ranges::find(listed_, name) != listed_.end() && !seen_.insert(name).second) {
            return fail(fmt::format("duplicate field `{}`", name));
        }
        pending_key_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& cause) override {
        return fail(cause.what());
    }

    Json root;
    std::string error;

private:
    template <typename Value>
    Json* insert(Value&& value) {
        if (open_.empty()) {
            root = Json(std::forward<Value>(value));
            return &root;
        }
        Json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(Json(std::forward<Value>(value)));
            return &container.back();
        }
        Json& slot = container[pending_key_];
        slot = Json(std::forward<Value>(value));
        return &slot;
    }

    template <typename Value>
    bool place(Value&& value) {
        insert(std::forward<Value>(value));
        return true;
    }

    bool open(Json empty) {
        open_.push_back(insert(std::move(empty)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    bool fail(std::string reason) {
        if (error.empty()) error = std::move(reason);
        return false;
    }

    std::vector<std::string_view> listed_;
    std::set<std::string, std::less<>> seen_;
    std::vector<Json*> open_;
    std::string pending_key_;
};

std::expected<Json, std::string> read_record(std::string_view body, std::initializer_list<std::string_view> listed) {
    StrictReader reader(listed);
    const bool parsed = Json::sax_parse(body, &reader);
    if (!parsed) return std::unexpected(decoding_error(reader.error.empty() ? "invalid JSON" : reader.error));
    if (!reader.root.is_object()) {
        return std::unexpected(decoding_error(fmt::format("invalid type: {}, expected a JSON object",
                                                          reader.root.type_name())));
    }
    return std::move(reader.root);
}

std::string wrong_type(std::string_view field, const Json& value, std::string_view expected) {
    return decoding_error(fmt::format("invalid type for `{}`: {}, expected {}", field, value.type_name(), expected));
}

std::expected<std::string, std::string> required_text(const Json& record, std::string_view field) {
    const auto found = record.find(field);
    if (found == record.end()) return std::unexpected(decoding_error(fmt::format("missing field `{}`", field)));
    if (!found->is_string()) return std::unexpected(wrong_type(field, *found, "a string"));
    return found->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> optional_text(const Json& record, std::string_view field) {
    const auto found = record.find(field);
    if (found == record.end() || found->is_null()) return std::optional<std::string>{};
    if (!found->is_string()) return std::unexpected(wrong_type(field, *found, "a string or null"));
    return std::optional<std::string>(found->get<std::string>());
}

std::expected<std::optional<std::uint64_t>, std::string> optional_count(const Json& record, std::string_view field) {
    const auto found = record.find(field);
    if (found == record.end() || found->is_null()) return std::optional<std::uint64_t>{};
    if (!found->is_number_unsigned()) {
        return std::unexpected(wrong_type(field, *found, "an unsigned integer or null"));
    }
    return std::optional<std::uint64_t>(found->get<std::uint64_t>());
}

// Absent means an empty list; null is not a list.
std::expected<std::vector<std::string>, std::string> text_list(const Json& record, std::string_view field) {
    const auto found = record.find(field);
    if (found == record.end()) return std::vector<std::string>{};
    if (!found->is_array()) return std::unexpected(wrong_type(field, *found, "a list of strings"));
    std::vector<std::string> texts;
    for (const Json& entry : *found) {
        if (!entry.is_string()) return std::unexpected(wrong_type(field, entry, "a string in the list"));
        texts.push_back(entry.get<std::string>());
    }
    return texts;
}

}  // namespace

std::expected<TranscriptionResponse, std::string> parse_transcription_response(std::string_view body) {
    auto record = read_record(body, {"text", "raw_text", "processing_time_ms", "commands"});
    if (!record) return std::unexpected(record.error());
    auto text = required_text(*record, "text");
    if (!text) return std::unexpected(text.error());
    auto raw_text = optional_text(*record, "raw_text");
    if (!raw_text) return std::unexpected(raw_text.error());
    auto processing_time = optional_count(*record, "processing_time_ms");
    if (!processing_time) return std::unexpected(processing_time.error());
    auto commands = text_list(*record, "commands");
    if (!commands) return std::unexpected(commands.error());
    return TranscriptionResponse{std::move(*text), std::move(*raw_text), *processing_time, std::move(*commands)};
}

std::expected<TransformResponse, std::string> parse_transform_response(std::string_view body) {
    auto record = read_record(body, {"text", "processing_time_ms"});
    if (!record) return std::unexpected(record.error());
    auto text = required_text(*record, "text");
    if (!text) return std::unexpected(text.error());
    auto processing_time = optional_count(*record, "processing_time_ms");
    if (!processing_time) return std::unexpected(processing_time.error());
    return TransformResponse{std::move(*text), *processing_time};
}

std::expected<TranscriptionError, std::string> parse_transcription_error(std::string_view body) {
    auto record = read_record(body, {"error"});
    if (!record) return std::unexpected(record.error());
    auto error = required_text(*record, "error");
    if (!error) return std::unexpected(error.error());
    return TranscriptionError{std::move(*error)};
}

std::expected<std::string, std::string> parse_raw_transcription_text(std::string_view body) {
    const Json value = Json::parse(body, nullptr, false);
    if (value.is_discarded()) return std::unexpected(decoding_error("invalid JSON"));
    if (!value.is_object()) return std::string();
    const auto text = value.find("text");
    if (text == value.end() || !text->is_string()) return std::string();
    return text->get<std::string>();
}

namespace {
// What a body that is not an error record said, at most this much of it.
constexpr std::size_t SAID_BYTES = 160;

std::string with_status(std::string_view text, long status) { return fmt::format("{} (HTTP {})", text, status); }

CloudFailure failed_status_kind(long status) {
    return status == 401 || status == 403 ? CloudFailure::sign_in : CloudFailure::service;
}

// One line: runs of white space and control characters become one space,
// and a long body is cut on a character boundary.
std::string what_it_said(std::string_view body) {
    const std::string valid = to_valid_utf8(body);
    std::string line;
    for (const char c : valid) {
        const bool spacing = static_cast<unsigned char>(c) < 0x20 || c == ' ' || c == 0x7f;
        if (!spacing) line += c;
        else if (!line.empty() && line.back() != ' ') line += ' ';
    }
    if (!line.empty() && line.back() == ' ') line.pop_back();
    const std::string_view kept = text_prefix(line, SAID_BYTES);
    return kept.size() < line.size() ? fmt::format("{}…", kept) : line;
}

// Another status than success: the service's message from its error
// record, or else the status and what the body said.
std::unexpected<CloudError> service_error(const HttpResponse& reply) {
    const CloudFailure kind = failed_status_kind(reply.status);
    if (auto record = parse_transcription_error(reply.body)) {
        return std::unexpected(CloudError{kind, with_status(record->error, reply.status)});
    }
    const std::string said = what_it_said(reply.body);
    if (said.empty()) return std::unexpected(CloudError{kind, fmt::format("HTTP {} with an empty body", reply.status)});
    return std::unexpected(CloudError{kind, fmt::format("HTTP {}: {}", reply.status, said)});
}

std::unexpected<CloudError> unreadable(const HttpResponse& reply, std::string_view decoding_error_text) {
    return std::unexpected(CloudError{CloudFailure::unreadable, with_status(decoding_error_text, reply.status)});
}

// The text is checked before anything else holds a copy of it.
std::expected<std::string, CloudError> bounded(const HttpResponse& reply, std::string text, std::size_t limit) {
    if (!exceeds_characters(text, limit)) return text;
    return std::unexpected(CloudError{
        CloudFailure::too_large,
        with_status(fmt::format("reply too large: its text is over {} characters", limit), reply.status)});
}

}  // namespace

std::expected<TranscriptionResponse, CloudError> read_transcription_reply(const HttpResponse& reply,
                                                                          std::size_t text_limit) {
    if (!is_success_status(reply.status)) return service_error(reply);
    auto response = parse_transcription_response(reply.body);
    if (!response) return unreadable(reply, response.error());
    auto text = bounded(reply, std::move(response->text), text_limit);
    if (!text) return std::unexpected(text.error());
    response->text = std::move(*text);
    return std::move(*response);
}

std::expected<std::string, CloudError> read_raw_transcription_reply(const HttpResponse& reply, std::size_t text_limit) {
    if (!is_success_status(reply.status)) return service_error(reply);
    auto text = parse_raw_transcription_text(reply.body);
    if (!text) return unreadable(reply, text.error());
    return bounded(reply, std::move(*text), text_limit);
}

std::expected<std::string, CloudError> read_language_model_reply(const HttpResponse& reply,
                                                                 std::string_view failure_text, std::size_t text_limit) {
    if (!is_success_status(reply.status)) {
        return std::unexpected(CloudError{failed_status_kind(reply.status), with_status(failure_text, reply.status)});
    }
    auto response = parse_transform_response(reply.body);
    if (!response) return unreadable(reply, response.error());
    return bounded(reply, std::move(response->text), text_limit);
}

std::expected<std::string, CloudError> read_transform_reply(const HttpResponse& reply, std::size_t text_limit) {
    if (!is_success_status(reply.status)) return service_error(reply);
    auto response = parse_transform_response(reply.body);
    if (!response) return unreadable(reply, response.error());
    return bounded(reply, std::move(response->text), text_limit);
}

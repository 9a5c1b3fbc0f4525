#include "speech/cloud_requests.h"

#include <fmt/core.h>

#include "core/json.h"
#include "speech/reply_limits.h"

using namespace std::chrono_literals;

namespace {
constexpr std::size_t WAV_HEADER_BYTES = 44;
constexpr double WAV_BYTES_PER_SECOND = 16000.0 * 2;

std::string endpoint(std::string_view base_url, std::string_view path) {
    return fmt::format("{}{}", base_url, path);
}

// Compact, keys in the given order. Invalid UTF-8 (a recogniser can cut a
// character in two) is replaced rather than allowed to throw.
JsonBody json_body(const Json& object) {
    return JsonBody{object.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

HttpRequest upload(std::string_view base_url, std::string_view path, std::span<const std::uint8_t> wav) {
    MultipartPart audio{.name = "audio", .file_name = "audio.wav", .content_type = "", .bytes = {wav.begin(), wav.end()}};
    HttpRequest request{.url = endpoint(base_url, path), .body = MultipartBody{{with_wav_mime(std::move(audio))}}};
    request.timeout = 30s;
    request.max_body_bytes = reply_body_limit(transcription_text_limit(wav_seconds(wav)));
    return request;
}

HttpRequest text_step(std::string_view base_url, std::string_view path, const std::string& text, const Json& body) {
    HttpRequest request{.url = endpoint(base_url, path), .body = json_body(body)};
    request.max_body_bytes = reply_body_limit(transformed_text_limit(text));
    return request;
}

HttpRequest language_model_step(std::string_view base_url, std::string_view path, const std::string& text,
                                const Json& body, std::chrono::milliseconds timeout) {
    HttpRequest request = text_step(base_url, path, text, body);
    request.timeout = timeout;
    request.error_body = ErrorBody::skip;
    return request;
}

// Visible ASCII, space, tab and bytes from 0x80 up; control characters would
// split or end the header.
bool is_header_value(std::string_view value) {
    for (const unsigned char c : value) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

double wav_seconds(std::span<const std::uint8_t> wav) {
    return wav.size() <= WAV_HEADER_BYTES ? 0.0 : static_cast<double>(wav.size() - WAV_HEADER_BYTES) / WAV_BYTES_PER_SECOND;
}

MultipartPart with_wav_mime(MultipartPart part) {
    part.content_type = "audio/wav";
    return part;
}

std::expected<HttpRequest, std::string> with_authorization(HttpRequest request,
                                                           const std::optional<std::string>& token) {
    if (!token) return request;
    if (!is_header_value(*token)) {
        return std::unexpected(fmt::format("builder error for url ({}): invalid HTTP header value for Authorization",
                                           request.url));
    }
    request.headers.emplace_back("Authorization", fmt::format("Bearer {}", *token));
    return request;
}

HttpRequest transcribe_cloud_request(std::string_view base_url, std::span<const std::uint8_t> wav) {
    return upload(base_url, "/transcribe", wav);
}

HttpRequest transcribe_raw_request(std::string_view base_url, std::span<const std::uint8_t> wav) {
    return upload(base_url, "/transcribe/raw", wav);
}

HttpRequest cleanup_request(std::string_view base_url, const std::string& text) {
    return language_model_step(base_url, "/cleanup", text, Json{{"text", text}}, 5s);
}

HttpRequest translate_request(std::string_view base_url, const std::string& text) {
    return language_model_step(base_url, "/translate", text, Json{{"text", text}, {"target_language", "English"}}, 10s);
}

HttpRequest rewrite_request(std::string_view base_url, const std::string& text, const std::string& style) {
    return language_model_step(base_url, "/rewrite", text, Json{{"text", text}, {"style", style}}, 10s);
}

HttpRequest translate_and_rewrite_request(std::string_view base_url, const std::string& text,
                                          const std::string& rewrite_style) {
    return language_model_step(
        base_url, "/translate", text,
        Json{{"text", text}, {"target_language", "English"}, {"rewrite_style", rewrite_style}}, 12s);
}

HttpRequest transform_request(std::string_view base_url, const std::string& text, const std::string& instruction) {
    // No time-out of its own: the client's default applies.
    return text_step(base_url, "/transform", text, Json{{"text", text}, {"instruction", instruction}});
}

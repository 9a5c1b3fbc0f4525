#include "speech/cloud_client.h"

#include <cstdlib>

#include "core/log.h"
#include "core/state.h"
#include "speech/cloud_requests.h"
#include "speech/http_client.h"

namespace {

// Builds the request, attaches the token as it is now, and sends it.
template <typename Build>
std::expected<HttpResponse, std::string> send(Build build) {
    HttpClient& client = http_client();
    auto request = with_authorization(build(api_base_url()), get_auth_token());
    if (!request) return std::unexpected(request.error());
    return client.send(*request);
}

}  // namespace

HttpClient& http_client() {
    return *HTTP_CLIENT.get([] {
        auto client = HttpClient::create();
        if (!client) {
            log_line("Failed to create HTTP client: {}", client.error());
            std::_Exit(101);
        }
        return std::move(*client);
    });
}

std::optional<std::string> get_auth_token() { return AUTH_TOKEN.copy(); }

const std::string& api_base_url() {
    static const std::string BASE_URL = [] {
        const char* override_url = std::getenv("QUENDRAVA_API_BASE_URL");
        return std::string(override_url != nullptr && override_url[0] != '\0' ? override_url : API_BASE_URL);
    }();
    return BASE_URL;
}

std::expected<TranscriptionResponse, std::string> transcribe_cloud(Wav wav) {
    auto reply = send([&](const std::string& base) { return transcribe_cloud_request(base, wav); });
    if (!reply) return std::unexpected(reply.error());
    return read_transcription_reply(*reply);
}

std::expected<std::string, std::string> transcribe_raw(Wav wav) {
    auto reply = send([&](const std::string& base) { return transcribe_raw_request(base, wav); });
    if (!reply) return std::unexpected(reply.error());
    return read_raw_transcription_reply(*reply);
}

std::expected<std::string, std::string> cleanup_text(const std::string& text) {
    auto reply = send([&](const std::string& base) { return cleanup_request(base, text); });
    if (!reply) return std::unexpected(reply.error());
    return read_language_model_reply(*reply, "LLM cleanup failed");
}

std::expected<std::string, std::string> translate_text(const std::string& text) {
    auto reply = send([&](const std::string& base) { return translate_request(base, text); });
    if (!reply) return std::unexpected(reply.error());
    return read_language_model_reply(*reply, "Translation failed");
}

std::expected<std::string, std::string> rewrite_text(const std::string& text, const std::string& style) {
    auto reply = send([&](const std::string& base) { return rewrite_request(base, text, style); });
    if (!reply) return std::unexpected(reply.error());
    return read_language_model_reply(*reply, "Rewrite failed");
}

std::expected<std::string, std::string> translate_and_rewrite(const std::string& text,
                                                              const std::string& rewrite_style) {
    auto reply = send([&](const std::string& base) { return translate_and_rewrite_request(base, text, rewrite_style); });
    if (!reply) return std::unexpected(reply.error());
    return read_language_model_reply(*reply, "Translate+Rewrite failed");
}

std::expected<std::string, std::string> transform_text(const std::string& text, const std::string& instruction) {
    auto reply = send([&](const std::string& base) { return transform_request(base, text, instruction); });
    if (!reply) return std::unexpected(reply.error());
    return read_transform_reply(*reply);
}

#include "speech/cloud_client.h"

#include <cstdlib>
#include <memory>

#include "core/log.h"
#include "speech/cloud_requests.h"
#include "speech/http_client.h"

namespace {

// Built by the first request and shared by all that follow.
OnceSlot<std::shared_ptr<HttpClient>> HTTP_CLIENT;

// Attaches the token as it is now to the built request, and sends it.
Task<std::expected<HttpResponse, std::string>> send(HttpRequest built) {
    HttpClient& client = http_client();
    auto request = with_authorization(std::move(built), get_auth_token());
    if (!request) co_return std::unexpected(request.error());
    co_return co_await client.send(std::move(*request));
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

Task<std::expected<TranscriptionResponse, std::string>> transcribe_cloud(Wav wav) {
    auto reply = co_await send(transcribe_cloud_request(api_base_url(), wav));
    if (!reply) co_return std::unexpected(reply.error());
    co_return read_transcription_reply(*reply);
}

Task<std::expected<std::string, std::string>> transcribe_raw(Wav wav) {
    auto reply = co_await send(transcribe_raw_request(api_base_url(), wav));
    if (!reply) co_return std::unexpected(reply.error());
    co_return read_raw_transcription_reply(*reply);
}

Task<std::expected<std::string, std::string>> cleanup_text(const std::string& text) {
    auto reply = co_await send(cleanup_request(api_base_url(), text));
    if (!reply) co_return std::unexpected(reply.error());
    co_return read_language_model_reply(*reply, "LLM cleanup failed");
}

Task<std::expected<std::string, std::string>> translate_text(const std::string& text) {
    auto reply = co_await send(translate_request(api_base_url(), text));
    if (!reply) co_return std::unexpected(reply.error());
    co_return read_language_model_reply(*reply, "Translation failed");
}

Task<std::expected<std::string, std::string>> rewrite_text(const std::string& text, const std::string& style) {
    auto reply = co_await send(rewrite_request(api_base_url(), text, style));
    if (!reply) co_return std::unexpected(reply.error());
    co_return read_language_model_reply(*reply, "Rewrite failed");
}

Task<std::expected<std::string, std::string>> translate_and_rewrite(const std::string& text,
                                                              const std::string& rewrite_style) {
    auto reply = co_await send(translate_and_rewrite_request(api_base_url(), text, rewrite_style));
    if (!reply) co_return std::unexpected(reply.error());
    co_return read_language_model_reply(*reply, "Translate+Rewrite failed");
}

Task<std::expected<std::string, std::string>> transform_text(const std::string& text, const std::string& instruction) {
    auto reply = co_await send(transform_request(api_base_url(), text, instruction));
    if (!reply) co_return std::unexpected(reply.error());
    co_return read_transform_reply(*reply);
}

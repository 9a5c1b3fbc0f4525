#include "speech/cloud_client.h"

#include <cstdlib>
#include <memory>

#include "core/log.h"
#include "speech/cloud_requests.h"
#include "speech/http_client.h"
#include "speech/reply_limits.h"

namespace {

// Built by the first request and shared by all that follow.
OnceSlot<std::shared_ptr<HttpClient>> HTTP_CLIENT;

CloudError from_http(HttpError error) {
    switch (error.kind) {
        case HttpFailure::too_large: return {CloudFailure::too_large, std::move(error.text)};
        case HttpFailure::transport:
        case HttpFailure::unbuildable: break;
    }
    return {CloudFailure::unreachable, std::move(error.text)};
}

// Attaches the token as it is now to the built request, and sends it.
Task<std::expected<HttpResponse, CloudError>> send(HttpRequest built) {
    HttpClient& client = http_client();
    auto request = with_authorization(std::move(built), get_auth_token());
    if (!request) co_return std::unexpected(CloudError{CloudFailure::sign_in, request.error()});
    auto reply = co_await client.send(std::move(*request));
    if (!reply) co_return std::unexpected(from_http(std::move(reply.error())));
    co_return std::move(*reply);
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

Task<std::expected<TranscriptionResponse, CloudError>> transcribe_cloud(Wav wav) {
    auto reply = co_await send(transcribe_cloud_request(api_base_url(), wav));
    if (!reply) co_return std::unexpected(reply.error());
    co_return read_transcription_reply(*reply, transcription_text_limit(wav_seconds(wav)));
}

Task<std::expected<std::string, CloudError>> transcribe_raw(Wav wav) {
    auto reply = co_await send(transcribe_raw_request(api_base_url(), wav));
    if (!reply) co_return std::unexpected(reply.error());
    co_return read_raw_transcription_reply(*reply, transcription_text_limit(wav_seconds(wav)));
}

Task<std::expected<std::string, CloudError>> cleanup_text(const std::string& text) {
    auto reply = co_await send(cleanup_request(api_base_url(), text));
    if (!reply) co_return std::unexpected(reply.error());
    co_return read_language_model_reply(*reply, "LLM cleanup failed", transformed_text_limit(text));
}

Task<std::expected<std::string, CloudError>> translate_text(const std::string& text) {
    auto reply = co_await send(translate_request(api_base_url(), text));
    if (!reply) co_return std::unexpected(reply.error());
    co_return read_language_model_reply(*reply, "Translation failed", transformed_text_limit(text));
}

Task<std::expected<std::string, CloudError>> rewrite_text(const std::string& text, const std::string& style) {
    auto reply = co_await send(rewrite_request(api_base_url(), text, style));
    if (!reply) co_return std::unexpected(reply.error());
    co_return read_language_model_reply(*reply, "Rewrite failed", transformed_text_limit(text));
}

Task<std::expected<std::string, CloudError>> translate_and_rewrite(const std::string& text,
                                                                  const std::string& rewrite_style) {
    auto reply = co_await send(translate_and_rewrite_request(api_base_url(), text, rewrite_style));
    if (!reply) co_return std::unexpected(reply.error());
    co_return read_language_model_reply(*reply, "Translate+Rewrite failed", transformed_text_limit(text));
}

Task<std::expected<std::string, CloudError>> transform_text(const std::string& text, const std::string& instruction) {
    auto reply = co_await send(transform_request(api_base_url(), text, instruction));
    if (!reply) co_return std::unexpected(reply.error());
    co_return read_transform_reply(*reply, transformed_text_limit(text));
}

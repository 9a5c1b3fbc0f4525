#pragma once
// The exact request of each cloud operation, as data.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "speech/http_request.h"

// The part's content type becomes "audio/wav".
MultipartPart with_wav_mime(MultipartPart part);

// Adds "Authorization: Bearer {token}" when a token is stored. A token that
// cannot be a header value is an error and the request must not go out.
std::expected<HttpRequest, std::string> with_authorization(HttpRequest request,
                                                           const std::optional<std::string>& token);

// The length of a WAV recording (16 kHz, 16-bit mono, 44-byte header) in seconds.
double wav_seconds(std::span<const std::uint8_t> wav);

// Each request bounds its reply body by the most text its reply may hold
// (speech/reply_limits.h): uploads by the recording's length, text steps by
// the text sent.
HttpRequest transcribe_cloud_request(std::string_view base_url, std::span<const std::uint8_t> wav);
HttpRequest transcribe_raw_request(std::string_view base_url, std::span<const std::uint8_t> wav);
HttpRequest cleanup_request(std::string_view base_url, const std::string& text);
HttpRequest translate_request(std::string_view base_url, const std::string& text);
HttpRequest rewrite_request(std::string_view base_url, const std::string& text, const std::string& style);
HttpRequest translate_and_rewrite_request(std::string_view base_url, const std::string& text,
                                          const std::string& rewrite_style);
HttpRequest transform_request(std::string_view base_url, const std::string& text, const std::string& instruction);

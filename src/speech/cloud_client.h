#pragma once
// The core's client of the cloud service: two uploads of a WAV recording and
// five text operations, all through the one shared HttpClient.
//
// Each operation is a task that awaits its reply without holding a thread;
// operations may be in flight at the same time. None retries. Errors are
// typed (speech/cloud_error.h) and carry the text to print or hand on.
//
// The service's base URL is the build-time API_BASE_URL; the environment
// variable QUENDRAVA_API_BASE_URL, read once on first use, replaces it (tests
// point the program at a stand-in on loopback this way).
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/locked.h"
#include "core/runtime.h"
#include "speech/cloud_error.h"
#include "speech/cloud_replies.h"

class HttpClient;

// The signed-in user's token as the page gave it; absent while signed out.
inline Locked<std::optional<std::string>> AUTH_TOKEN;

// Back to the start; for the tests' reset of the process state.
inline void reset_cloud_client_state() { AUTH_TOKEN.set(std::nullopt); }

// The shared client, created on the first call. A client that cannot be built
// stops the process with "Failed to create HTTP client" and the cause.
HttpClient& http_client();

// A copy of AUTH_TOKEN; read anew for every request.
std::optional<std::string> get_auth_token();

// The base URL in use: QUENDRAVA_API_BASE_URL when set, else API_BASE_URL.
const std::string& api_base_url();

using Wav = std::span<const std::uint8_t>;

// POST /transcribe (30 s): the whole reply record.
Task<std::expected<TranscriptionResponse, CloudError>> transcribe_cloud(Wav wav);
// POST /transcribe/raw (30 s): the recognised text, "" when the reply has none.
Task<std::expected<std::string, CloudError>> transcribe_raw(Wav wav);
// POST /cleanup (5 s).
Task<std::expected<std::string, CloudError>> cleanup_text(const std::string& text);
// POST /translate to English (10 s).
Task<std::expected<std::string, CloudError>> translate_text(const std::string& text);
// POST /rewrite (10 s).
Task<std::expected<std::string, CloudError>> rewrite_text(const std::string& text, const std::string& style);
// POST /translate to English with a rewrite style (12 s).
Task<std::expected<std::string, CloudError>> translate_and_rewrite(const std::string& text,
                                                                  const std::string& rewrite_style);
// POST /transform (the client's 8 s): the selected text changed by a spoken instruction.
Task<std::expected<std::string, CloudError>> transform_text(const std::string& text, const std::string& instruction);

#pragma once
// The reply records of the cloud service, read strictly: a listed key given
// twice, a required key missing or a value of another type makes the reply
// undecodable; keys a record does not list are ignored.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "speech/cloud_error.h"
#include "speech/http_request.h"

// Success reply of /transcribe.
struct TranscriptionResponse {
    std::string text;
    std::optional<std::string> raw_text;
    std::optional<std::uint64_t> processing_time_ms;
    // "press_tab" and "press_enter" mean key presses; other entries mean nothing.
    std::vector<std::string> commands;
};

// Success reply of /cleanup, /translate, /rewrite and /transform.
struct TransformResponse {
    std::string text;
    std::optional<std::uint64_t> processing_time_ms;
};

// Error body of /transcribe, /transcribe/raw and /transform.
struct TranscriptionError {
    std::string error;
};

// Each returns the decoded record or the decoding error text.
std::expected<TranscriptionResponse, std::string> parse_transcription_response(std::string_view body);
std::expected<TransformResponse, std::string> parse_transform_response(std::string_view body);
std::expected<TranscriptionError, std::string> parse_transcription_error(std::string_view body);

// The body of /transcribe/raw read as any JSON value: its "text" when that is
// a string, else "". Only a body that is not JSON at all is an error.
std::expected<std::string, std::string> parse_raw_transcription_text(std::string_view body);

// A whole reply (status and body) read as each operation reads it: statuses
// 200..299 decode the success record, any other status becomes the error.
// Every error of a reply names its status: the service's own message from
// an error record, else what the body said, shortened. A text of more than
// `text_limit` characters is refused whole.
std::expected<TranscriptionResponse, CloudError> read_transcription_reply(const HttpResponse& reply,
                                                                          std::size_t text_limit);
std::expected<std::string, CloudError> read_raw_transcription_reply(const HttpResponse& reply, std::size_t text_limit);
// The language-model steps: a failed status gives `failure_text`, the body unread.
std::expected<std::string, CloudError> read_language_model_reply(const HttpResponse& reply,
                                                                 std::string_view failure_text, std::size_t text_limit);
// /transform: a failed status gives the service's own error text.
std::expected<std::string, CloudError> read_transform_reply(const HttpResponse& reply, std::size_t text_limit);

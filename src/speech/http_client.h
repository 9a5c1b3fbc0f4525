#pragma once
// The one HTTP client of the cloud calls, on libcurl. Its requests run on the
// process's transfer loop (core/http_transfer.h), whose connection cache keeps
// at most MAX_IDLE_CONNECTIONS idle connections, so consecutive requests reuse
// them; a request is awaited, never waited for.
#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "core/runtime.h"
#include "speech/http_request.h"

inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT{3000};
inline constexpr std::chrono::milliseconds DEFAULT_REQUEST_TIMEOUT{8000};

enum class HttpFailure {
    transport,    // no reply: connection, TLS, time-out
    unbuildable,  // the request could not be set up; nothing was sent
    too_large,    // the reply body ran past the request's max_body_bytes
};

struct HttpError {
    HttpFailure kind = HttpFailure::transport;
    std::string text;
};

class HttpClient {
public:
    static std::expected<std::shared_ptr<HttpClient>, std::string> create();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends `request` and awaits the reply. Transport failures, time-outs,
    // requests that cannot be built and bodies past the request's bound are
    // errors; every status is a reply.
    Task<std::expected<HttpResponse, HttpError>> send(HttpRequest request);

private:
    HttpClient() = default;
};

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

class HttpClient {
public:
    static std::expected<std::shared_ptr<HttpClient>, std::string> create();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends `request` and awaits the reply. Transport failures, time-outs and
    // requests that cannot be built are errors; every status is a reply.
    Task<std::expected<HttpResponse, std::string>> send(HttpRequest request);

private:
    HttpClient() = default;
};

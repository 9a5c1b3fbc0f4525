#pragma once
// The one HTTP client of the cloud calls, on libcurl. Requests from any thread
// share a small pool of easy handles; each keeps its one connection open
// after a request, so at most MAX_IDLE_CONNECTIONS stay idle and consecutive
// requests reuse them.
#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "speech/http_request.h"

inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT{3000};
inline constexpr std::chrono::milliseconds DEFAULT_REQUEST_TIMEOUT{8000};
inline constexpr std::size_t MAX_IDLE_CONNECTIONS = 2;

class HttpClient {
public:
    static std::expected<std::shared_ptr<HttpClient>, std::string> create();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends `request` and waits for the reply. Transport failures, time-outs
    // and requests that cannot be built are errors; every status is a reply.
    std::expected<HttpResponse, std::string> send(const HttpRequest& request);

private:
    HttpClient() = default;
    void* take_handle();
    void return_handle(void* handle);

    std::mutex idle_lock_;
    std::vector<void*> idle_handles_;  // CURL*, kept opaque to keep curl out of the header
};

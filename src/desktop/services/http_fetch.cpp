#include "desktop/services/http_fetch.h"

#include <curl/curl.h>
#include <fmt/core.h>
#include <memory>

#include "core/http_transfer.h"

namespace {

struct Body {
    std::string data;
    std::size_t max_bytes;
    bool too_large = false;
    bool out_of_memory = false;
};

// No exception may unwind through libcurl's frames: running out of memory
// ends the transfer with its own error.
std::size_t append_body(char* chunk, std::size_t size, std::size_t count, void* user) noexcept {
    auto* body = static_cast<Body*>(user);
    std::size_t length = size * count;
    if (body->data.size() + length > body->max_bytes) {
        body->too_large = true;
        return 0;  // curl then ends the transfer with a write error
    }
    try {
        body->data.append(chunk, length);
    } catch (...) {
        body->out_of_memory = true;
        return 0;
    }
    return length;
}

}  // namespace

Task<std::expected<std::string, std::string>> http_get(std::string url, std::chrono::seconds timeout,
                                                       std::size_t max_bytes) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) co_return std::unexpected(std::string("cannot start an HTTP request"));
    Body body{{}, max_bytes};
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "Quendrava-updater");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_text);

    // On the process's one transfer loop, with this request's own limits.
    CURLcode result = co_await perform_transfer(curl.get());
    if (body.out_of_memory) co_return std::unexpected(fmt::format("{}: out of memory for the body", url));
    if (body.too_large)
        co_return std::unexpected(fmt::format("{}: larger than {} bytes", url, max_bytes));
    if (result != CURLE_OK)
        co_return std::unexpected(fmt::format("{}: {}", url, error_text[0] ? error_text : curl_easy_strerror(result)));
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) co_return std::unexpected(fmt::format("{}: HTTP status {}", url, status));
    co_return std::move(body.data);
}

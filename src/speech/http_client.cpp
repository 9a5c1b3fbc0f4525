#include "speech/http_client.h"

#include <curl/curl.h>
#include <fmt/core.h>

#include <memory>

#include "core/http_transfer.h"

namespace {

struct Transfer {
    CURL* handle = nullptr;
    ErrorBody error_body = ErrorBody::read;
    std::size_t max_body_bytes = 0;
    long status = 0;
    bool stopped_at_error_status = false;
    bool too_large = false;
    bool out_of_memory = false;
    std::string body;
};

// Called per header line; the empty line ends a header block. 1xx blocks
// (100 Continue) are followed by the real one, so only a final status counts.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);
    if (line != "\r\n" && line != "\n") return length;
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return length;
    transfer.status = status;
    if (!is_success_status(status) && transfer.error_body == ErrorBody::skip) {
        // Ends the transfer here, before any of the body is waited for.
        transfer.stopped_at_error_status = true;
        return 0;
    }
    return length;
}

// An allocation failure must not unwind through libcurl's frames: it ends
// the transfer with a write error instead, as a body past its bound does
// before any of the excess is kept.
size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    if (size * count > transfer.max_body_bytes - transfer.body.size()) {
        transfer.too_large = true;
        return 0;
    }
    try {
        transfer.body.append(data, size * count);
    } catch (...) {
        transfer.out_of_memory = true;
        return 0;
    }
    return size * count;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool add(const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next == nullptr) return false;
        list = next;
        return true;
    }
};

struct Mime {
    curl_mime* mime = nullptr;
    ~Mime() { curl_mime_free(mime); }
};

std::unexpected<HttpError> transport_error(const std::string& url, CURLcode code, const char* detail) {
    const std::string reason = detail[0] != '\0' ? detail : curl_easy_strerror(code);
    return std::unexpected(HttpError{HttpFailure::transport,
                                     fmt::format("error sending request for url ({}): {}", url, reason)});
}

std::unexpected<HttpError> build_error(const std::string& url, const std::string& reason) {
    return std::unexpected(HttpError{HttpFailure::unbuildable, fmt::format("builder error for url ({}): {}", url, reason)});
}

bool attach_multipart(CURL* handle, const MultipartBody& body, Mime& mime) {
    mime.mime = curl_mime_init(handle);
    if (mime.mime == nullptr) return false;
    for (const MultipartPart& part : body.parts) {
        curl_mimepart* added = curl_mime_addpart(mime.mime);
        if (added == nullptr || curl_mime_name(added, part.name.c_str()) != CURLE_OK ||
            curl_mime_filename(added, part.file_name.c_str()) != CURLE_OK ||
            curl_mime_type(added, part.content_type.c_str()) != CURLE_OK ||
            curl_mime_data(added, reinterpret_cast<const char*>(part.bytes.data()), part.bytes.size()) != CURLE_OK) {
            return false;
        }
    }
    return curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.mime) == CURLE_OK;
}

}  // namespace

std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create() {
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(global)));
    return std::shared_ptr<HttpClient>(new HttpClient());
}

Task<std::expected<HttpResponse, HttpError>> HttpClient::send(HttpRequest request) {
    // The request, the handle and every buffer its options point to live in
    // this frame until the transfer has ended.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) co_return build_error(request.url, "libcurl could not create a handle");
    CURL* handle = easy.get();

    Transfer transfer;
    transfer.handle = handle;
    transfer.error_body = request.error_body;
    transfer.max_body_bytes = request.max_body_bytes;
    char error_detail[CURL_ERROR_SIZE] = {};
    HeaderList headers;
    Mime mime;
    bool built = true;
    // curl adds "Expect: 100-continue" to larger uploads; the round trip it
    // costs buys nothing against a service that always reads the body.
    built = built && headers.add("Expect:");
    for (const auto& [name, value] : request.headers) built = built && headers.add(name + ": " + value);

    if (const auto* json = std::get_if<JsonBody>(&request.body)) {
        built = built && headers.add("Content-Type: application/json");
        built = built && curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                                          static_cast<curl_off_t>(json->text.size())) == CURLE_OK;
        built = built && curl_easy_setopt(handle, CURLOPT_POSTFIELDS, json->text.c_str()) == CURLE_OK;
    } else {
        built = built && attach_multipart(handle, std::get<MultipartBody>(request.body), mime);
    }

    const auto timeout = request.timeout.value_or(DEFAULT_REQUEST_TIMEOUT);
    built = built && curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
    built = built && curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list) == CURLE_OK;
    built = built && curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(CONNECT_TIMEOUT.count())) == CURLE_OK;
    built = built && curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count())) == CURLE_OK;
    // Signals cannot be used for time-outs in a threaded program.
    built = built && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    built = built && curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_detail) == CURLE_OK;
    built = built && curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK;
    built = built && curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
    built = built && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK;
    built = built && curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    if (!built) co_return build_error(request.url, "the request could not be set up");

    const CURLcode code = co_await perform_transfer(handle);

    if (transfer.too_large) {
        co_return std::unexpected(HttpError{HttpFailure::too_large,
                                            fmt::format("reply too large: over {} bytes (HTTP {})",
                                                        request.max_body_bytes, transfer.status)});
    }
    if (transfer.out_of_memory) co_return transport_error(request.url, code, "out of memory for the reply");
    if (code == CURLE_WRITE_ERROR && transfer.stopped_at_error_status) co_return HttpResponse{transfer.status, ""};
    if (code != CURLE_OK) co_return transport_error(request.url, code, error_detail);
    co_return HttpResponse{transfer.status, std::move(transfer.body)};
}

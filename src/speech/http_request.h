#pragma once
// A request as plain data, built without touching the network so that what
// goes out can be checked on its own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct MultipartPart {
    std::string name;
    std::string file_name;
    std::string content_type;
    std::vector<std::uint8_t> bytes;
};

struct JsonBody {
    std::string text;  // sent as application/json
};

struct MultipartBody {
    std::vector<MultipartPart> parts;  // sent as multipart/form-data
};

// Whether a reply outside 200..299 has its body read (some callers only need
// the status and give a fixed error text).
enum class ErrorBody { read, skip };

struct HttpRequest {
    std::string url;  // always POSTed
    std::variant<JsonBody, MultipartBody> body;
    std::optional<std::chrono::milliseconds> timeout{};  // absent: the client's default
    std::vector<std::pair<std::string, std::string>> headers{};
    ErrorBody error_body = ErrorBody::read;
    // A reply body past this many bytes ends the transfer: nothing the
    // service may send is worth holding more.
    std::size_t max_body_bytes = 4 * 1024 * 1024;
};

struct HttpResponse {
    long status = 0;
    std::string body;  // empty when the status is outside 200..299 and ErrorBody::skip
};

inline bool is_success_status(long status) { return status >= 200 && status <= 299; }

#include "speech/model_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/events.h"
#include "core/http_transfer.h"
#include "core/log.h"
#include "core/runtime.h"
#include "shell/atomic_file.h"
#include "speech/local_stt.h"
#include "speech/local_stt_language.h"

namespace {
constexpr long MAX_REDIRECTS = 10;  // the repository answers with a redirect to its file store
constexpr std::size_t BYTES_PER_MEBIBYTE = 1048576;
// What is gathered in memory before it goes to the file.
constexpr std::size_t WRITE_CHUNK = BYTES_PER_MEBIBYTE;

std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// The body of one download as it streams into a temporary file beside the
// target. Only the transfer thread touches it while the transfer runs.
struct ModelFile {
    CURL* handle = nullptr;
    int fd = -1;
    std::string temp_path;
    std::string chunk;
    std::uint64_t length = 0;
    bool started = false;
    long refused_status = 0;
    std::string error;  // a failure of the file or of memory; ends the transfer

    ~ModelFile() {
        if (fd >= 0) ::close(fd);
        if (!temp_path.empty()) ::unlink(temp_path.c_str());
    }

    bool flush() {
        if (!write_all(fd, chunk)) {
            error = os_error("cannot write " + temp_path);
            return false;
        }
        chunk.clear();
        return true;
    }

    // At the first bytes of the final reply: refuse an error status, and
    // reserve room on disk and a write buffer for what the reply announces.
    bool start() {
        started = true;
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) {
            refused_status = status;
            return false;
        }
        curl_off_t announced = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0) {
            if (int failed = ::posix_fallocate(fd, 0, announced); failed != 0 && failed != EOPNOTSUPP) {
                errno = failed;
                error = os_error("cannot reserve " + std::to_string(announced) + " bytes for " + temp_path);
                return false;
            }
        }
        chunk.reserve(WRITE_CHUNK);
        return true;
    }

    bool take(std::string_view bytes) {
        if (!started && !start()) return false;
        chunk.append(bytes);
        length += bytes.size();
        return chunk.size() < WRITE_CHUNK || flush();
    }
};

// No exception may unwind through libcurl's frames: an allocation failure
// ends the transfer and becomes the download's error.
std::size_t on_model_bytes(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& file = *static_cast<ModelFile*>(user);
    try {
        if (!file.take(std::string_view(data, size * count))) return 0;
    } catch (const std::bad_alloc&) {
        file.error = "out of memory while downloading the model";
        return 0;
    } catch (...) {
        file.error = "the model download failed";
        return 0;
    }
    return size * count;
}

std::expected<void, std::string> create_temporary(ModelFile& file, const std::filesystem::path& target) {
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return std::unexpected(os_error("cannot create a temporary file in " + target.parent_path().string()));
    file.fd = fd;
    file.temp_path = temp;
    return {};
}

// Makes the finished temporary file the target: flushed to disk first, so a
// crash never leaves a short file under the target's name.
std::expected<void, std::string> complete(ModelFile& file, const std::filesystem::path& target) {
    if (!file.flush()) return std::unexpected(file.error);
    if (::ftruncate(file.fd, static_cast<off_t>(file.length)) != 0) return std::unexpected(os_error("cannot size " + file.temp_path));
    if (::fchmod(file.fd, 0644) != 0) return std::unexpected(os_error("cannot set the mode of " + file.temp_path));
    if (::fsync(file.fd) != 0) return std::unexpected(os_error("cannot flush " + file.temp_path));
    int fd = std::exchange(file.fd, -1);
    if (::close(fd) != 0) return std::unexpected(os_error("cannot close " + file.temp_path));
    if (::rename(file.temp_path.c_str(), target.c_str()) != 0) return std::unexpected(os_error("cannot replace " + target.string()));
    file.temp_path.clear();
    return {};
}

// GETs `url` into `target` through a temporary file; the whole body is never
// held in memory. Answers the number of bytes written.
Task<std::expected<std::uint64_t, std::string>> fetch_to_file(const std::string& url, const std::filesystem::path& target,
                                                              StallLimit stall) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) co_return std::unexpected(std::string("cannot create an HTTP client"));
    ModelFile file;
    file.handle = curl.get();
    if (auto created = co_await on_blocking_pool([&] { return create_temporary(file, target); }); !created)
        co_return std::unexpected(created.error());

    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, stall.bytes_per_second);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, static_cast<long>(stall.window.count()));
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_model_bytes);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &file);

    const CURLcode code = co_await perform_transfer(curl.get());
    if (!file.error.empty()) co_return std::unexpected(file.error);
    long status = file.refused_status;
    if (status == 0) curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK && file.refused_status == 0) {
        const std::string detail = error[0] ? error : curl_easy_strerror(code);
        co_return std::unexpected(fmt::format("error sending request for url ({}): {}", url, detail));
    }
    if (status < 200 || status > 299)
        co_return std::unexpected(fmt::format("Model download failed: HTTP status {} for url ({})", status, url));
    if (auto done = co_await on_blocking_pool([&] { return complete(file, target); }); !done)
        co_return std::unexpected(done.error());
    co_return file.length;
}
}  // namespace

std::string model_repository_url() {
    if (const char* override_url = std::getenv("QUENDRAVA_MODEL_REPOSITORY_URL"); override_url && *override_url)
        return override_url;
    return MODEL_REPOSITORY_URL;
}

std::string model_file_for_language(std::string_view language) {
    return language == "en" ? "ggml-base.en.bin" : "ggml-small.bin";
}

Task<std::expected<void, std::string>> download_whisper_model(AppHandle handle, StallLimit stall) {
    emit_model_download_progress(handle, 0);
    const std::string file = model_file_for_language(system_language());
    const std::string url = model_repository_url() + "/resolve/main/" + file;
    const std::filesystem::path target = models_dir() / file;

    std::error_code ignored;
    if (std::filesystem::exists(target, ignored)) {
        log_line("[LocalSTT] Model already exists at {}", target.string());
    } else {
        log_line("[LocalSTT] Downloading model from {} to {}", url, target.string());
        auto written = co_await fetch_to_file(url, target, stall);
        if (!written) co_return std::unexpected(written.error());
        log_line("[LocalSTT] Model downloaded: {} ({} MB)", target.string(), *written / BYTES_PER_MEBIBYTE);
    }

    if (auto loaded = co_await on_blocking_pool([] { return load_model(); }); !loaded)
        co_return std::unexpected(loaded.error());
    emit_model_download_progress(handle, 100);
    co_return std::expected<void, std::string>{};
}

Task<std::expected<Json, std::string>> download_whisper_model_command(AppHandle handle) {
    auto done = co_await download_whisper_model(std::move(handle));
    if (!done) co_return std::unexpected(done.error());
    co_return Json(nullptr);
}

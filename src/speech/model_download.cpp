#include "speech/model_download.h"

#include <curl/curl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/events.h"
#include "core/log.h"
#include "core/runtime.h"
#include "shell/atomic_file.h"
#include "speech/local_stt.h"
#include "speech/local_stt_language.h"

namespace {
constexpr long MAX_REDIRECTS = 10;  // the repository answers with a redirect to its file store
constexpr std::size_t BYTES_PER_MEBIBYTE = 1048576;

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// The whole body of a GET of `url`, from a client made for this one request.
std::expected<std::string, std::string> fetch(const std::string& url, StallLimit stall) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::unexpected(std::string("cannot create an HTTP client"));
    std::string body;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, stall.bytes_per_second);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, static_cast<long>(stall.window.count()));
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);

    const CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK) {
        const std::string detail = error[0] ? error : curl_easy_strerror(code);
        return std::unexpected(fmt::format("error sending request for url ({}): {}", url, detail));
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return std::unexpected(fmt::format("Model download failed: HTTP status {} for url ({})", status, url));
    return body;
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

std::expected<void, std::string> download_whisper_model(const AppHandle& handle, StallLimit stall) {
    emit_model_download_progress(handle, 0);
    const std::string file = model_file_for_language(system_language());
    const std::string url = model_repository_url() + "/resolve/main/" + file;
    const std::filesystem::path target = models_dir() / file;

    std::error_code ignored;
    if (std::filesystem::exists(target, ignored)) {
        log_line("[LocalSTT] Model already exists at {}", target.string());
    } else {
        log_line("[LocalSTT] Downloading model from {} to {}", url, target.string());
        auto body = fetch(url, stall);
        if (!body) return std::unexpected(body.error());
        auto written = run_blocking([&] { return write_file_atomically(target, *body); }).get();
        if (!written) return std::unexpected(written.error());
        log_line("[LocalSTT] Model downloaded: {} ({} MB)", target.string(), body->size() / BYTES_PER_MEBIBYTE);
    }

    if (auto loaded = load_model(); !loaded) return std::unexpected(loaded.error());
    emit_model_download_progress(handle, 100);
    return {};
}

std::expected<Json, std::string> download_whisper_model_command(const AppHandle& handle) {
    auto done = download_whisper_model(handle);
    if (!done) return std::unexpected(done.error());
    return Json(nullptr);
}

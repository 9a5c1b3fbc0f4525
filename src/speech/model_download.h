#pragma once
// The page command download_whisper_model: fetches one model file from the
// model repository into the models folder, then loads the model. It sends the
// progress events 0 at the start and 100 on success only.
//
// The repository is the build-time MODEL_REPOSITORY_URL; the environment
// variable QUENDRAVA_MODEL_REPOSITORY_URL, read at each download, replaces it
// (tests point at a repository on loopback this way).
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/app_handle.h"
#include "core/runtime.h"

// A transfer that delivers less than `bytes_per_second` for `window` ends
// with an error. There is no total time-out: a slow line may take as long as
// it needs.
struct StallLimit {
    long bytes_per_second = 1024;
    std::chrono::seconds window{60};
};

std::string model_repository_url();

// "ggml-base.en.bin" for "en", else "ggml-small.bin".
std::string model_file_for_language(std::string_view language);

// A task on the shared transfer loop. The body streams into a temporary file
// beside the target (space for it reserved when the reply announces its
// length) and is renamed when complete, so a failed transfer or write leaves
// nothing that counts as present; a reply outside 200..299 is an error and is
// never kept.
Task<std::expected<void, std::string>> download_whisper_model(AppHandle handle, StallLimit stall = {});

// The page command body: null on success.
Task<std::expected<Json, std::string>> download_whisper_model_command(AppHandle handle);

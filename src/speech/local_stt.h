#pragma once
// On-device recognition with whisper.cpp: which model file to use, loading it
// into LOCAL_STT, and turning 16 kHz mono samples into text. All log lines
// carry the "[LocalSTT]" tag.
#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/locked.h"
#include "speech/local_stt_stop.h"

struct whisper_context;

// One loaded whisper.cpp model. LOCAL_STT holds it through a shared handle, so
// a model replaced by a later load_model lives until the last recognition
// using it ends.
class LocalModel {
public:
    explicit LocalModel(whisper_context* context) : context_(context) {}
    ~LocalModel();
    LocalModel(const LocalModel&) = delete;
    LocalModel& operator=(const LocalModel&) = delete;

    whisper_context* context() const { return context_; }

private:
    whisper_context* context_;
};

inline Locked<std::shared_ptr<LocalModel>> LOCAL_STT;  // null = absent
inline Locked<std::optional<std::string>> VOCABULARY;  // the terms of set_vocabulary; absent until set
// The last load_model found a model file and refused it; cleared by a load
// that succeeds.
inline std::atomic<bool> MODEL_REFUSED{false};

// Back to the start; for the tests' reset of the process state.
inline void reset_local_stt_state() {
    LOCAL_STT.set(nullptr);
    VOCABULARY.set(std::nullopt);
    MODEL_REFUSED.store(false);
    reset_recognition_stop();
}

inline constexpr std::string_view BASE_PROMPT =
    "Professional email correspondence, business communication, technical discussion.";

// The "models" folder inside the application-data folder, created on every
// call (a failure only shows later as missing files).
std::filesystem::path models_dir();

// The model file for the system language and the files present; it need not
// exist. Prints one line naming the choice.
std::filesystem::path choose_model_path();

bool is_model_available();

// Loads the chosen file into LOCAL_STT, replacing any model there. A file
// that fails the structural check never reaches whisper.cpp. Fixes the heap's
// thresholds first (core/heap_return.h) so recognition buffers go back.
std::expected<void, std::string> load_model();

bool is_model_loaded();

// Why a recognition gave no text; the caller decides by the kind.
enum class LocalSttFailure {
    no_state,  // whisper.cpp could not make a recognition state (memory, mostly): this recognition only
    quitting,  // refused or stopped because the program is quitting
    failed,    // everything else: no model, no samples, whisper.cpp's errors, the time limit
};

struct LocalSttError {
    LocalSttFailure kind = LocalSttFailure::failed;
    std::string text;
};

// Blocks for the whole recognition: run it on the blocking pool. With
// `translate` set, whisper.cpp detects the language and no prompt is given;
// otherwise the language is English and the prompt is the base prompt plus
// the vocabulary. Each recognition makes its own whisper.cpp state and frees
// it at the end, then gives the freed heap back, so nothing of it stays
// resident between dictations. A recognition state that cannot be created
// fails this recognition only: the model stays loaded and the next one tries
// again. A recognition that runs past recognition_time_limit fails and the
// model stays loaded; none starts or goes on once quitting began.
std::expected<std::string, LocalSttError> transcribe_local(std::span<const float> samples, bool translate);

// For quitting: stops every running recognition, waits for it and frees the
// model, so that no ggml worker still computes when the process exits.
void unload_model_for_exit();

// Stores the vocabulary prompt as given. NUL characters cannot reach
// whisper.cpp (its prompt is a C string): they are left out when the prompt
// is built, so the terms around them still count.
void set_vocabulary(std::string_view terms);

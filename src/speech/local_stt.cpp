#include "speech/local_stt.h"

#include <whisper.h>

#include <chrono>
#include <exception>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/heap_return.h"
#include "core/log.h"
#include "core/log_value.h"
#include "core/text_prefix.h"
#include "shell/app_data.h"
#include "shell/regular_file.h"
#include "shell/settings_store.h"
#include "speech/local_stt_language.h"
#include "speech/local_stt_text.h"
#include "speech/local_stt_threads.h"
#include "speech/model_file_check.h"

namespace {
constexpr int BEAM_SIZE = 5;
constexpr std::size_t DTW_MEMORY_BYTES = 128u * 1024 * 1024;
constexpr std::size_t LOG_PREVIEW_BYTES = 80;
constexpr double SAMPLES_PER_SECOND = 16000.0;
constexpr std::string_view NO_CONTEXT = "Failed to create a new whisper context.";

void silence_whisper() {
    static std::once_flag once;
    std::call_once(once, [] { whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr); });
}

long long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

whisper_context_params context_params() {
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = true;
    params.flash_attn = false;
    params.gpu_device = 0;
    params.dtw_token_timestamps = false;
    params.dtw_aheads_preset = WHISPER_AHEADS_NONE;
    params.dtw_n_top = -1;
    params.dtw_aheads = {0, nullptr};
    params.dtw_mem_size = DTW_MEMORY_BYTES;
    return params;
}

// The language the user chose for dictation; English when none was chosen
// ("Auto-detect") or whisper does not know the code.
std::string dictation_language() {
    std::string chosen = current_settings().language;
    if (chosen.empty()) return "en";
    if (whisper_lang_id(chosen.c_str()) < 0) {
        log_line("[LocalSTT] Unknown dictation language {} — recognising English", log_value(chosen));
        return "en";
    }
    return chosen;
}

// `prompt` and `language` must outlive the returned parameters. No language
// lets whisper detect it.
whisper_full_params recognition_params(const char* language, const std::string* prompt) {
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_BEAM_SEARCH);
    params.beam_search.beam_size = BEAM_SIZE;
    params.beam_search.patience = 1.0f;
    params.n_threads = recognition_threads();
    params.no_context = true;
    params.single_segment = false;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.translate = false;
    params.language = language;
    params.initial_prompt = prompt ? prompt->c_str() : nullptr;
    return params;
}

// whisper.cpp is C++ inside: nothing of it may escape these calls.
std::expected<whisper_state*, std::string> create_state(whisper_context* context) {
    try {
        if (whisper_state* state = whisper_init_state(context)) return state;
        return std::unexpected(std::string("no state"));
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

std::expected<std::vector<std::string>, std::string> run_recognition(whisper_context* context, whisper_state* state,
                                                                     std::span<const float> samples,
                                                                     const whisper_full_params& params) {
    try {
        const int code = whisper_full_with_state(context, state, params, samples.data(), static_cast<int>(samples.size()));
        if (code != 0) return std::unexpected(whisper_error_text(code));
        std::vector<std::string> segments;
        const int n = whisper_full_n_segments_from_state(state);
        for (int i = 0; i < n; ++i) segments.emplace_back(whisper_full_get_segment_text_from_state(state, i));
        return segments;
    } catch (const std::exception& error) {
        return std::unexpected(fmt::format("whisper.cpp failed: {}", error.what()));
    }
}

std::unexpected<LocalSttError> failed(LocalSttFailure kind, std::string text) {
    return std::unexpected(LocalSttError{kind, std::move(text)});
}

LocalSttError stopped_early(const RunningRecognition& recognition, std::span<const float> samples, long long ran_ms) {
    if (!recognition.ran_out_of_time()) {
        log_line("[LocalSTT] Recognition stopped after {}ms: the program is quitting", ran_ms);
        return {LocalSttFailure::quitting, "Recognition stopped: the program is quitting"};
    }
    log_line("[LocalSTT] Recognition stopped after {}ms: over its limit of {}ms for {:.1f}s of audio", ran_ms,
             recognition.limit().count(), static_cast<double>(samples.size()) / SAMPLES_PER_SECOND);
    return {LocalSttFailure::failed,
            fmt::format("Recognition took longer than {} s and was stopped", recognition.limit().count() / 1000)};
}

std::expected<std::vector<std::string>, LocalSttError> recognise(const std::shared_ptr<LocalModel>& model,
                                                               std::span<const float> samples,
                                                               whisper_full_params params,
                                                               RunningRecognition& recognition) {
    const auto started = std::chrono::steady_clock::now();
    params.abort_callback = RunningRecognition::should_stop;
    params.abort_callback_user_data = &recognition;

    // Mostly a brief shortage of memory: the model itself is as good as
    // before, so it stays for the next recognition.
    auto state = create_state(model->context());
    if (!state) {
        log_line("[LocalSTT] No recognition state ({}) — this recognition fails, the model stays loaded", state.error());
        return_freed_heap();
        return failed(LocalSttFailure::no_state, std::string(NO_CONTEXT));
    }
    auto segments = run_recognition(model->context(), *state, samples, params);
    whisper_free_state(*state);
    // Its big buffers went back as they were freed; the pages its smaller
    // blocks leave free in this pool thread's arena go back here.
    return_freed_heap();
    if (recognition.stopped()) return std::unexpected(stopped_early(recognition, samples, elapsed_ms(started)));
    if (!segments) return failed(LocalSttFailure::failed, std::move(segments.error()));
    return std::move(*segments);
}

// A file that is there but cannot be used; the slot keeps what it held.
std::unexpected<std::string> refused() {
    MODEL_REFUSED.store(true);
    return std::unexpected(std::string(NO_CONTEXT));
}
}  // namespace

LocalModel::~LocalModel() { whisper_free(context_); }

std::filesystem::path models_dir() {
    const auto folder = app_data_folder() / "models";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::filesystem::path choose_model_path() {
    const auto folder = models_dir();
    const auto small = folder / "ggml-small.bin";
    const auto base_en = folder / "ggml-base.en.bin";
    const auto base = folder / "ggml-base.bin";
    const auto exists = [](const std::filesystem::path& p) {
        std::error_code ignored;
        return std::filesystem::exists(p, ignored);
    };
    const std::string language = system_language();
    if (language == "en") {
        if (exists(small)) {
            log_line("[LocalSTT] Using small model (best accuracy)");
            return small;
        }
        if (exists(base_en)) {
            log_line("[LocalSTT] Using base.en (small model not found — download for better accuracy)");
            return base_en;
        }
        log_line("[LocalSTT] Using base multilingual");
        return base;
    }
    if (exists(small)) {
        log_line("[LocalSTT] Non-English system ({}) — using small (best accuracy)", language);
        return small;
    }
    if (exists(base)) {
        log_line("[LocalSTT] Non-English system ({}) — using base multilingual", language);
        return base;
    }
    log_line("[LocalSTT] Non-English system ({}) — falling back to base.en", language);
    return base_en;
}

bool is_model_available() {
    std::error_code ignored;
    return std::filesystem::exists(choose_model_path(), ignored);
}

std::expected<void, std::string> load_model() {
    const auto path = choose_model_path();
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return std::unexpected("Model not found at " + path.string());

    const auto started = std::chrono::steady_clock::now();
    log_line("[LocalSTT] Loading model: {}", path.string());
    // Before anything opens it for reading: a FIFO there would block that open.
    if (auto regular = check_regular_file(path); !regular) {
        log_line("[LocalSTT] Model file rejected: {}", regular.error().text);
        return refused();
    }
    if (auto sound = check_model_file(path); !sound) {
        log_line("[LocalSTT] Model file rejected: {}", sound.error());
        return refused();
    }
    silence_whisper();
    // Before the first recognition state, so its buffers are never kept.
    keep_heap_returnable();
    whisper_context* context = whisper_init_from_file_with_params_no_state(path.c_str(), context_params());
    if (!context) return refused();

    LOCAL_STT.set(std::make_shared<LocalModel>(context));
    MODEL_REFUSED.store(false);
    log_line("[LocalSTT] Model loaded in {}ms", elapsed_ms(started));
    return {};
}

bool is_model_loaded() {
    return LOCAL_STT.with([](const std::shared_ptr<LocalModel>& model) { return model != nullptr; });
}

std::expected<std::string, LocalSttError> transcribe_local(std::span<const float> samples, bool translate) {
    // Before the model's copy, so that it ends after it: once the last
    // recognition has ended, the model is freed where the exit frees it.
    auto recognition = begin_recognition(recognition_time_limit(samples.size()));
    if (!recognition) return failed(LocalSttFailure::quitting, "Recognition refused: the program is quitting");
    const std::shared_ptr<LocalModel> model = LOCAL_STT.copy();
    if (!model) return failed(LocalSttFailure::failed, "Whisper model not loaded");
    const auto started = std::chrono::steady_clock::now();

    silence_whisper();
    const std::string language = translate ? std::string() : dictation_language();
    std::optional<std::string> prompt;
    if (language == "en") prompt = english_prompt(VOCABULARY.copy());
    if (samples.empty()) return failed(LocalSttFailure::failed, "Input sample buffer was empty.");

    const auto params = recognition_params(language.empty() ? nullptr : language.c_str(), prompt ? &*prompt : nullptr);
    auto segments = recognise(model, samples, params, *recognition);
    if (!segments) return std::unexpected(segments.error());
    std::string text = finish_transcript(*segments);

    if (translate) {
        log_line("[LocalSTT] Multilingual transcribed in {}ms: \"{}\"", elapsed_ms(started),
                 text_prefix(text, LOG_PREVIEW_BYTES));
    } else {
        log_line("[LocalSTT] Transcribed in {}ms: \"{}\"", elapsed_ms(started), text_prefix(text, LOG_PREVIEW_BYTES));
    }
    return text;
}

void unload_model_for_exit() {
    stop_recognitions();
    LOCAL_STT.set(nullptr);
}

void set_vocabulary(std::string_view terms) {
    log_line("[LocalSTT] Vocabulary updated ({} chars)", terms.size());
    VOCABULARY.set(std::string(terms));
}

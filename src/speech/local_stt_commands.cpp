#include "speech/local_stt_commands.h"

#include "core/unicode_text.h"
#include "speech/local_stt.h"
#include "speech/local_stt_text.h"

Json local_stt_status() {
    // In this order: each call makes its own model choice and prints its line.
    const bool available = is_model_available();
    const bool loaded = is_model_loaded();
    const std::string path = to_valid_utf8(choose_model_path().string());
    return Json{{"model_available", available}, {"model_loaded", loaded}, {"model_path", path}};
}

Json set_vocabulary_command(std::string_view terms) {
    set_vocabulary(terms);
    return Json(nullptr);
}

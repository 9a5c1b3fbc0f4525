#pragma once
// A fresh home folder with an English system, no model loaded and no
// vocabulary; the synthetic model files built for these tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fake/system_language_fake.h"
#include "speech/local_stt.h"
#include "../../support/process_state_reset.h"
#include "../../support/temp_home.h"

// hello.bin says "hello world" ("Quendrava world" with the marker in the
// prompt, "hallo welt" after language detection); goodbye.bin says
// "goodbye moon"; music.bin says "[Music]".
inline std::filesystem::path synthetic_model(const std::string& name) {
    return std::filesystem::path(SYNTHETIC_MODELS_DIR) / name;
}

inline const char* const ENGLISH_LISTING = "(\n    \"en-US\",\n)\n";
inline const char* const GERMAN_LISTING = "(\n    \"de-DE\",\n    \"en-US\",\n)\n";

class SpeechTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_fake_preferred_languages(ENGLISH_LISTING);
        reset_process_state();
    }
    void TearDown() override {
        reset_process_state();
        set_fake_preferred_languages(std::nullopt);
    }

    // Places a copy of a synthetic model under `file_name` in the models folder.
    std::filesystem::path install_model(const std::string& model, const std::string& file_name) {
        const auto target = models_dir() / file_name;
        std::filesystem::copy_file(synthetic_model(model), target, std::filesystem::copy_options::overwrite_existing);
        return target;
    }

    TempHome home;
};

// `seconds` of a quiet tone at 16 kHz; the synthetic models do not listen.
std::vector<float> tone(double seconds);

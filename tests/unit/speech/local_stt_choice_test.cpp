// Which model file is chosen, for each system language and set of files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/fake/system_language_fake.h"
#include "speech/local_stt.h"
#include "speech/local_stt_commands.h"
#include "../../support/process_state_reset.h"
#include "../../support/temp_home.h"

namespace {
const char* const ENGLISH = "(\n    \"en-US\",\n)\n";
const char* const GERMAN = "(\n    \"de-DE\",\n    \"en-US\",\n)\n";

class ModelChoice : public ::testing::Test {
protected:
    void TearDown() override {
        set_fake_preferred_languages(std::nullopt);
        reset_process_state();
    }
    void place(const std::string& name) { std::ofstream(models_dir() / name) << "model"; }
    TempHome home;
};

TEST_F(ModelChoice, ByLanguageAndFilesPresent) {
    struct Case {
        const char* listing;
        std::vector<std::string> present;
        const char* chosen;
        const char* line;
    };
    const std::vector<Case> cases = {
        {ENGLISH, {"ggml-small.bin", "ggml-base.en.bin", "ggml-base.bin"}, "ggml-small.bin",
         "[LocalSTT] Using small model (best accuracy)"},
        {ENGLISH, {"ggml-base.en.bin", "ggml-base.bin"}, "ggml-base.en.bin",
         "[LocalSTT] Using base.en (small model not found — download for better accuracy)"},
        {ENGLISH, {"ggml-base.bin"}, "ggml-base.bin", "[LocalSTT] Using base multilingual"},
        {ENGLISH, {}, "ggml-base.bin", "[LocalSTT] Using base multilingual"},
        {nullptr, {"ggml-base.en.bin"}, "ggml-base.en.bin",  // no preference counts as English
         "[LocalSTT] Using base.en (small model not found — download for better accuracy)"},
        {GERMAN, {"ggml-small.bin", "ggml-base.bin"}, "ggml-small.bin",
         "[LocalSTT] Non-English system (de) — using small (best accuracy)"},
        {GERMAN, {"ggml-base.bin", "ggml-base.en.bin"}, "ggml-base.bin",
         "[LocalSTT] Non-English system (de) — using base multilingual"},
        {GERMAN, {"ggml-base.en.bin"}, "ggml-base.en.bin",
         "[LocalSTT] Non-English system (de) — falling back to base.en"},
        {GERMAN, {}, "ggml-base.en.bin", "[LocalSTT] Non-English system (de) — falling back to base.en"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(models_dir());
        for (const auto& name : c.present) place(name);
        set_fake_preferred_languages(c.listing ? std::optional<std::string>(c.listing) : std::nullopt);

        ::testing::internal::CaptureStderr();
        const auto chosen = choose_model_path();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(chosen, models_dir() / c.chosen) << c.line;
        EXPECT_EQ(log, std::string(c.line) + "\n");
    }
}

TEST_F(ModelChoice, ModelsFolderIsCreatedInTheApplicationData) {
    const auto folder = models_dir();
    EXPECT_EQ(folder, home.data_folder() / "models");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(ModelChoice, NoModelFile) {
    struct Case { const char* listing; const char* path; };
    for (const Case& c : std::vector<Case>{{ENGLISH, "ggml-base.bin"}, {GERMAN, "ggml-base.en.bin"}}) {
        set_fake_preferred_languages(c.listing);
        EXPECT_FALSE(is_model_available());
        auto loaded = load_model();
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), "Model not found at " + (models_dir() / c.path).string());
        EXPECT_FALSE(is_model_loaded());

        ::testing::internal::CaptureStderr();
        const Json status = local_stt_status();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, (Json{{"model_available", false}, {"model_loaded", false},
                                {"model_path", (models_dir() / c.path).string()}}));
        // Two model choices: one for availability, one for the path.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    }
}

TEST_F(ModelChoice, VocabularyIsStoredAsGivenAndCountedInBytes) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(set_vocabulary_command("Vocabulary: Zürich"), Json(nullptr));
    set_vocabulary("");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[LocalSTT] Vocabulary updated (19 chars)\n[LocalSTT] Vocabulary updated (0 chars)\n");
    EXPECT_EQ(VOCABULARY.copy(), std::optional<std::string>(""));
}

}  // namespace

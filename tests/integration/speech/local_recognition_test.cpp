// Real loading and recognition through whisper.cpp with synthetic models.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "speech/local_stt.h"
#include "speech_fixture.h"

std::vector<float> tone(double seconds) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * 16000));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.1f * std::sin(0.05f * static_cast<float>(i));
    return samples;
}

namespace {
using ::testing::HasSubstr;

class LocalRecognition : public SpeechTest {
protected:
    void SetUp() override {
        SpeechTest::SetUp();
        install_model("hello.bin", "ggml-base.en.bin");
        ASSERT_TRUE(load_model().has_value());
    }
};

TEST_F(LocalRecognition, RecognisesTheKnownTextAndLogsIt) {
    for (double seconds : {3.0, 10.0}) {
        ::testing::internal::CaptureStderr();
        auto text = transcribe_local(tone(seconds), false);
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(text.has_value()) << text.error().text;
        EXPECT_EQ(*text, "hello world") << seconds << " s";
        EXPECT_THAT(log, ::testing::ContainsRegex(R"(\[LocalSTT\] Transcribed in [0-9]+ms: "hello world")"));
    }
}

// The model answers "Quendrava world" only when " Quendrava" is in its prompt,
// so the output shows what reached whisper.cpp as the prompt.
TEST_F(LocalRecognition, VocabularyReachesWhisperAsThePrompt) {
    struct Case { std::optional<std::string> vocabulary; const char* expected; };
    const std::vector<Case> cases = {
        {std::nullopt, "hello world"},
        {"Vocabulary: Quendrava, Kubernetes", "Quendrava world"},
        {"", "hello world"},  // an emptied vocabulary is no vocabulary
        {"Vocabulary: Zyxel", "hello world"},
        // A NUL is left out, so the terms after it still arrive.
        {std::string("Vocabulary: \0Quendrava", 22), "Quendrava world"},
        {std::string("\0\0", 2), "hello world"},
    };
    for (const auto& c : cases) {
        if (c.vocabulary) set_vocabulary(*c.vocabulary); else VOCABULARY.set(std::nullopt);
        auto text = transcribe_local(tone(3), false);
        ASSERT_TRUE(text.has_value()) << text.error().text;
        EXPECT_EQ(*text, c.expected) << (c.vocabulary ? *c.vocabulary : "(none)");
    }
}

// A term of any length may come from the page. What whisper.cpp uses of a
// prompt is its end, and so is what reaches it.
TEST_F(LocalRecognition, AHugeVocabularyTermIsRecognisedWithTheEndOfThePrompt) {
    const std::string huge(60000, 'q');
    std::string many;
    for (int i = 0; i < 400; ++i) many += "term" + std::to_string(1000 + i) + ", ";
    struct Case { std::string vocabulary; const char* expected; };
    const std::vector<Case> cases = {
        {"Vocabulary: " + huge, "hello world"},
        {"Vocabulary: " + huge + ", Quendrava.", "Quendrava world"},
        {"Vocabulary: " + huge + ", " + many + huge + ", Quendrava.", "Quendrava world"},
        // The first of many terms is beyond the prompt's end.
        {"Vocabulary: Quendrava, " + many + "Kubernetes.", "hello world"},
    };
    for (const auto& c : cases) {
        set_vocabulary(c.vocabulary);
        auto text = transcribe_local(tone(3), false);
        ASSERT_TRUE(text.has_value()) << text.error().text;
        EXPECT_EQ(*text, c.expected) << c.vocabulary.substr(0, 30);
    }
}

// The model maps the start of a transcript to German and answers "hallo welt"
// once <|de|> is in the sequence: with the flag, whisper.cpp detected the
// language instead of being told "en", and no prompt was given.
TEST_F(LocalRecognition, TranslateFlagDetectsTheLanguageWithoutPrompt) {
    set_vocabulary("Vocabulary: Quendrava");
    ::testing::internal::CaptureStderr();
    auto text = transcribe_local(tone(3), true);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(text.has_value()) << text.error().text;
    EXPECT_EQ(*text, "hallo welt");
    EXPECT_THAT(log, ::testing::ContainsRegex(R"(\[LocalSTT\] Multilingual transcribed in [0-9]+ms: "hallo welt")"));
}

TEST_F(LocalRecognition, BracketedResultBecomesEmpty) {
    install_model("music.bin", "ggml-small.bin");
    ASSERT_TRUE(load_model().has_value());
    auto text = transcribe_local(tone(3), false);
    ASSERT_TRUE(text.has_value()) << text.error().text;
    EXPECT_EQ(*text, "");
}

TEST_F(LocalRecognition, EmptySamplesFailBeforeWhisper) {
    auto text = transcribe_local({}, false);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().text, "Input sample buffer was empty.");
}

// A second load_model serves the next call while the running recognition
// finishes on the model it started with, and the swap does not wait for it.
TEST_F(LocalRecognition, ReloadDuringRecognitionKeepsTheRunningModel) {
    const std::weak_ptr<LocalModel> first = LOCAL_STT.copy();
    std::atomic<bool> finished{false};
    std::expected<std::string, LocalSttError> running;
    std::thread recognition([&] {
        running = transcribe_local(tone(240), false);  // eight 30 s windows
        finished = true;
    });
    // The recognition holds its own handle once it has started.
    while (first.use_count() < 2 && !finished) std::this_thread::yield();
    ASSERT_FALSE(finished) << "the recognition ended before the swap";

    install_model("goodbye.bin", "ggml-small.bin");
    ASSERT_TRUE(load_model().has_value());
    EXPECT_FALSE(finished) << "load_model waited for the running recognition";
    EXPECT_FALSE(first.expired());

    auto next = transcribe_local(tone(3), false);
    recognition.join();
    ASSERT_TRUE(next.has_value()) << next.error().text;
    EXPECT_EQ(*next, "goodbye moon");
    ASSERT_TRUE(running.has_value()) << running.error().text;
    EXPECT_THAT(*running, ::testing::StartsWith("hello world"));
    EXPECT_THAT(*running, ::testing::Not(HasSubstr("goodbye")));
    EXPECT_TRUE(first.expired()) << "the replaced model outlived its last recognition";
}

// Models whose weights hold NaN never find the end of their text: without a
// limit one dictation kept every core busy for minutes.
TEST_F(SpeechTest, ARunawayRecognitionIsStoppedByItsLimitAndTheModelStaysLoaded) {
    // A 1 s base: how long the runaway takes to give up by itself depends on
    // the machine. Each case runs in a process of its own, read once here.
    ::setenv("QUENDRAVA_RECOGNITION_LIMIT_BASE_MS", "1000", 1);
    install_model("nan.bin", "ggml-base.en.bin");
    ASSERT_TRUE(load_model().has_value());
    const auto samples = tone(0.5);
    const auto limit = recognition_time_limit(samples.size());
    ::testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    auto text = transcribe_local(samples, false);
    const auto took = std::chrono::steady_clock::now() - started;
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(text.has_value()) << *text;
    EXPECT_EQ(text.error().text, "Recognition took longer than 2 s and was stopped");
    EXPECT_THAT(log, ::testing::ContainsRegex(
                         R"(\[LocalSTT\] Recognition stopped after [0-9]+ms: over its limit of 2500ms for 0\.5s of audio)"));
    EXPECT_GE(took, limit);
    // Each step of whisper's compute asks whether to go on: it ends well
    // before a runaway would (minutes), even on a loaded machine.
    EXPECT_LT(took, limit + std::chrono::seconds(30));
    EXPECT_TRUE(is_model_loaded());
}

// Quitting while whisper.cpp computes: the recognition is told to stop, the
// quit waits for it, and only then is the model freed.
TEST_F(SpeechTest, UnloadingForExitStopsARunningRecognitionAndWaitsForIt) {
    install_model("nan.bin", "ggml-base.en.bin");
    ASSERT_TRUE(load_model().has_value());
    const std::weak_ptr<LocalModel> model = LOCAL_STT.copy();
    std::expected<std::string, LocalSttError> running;
    std::atomic<bool> finished{false};
    std::thread recognition([&] {
        running = transcribe_local(tone(3), false);
        finished = true;
    });
    while (model.use_count() < 2 && !finished) std::this_thread::yield();
    ASSERT_FALSE(finished) << "the recognition ended before the quit";

    unload_model_for_exit();
    // The recognition's own handle goes before it counts as ended.
    EXPECT_TRUE(model.expired()) << "the quit went on while the recognition still held the model";
    recognition.join();
    ASSERT_FALSE(running.has_value());
    EXPECT_EQ(running.error().text, "Recognition stopped: the program is quitting");

    auto refused = transcribe_local(tone(1), false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, "Recognition refused: the program is quitting");
}

// The process's address space now, in bytes.
std::size_t address_space_in_use() {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// In a child process (a death test), with only `headroom` more address space
// allowed than is in use: the recognition state cannot be built and that
// recognition fails; with the memory back, the next one recognises on the
// same model. Exits 0 when all of that held; the log goes to the parent for
// the message check.
[[noreturn]] void recognise_without_memory_for_a_state(std::size_t headroom) {
    const auto samples = tone(3);
    const std::weak_ptr<LocalModel> model = LOCAL_STT.copy();
    const rlimit limit{address_space_in_use() + headroom, RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
    auto text = transcribe_local(samples, false);
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &unlimited);
    const bool failed_as_expected = !text && text.error().kind == LocalSttFailure::no_state &&
                                    text.error().text == "Failed to create a new whisper context.";
    const bool model_kept = is_model_loaded() && LOCAL_STT.copy() == model.lock();
    auto next = transcribe_local(samples, false);
    const bool recognised_again = next && *next == "hello world";
    std::fflush(stderr);
    std::_Exit(failed_as_expected && model_kept && recognised_again ? 0 : 1);
}

// whisper_init_state runs out of memory: its ~90 MB logits buffer cannot be
// reserved and it throws std::bad_alloc. (Running out a little later, in
// ggml's compute buffers, crashes whisper.cpp itself, so that is not tried.)
TEST_F(LocalRecognition, StateThatCannotBeCreatedFailsThatRecognitionOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(recognise_without_memory_for_a_state(40 << 20), ::testing::ExitedWithCode(0),
                R"(\[LocalSTT\] No recognition state \(std::bad_alloc\) — this recognition fails, the model stays loaded)");
}

TEST_F(SpeechTest, RecognitionWithoutModelFails) {
    auto text = transcribe_local(tone(1), false);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().text, "Whisper model not loaded");
}

TEST_F(SpeechTest, LoadModelLogsAndFillsTheSlot) {
    install_model("hello.bin", "ggml-base.en.bin");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(load_model().has_value());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(is_model_loaded());
    EXPECT_THAT(log, HasSubstr("[LocalSTT] Using base.en (small model not found — download for better accuracy)\n"
                               "[LocalSTT] Loading model: " + (models_dir() / "ggml-base.en.bin").string() + "\n"));
    EXPECT_THAT(log, ::testing::ContainsRegex(R"(\[LocalSTT\] Model loaded in [0-9]+ms)"));
}

}  // namespace

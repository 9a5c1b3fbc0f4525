// download_whisper_model against a model repository on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/runtime.h"

#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "core/events.h"
#include "core/fake/recording_desktop_app.h"
#include "repository_process.h"
#include "speech/model_download.h"
#include "speech_fixture.h"

namespace {
using ::testing::HasSubstr;

class ModelDownload : public SpeechTest {
protected:
    void SetUp() override {
        SpeechTest::SetUp();
        const auto folder = home.root() / "repository";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(synthetic_model("hello.bin"), folder / "ggml-base.en.bin");
        std::filesystem::copy_file(synthetic_model("goodbye.bin"), folder / "ggml-small.bin");
        repository = RepositoryProcess::start(folder);
    }
    void TearDown() override {
        ::unsetenv("QUENDRAVA_MODEL_REPOSITORY_URL");
        SpeechTest::TearDown();
    }

    std::expected<void, std::string> download(const std::string& mode, StallLimit stall = {}) {
        ::setenv("QUENDRAVA_MODEL_REPOSITORY_URL", repository->url(mode).c_str(), 1);
        return wait_for_task(download_whisper_model(handle, stall));
    }
    std::vector<int> progress() const {
        std::vector<int> percents;
        for (const auto& e : app->events_named(event_name::MODEL_DOWNLOAD_PROGRESS)) {
            EXPECT_EQ(e.payload.size(), 1u);
            percents.push_back(e.payload.at("percent").get<int>());
        }
        return percents;
    }
    // Every file in the models folder, hidden ones included.
    std::vector<std::string> model_files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(models_dir())) names.push_back(entry.path().filename());
        return names;
    }

    void reset_app() {
        app = std::make_shared<RecordingDesktopApp>();
        handle = AppHandle{app};
    }

    std::unique_ptr<RepositoryProcess> repository;
    std::shared_ptr<RecordingDesktopApp> app = std::make_shared<RecordingDesktopApp>();
    AppHandle handle{app};
};

TEST_F(ModelDownload, FetchesTheEnglishModelLoadsAndRecognises) {
    for (const std::string mode : {"ok", "moved"}) {  // the real repository redirects to its file store
        std::filesystem::remove_all(models_dir());
        reset_process_state();
        reset_app();
        ::testing::internal::CaptureStderr();
        auto done = download(mode);
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(done.has_value()) << done.error();

        const auto target = models_dir() / "ggml-base.en.bin";
        EXPECT_EQ(progress(), (std::vector<int>{0, 100}));
        EXPECT_THAT(log, HasSubstr("[LocalSTT] Downloading model from " + repository->url(mode) +
                                   "/resolve/main/ggml-base.en.bin to " + target.string() + "\n"));
        EXPECT_THAT(log, HasSubstr("[LocalSTT] Model downloaded: " + target.string() + " (7 MB)\n"));
        EXPECT_EQ(model_files(), std::vector<std::string>{"ggml-base.en.bin"});
        EXPECT_EQ(std::filesystem::file_size(target), std::filesystem::file_size(synthetic_model("hello.bin")));
        auto text = transcribe_local(tone(3), false);
        ASSERT_TRUE(text.has_value()) << text.error().text;
        EXPECT_EQ(*text, "hello world");
    }
}

TEST_F(ModelDownload, NonEnglishSystemFetchesTheSmallModel) {
    set_fake_preferred_languages(GERMAN_LISTING);
    ::testing::internal::CaptureStderr();
    auto done = download("ok");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(repository->requests(), std::vector<std::string>{"/ok/resolve/main/ggml-small.bin"});
    EXPECT_THAT(log, HasSubstr("[LocalSTT] Non-English system (de) — using small (best accuracy)\n"));
    auto text = transcribe_local(tone(3), false);
    ASSERT_TRUE(text.has_value()) << text.error().text;
    EXPECT_EQ(*text, "goodbye moon");
}

TEST_F(ModelDownload, PresentFileIsNotFetchedButLoaded) {
    install_model("goodbye.bin", "ggml-base.en.bin");
    ::testing::internal::CaptureStderr();
    auto done = download("ok");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(progress(), (std::vector<int>{0, 100}));
    EXPECT_THAT(log, HasSubstr("[LocalSTT] Model already exists at " + (models_dir() / "ggml-base.en.bin").string() + "\n"));
    EXPECT_TRUE(repository->requests().empty());
    EXPECT_TRUE(is_model_loaded());
}

// On an English system with only the small model, base.en is still fetched
// and the small model, which the choice prefers, is loaded.
TEST_F(ModelDownload, LoadsThePreferredModelAfterFetching) {
    install_model("goodbye.bin", "ggml-small.bin");
    auto done = download("ok");
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(repository->requests(), std::vector<std::string>{"/ok/resolve/main/ggml-base.en.bin"});
    auto text = transcribe_local(tone(3), false);
    ASSERT_TRUE(text.has_value()) << text.error().text;
    EXPECT_EQ(*text, "goodbye moon");
}

TEST_F(ModelDownload, FailuresWriteNothingAndSendNoCompletion) {
    struct Case { std::string mode; const char* error; };
    const std::vector<Case> cases = {
        {"status/404", "HTTP status 404"},
        {"status/500", "HTTP status 500"},
        {"cut", "error sending request for url"},
        {"stall", "error sending request for url"},
    };
    for (const auto& c : cases) {
        reset_app();
        auto done = download(c.mode, StallLimit{1000, std::chrono::seconds(1)});
        ASSERT_FALSE(done.has_value()) << c.mode;
        EXPECT_THAT(done.error(), HasSubstr(c.error)) << c.mode;
        EXPECT_EQ(progress(), std::vector<int>{0}) << c.mode;
        EXPECT_TRUE(model_files().empty()) << c.mode << ": left " << ::testing::PrintToString(model_files());
        EXPECT_FALSE(is_model_available()) << c.mode;
        EXPECT_FALSE(is_model_loaded()) << c.mode;
    }
}

// The body streams into a temporary file beside the target, sized at once to
// the announced length; a transfer that stops delivering leaves nothing.
TEST_F(ModelDownload, BodyStreamsIntoATemporaryFileReservedToTheAnnouncedLength) {
    ::setenv("QUENDRAVA_MODEL_REPOSITORY_URL", repository->url("stall").c_str(), 1);
    auto result = std::async(std::launch::async, [&] {
        return wait_for_task(download_whisper_model(handle, StallLimit{1000, std::chrono::seconds(3)}));
    });
    const auto full = std::filesystem::file_size(synthetic_model("hello.bin"));
    std::optional<std::uintmax_t> reserved;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The file is made before the request goes out and sized at the reply's first bytes.
    while ((!reserved || *reserved == 0) && std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : std::filesystem::directory_iterator(models_dir()))
            if (entry.path().filename().string().starts_with(".ggml-base.en.bin.")) reserved = entry.file_size();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(reserved) << "no temporary file while the transfer ran";
    EXPECT_EQ(*reserved, full);
    auto done = result.get();
    ASSERT_FALSE(done.has_value());
    EXPECT_TRUE(model_files().empty()) << ::testing::PrintToString(model_files());
}

TEST_F(ModelDownload, UnreachableRepository) {
    repository.reset();  // nothing listens on its port any more
    ::setenv("QUENDRAVA_MODEL_REPOSITORY_URL", "http://127.0.0.1:1", 1);
    auto done = wait_for_task(download_whisper_model(handle));
    ASSERT_FALSE(done.has_value());
    EXPECT_THAT(done.error(), HasSubstr("error sending request for url (http://127.0.0.1:1/resolve/main/ggml-base.en.bin)"));
    EXPECT_EQ(progress(), std::vector<int>{0});
}

TEST_F(ModelDownload, DamagedDownloadStaysButIsNotLoaded) {
    std::ofstream(home.root() / "repository" / "ggml-base.en.bin", std::ios::trunc) << "not a model";
    auto done = download("ok");
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), "Failed to create a new whisper context.");
    EXPECT_EQ(progress(), std::vector<int>{0});
    EXPECT_EQ(model_files(), std::vector<std::string>{"ggml-base.en.bin"});
    EXPECT_FALSE(is_model_loaded());
}

TEST(ModelFileForLanguage, EnglishGetsBaseEnOthersSmall) {
    EXPECT_EQ(model_file_for_language("en"), "ggml-base.en.bin");
    EXPECT_EQ(model_file_for_language("de"), "ggml-small.bin");
    EXPECT_EQ(model_file_for_language("zh"), "ggml-small.bin");
}

}  // namespace

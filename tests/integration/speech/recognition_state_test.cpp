// On-device dictation whose recognition state cannot be made for want of
// memory: that recording goes to the cloud, the model stays, and the next
// dictation is recognised on the device again. The dictation's owner on the
// real speech layer: whisper.cpp on a synthetic model that says "hello
// world", and the cloud stand-in.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../cloud/standin_process.h"
#include "platform/fake/system_language_fake.h"
#include "speech/cloud_client.h"
#include "speech/local_stt.h"
#include "support/dictation_desktop.h"
#include "support/temp_home.h"

namespace {

std::size_t address_space_in_use() {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

class RecognitionState : public DictationDesktopTest {
protected:
    void SetUp() override {
        auto started = CloudStandinProcess::start({});
        ASSERT_TRUE(started) << started.error();
        standin = std::move(*started);
        // Each test case runs in its own process, so the client's one-time
        // read of the base URL sees this value.
        ::setenv("QUENDRAVA_API_BASE_URL", standin->base_url().c_str(), 1);
        DictationDesktopTest::SetUp();
    }

    void TearDown() override {
        DictationDesktopTest::TearDown();
        standin.reset();
    }

    // One push-to-talk dictation of a second of tone; `before_release` runs
    // once the microphone has heard it. True when the dictation ended.
    bool dictate_once(const std::function<void()>& before_release = [] {}) {
        if (!recording_by(Trigger::push_to_talk) || !speak_one_second()) return false;
        before_release();
        release(Trigger::push_to_talk);
        return over();
    }

    [[noreturn]] void dictate_without_then_with_memory();

    std::unique_ptr<CloudStandinProcess> standin;
};

// In a child process (a death test): the first dictation runs with too little
// address space for whisper.cpp's ~90 MB recognition state, the second with
// all of it back. Exits 0 when both went as they should; the log goes to the
// parent.
void RecognitionState::dictate_without_then_with_memory() {
    TempHome home;
    set_fake_preferred_languages("(\n    \"en-US\",\n)\n");
    std::filesystem::copy_file(std::filesystem::path(SYNTHETIC_MODELS_DIR) / "hello.bin",
                               models_dir() / "ggml-base.en.bin");
    const bool loaded = load_model().has_value();
    // The transfer thread starts with the first request: not under the limit.
    const bool warmed = wait_for_task(cleanup_text("warm")).has_value();
    standin->reset();

    standin->script(Json{{"path", "/transcribe"}, {"status", 200}, {"json", {{"text", "from the cloud"}}}});
    const bool first_ended = dictate_once([] {
        // The threads a dictation needs are running by now; whisper's state is the first big allocation.
        const rlimit scarce{address_space_in_use() + (40 << 20), RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &scarce);
    });
    const rlimit plenty{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &plenty);
    const bool went_to_cloud = standin->requests("/transcribe").size() == 1 &&
                               !calls_starting("pasteboard.write from the cloud").empty();
    const bool model_kept = is_model_loaded();

    reset_fake_calls();
    const bool second_ended = dictate_once();
    const Json cleaned = standin->requests("/cleanup");
    const bool on_the_device = standin->requests("/transcribe").size() == 1 && cleaned.size() == 1 &&
                               cleaned[0]["json"]["text"] == "hello world" &&
                               !calls_starting("pasteboard.write Hello world.").empty();
    // Its own stand-in would hold the status pipe open past the exit.
    standin.reset();
    std::fflush(stderr);
    std::_Exit(loaded && warmed && first_ended && went_to_cloud && model_kept && second_ended && on_the_device ? 0 : 1);
}

TEST_F(RecognitionState, AStateThatCannotBeMadeSendsThatRecordingToTheCloudAndKeepsTheModel) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(dictate_without_then_with_memory(), ::testing::ExitedWithCode(0),
                R"(\[PTT\] Local STT failed: Failed to create a new whisper context\..*)"
                R"(\[PTT\] This recording goes to the cloud; the next dictation tries the device again)");
}

}  // namespace

#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include "core/events.h"
#include "core/fake/recording_desktop_app.h"
#include "engine/injection.h"
#include "fake_platform_fixture.h"

namespace {
class InjectionFailed : public FakePlatformTest {
protected:
    std::shared_ptr<RecordingDesktopApp> pages = std::make_shared<RecordingDesktopApp>();
    AppHandle handle{pages};
};

TEST_F(InjectionFailed, TheThirdFailureInARowGivesTheHintOnce) {
    testing::internal::CaptureStderr();
    for (const char* text : {"one", "two", "three", "four"}) injection_failed(handle, text);
    std::string log = testing::internal::GetCapturedStderr();

    using Event = RecordingDesktopApp::Event;
    EXPECT_EQ(pages->events(), (std::vector<Event>{
                                   {"injection-failed", "one"},
                                   {"injection-failed", "two"},
                                   {"injection-failed", "three"},
                                   {"accessibility-required", ""},
                                   {"injection-failed", "four"},
                               }));
    EXPECT_EQ(INJECT_FAIL_COUNT, 4u);
    EXPECT_EQ(calls_starting("settings.open"), std::vector<std::string>{"settings.open accessibility"});
    EXPECT_NE(log.find("[Inject] Paste failed (count: 1) — text on clipboard, Cmd+V to paste\n"
                       "[Inject] Paste failed (count: 2) — text on clipboard, Cmd+V to paste\n"
                       "[Inject] Paste failed (count: 3) — text on clipboard, Cmd+V to paste\n"
                       "[Inject] First-time hint: opening Accessibility settings\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[Inject] Paste failed (count: 4) — text on clipboard, Cmd+V to paste\n"), std::string::npos);
    EXPECT_EQ(log.find("First-time hint"), log.rfind("First-time hint"));
}

TEST_F(InjectionFailed, HintComesBackOnlyAfterTheCountWasReset) {
    for (int i = 0; i < 5; ++i) injection_failed(handle, "x");
    INJECT_FAIL_COUNT = 0;  // a paste succeeded
    for (int i = 0; i < 3; ++i) injection_failed(handle, "y");
    EXPECT_EQ(pages->events_named("accessibility-required").size(), 2u);
    EXPECT_EQ(calls_starting("settings.open").size(), 2u);
}

TEST_F(InjectionFailed, ConcurrentFailuresSeeDistinctCounts) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 12; ++i) threads.emplace_back([this] { injection_failed(handle, "same"); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(INJECT_FAIL_COUNT, 12u);
    EXPECT_EQ(pages->events_named("injection-failed").size(), 12u);
    EXPECT_EQ(pages->events_named("accessibility-required").size(), 1u);
}
}  // namespace

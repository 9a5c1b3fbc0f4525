// A dictation that fails tells the user once, and says what to do; one that
// only heard nothing tells nobody.
#include <gtest/gtest.h>

#include <functional>

#include "dictation_fixture.h"

namespace {

class FailureNotices : public DictationTest {};

TEST_F(FailureNotices, EachFailedDictationPostsOneNotificationAndABlankOneNone) {
    struct Case {
        const char* label;
        std::function<void()> arrange;  // after the speech, before the release
        const char* error;              // after "[Inject] stop_recording error: ", or none
        const char* notification;       // its beginning, or none
        bool uploads;
    };
    const Case cases[] = {
        {"the service failed", [] { fake_speech_fail(SpeechCall::transcribe, {CloudFailure::service, "overloaded (HTTP 500)"}); },
         "overloaded (HTTP 500)", "The speech service failed, so nothing was pasted", true},
        {"the sign-in refused",
         [] { fake_speech_fail(SpeechCall::transcribe, {CloudFailure::sign_in, "Invalid token (HTTP 401)"}); },
         "Invalid token (HTTP 401)", "The speech service refused your sign-in: sign in again", true},
        {"no reply at all",
         [] { fake_speech_fail(SpeechCall::transcribe, {CloudFailure::unreachable, "error sending request"}); },
         "error sending request", "Quendrava could not reach its speech service", true},
        {"a text far longer than a second of speech",
         [] { fake_speech_fail(SpeechCall::transcribe, {CloudFailure::too_large, "reply too large (HTTP 200)"}); },
         "reply too large (HTTP 200)", "The speech service sent back far more text than was said", true},
        {"the microphone gone mid-recording", [] { ASSERT_TRUE(fake_audio_input::raise_error("unplugged")); },
         "Microphone lost during the recording: unplugged", "The microphone stopped during the recording", false},
        {"a blank text", [] { reply_text(" \n "); }, nullptr, nullptr, true},
        {"an empty text", [] { reply_text(""); }, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        use_new_desktop();
        reset_fake_calls();
        fake_speech_reset();
        std::string log = logged([&] {
            ASSERT_TRUE(recording_by(Trigger::push_to_talk));
            ASSERT_TRUE(speak_one_second());
            c.arrange();
            release(Trigger::push_to_talk);
            ASSERT_TRUE(over());
        });
        if (c.error != nullptr) {
            EXPECT_TRUE(contains(log, std::string("[Inject] stop_recording error: ") + c.error)) << log;
            EXPECT_EQ(calls_starting(std::string("notification Quendrava: ") + c.notification).size(), 1u)
                << ::testing::PrintToString(calls_starting("notification"));
        } else {
            EXPECT_FALSE(contains(log, "stop_recording error")) << log;
        }
        EXPECT_EQ(calls_starting("notification").size(), c.error != nullptr ? 1u : 0u);
        EXPECT_EQ(fake_speech_requests(SpeechCall::transcribe).empty(), !c.uploads);
        EXPECT_TRUE(calls_starting("keys.down").empty()) << "something was pasted";
        EXPECT_TRUE(calls_starting("pasteboard.write").empty()) << "something went on the clipboard";
        EXPECT_EQ(desktop->events_named("transcription-result").size(), c.error == nullptr ? 1u : 0u);
    }
}

// Every trigger's failed stop, the pages' own included, gives the one notification.
TEST_F(FailureNotices, EveryTriggerNotifiesOnceForOneFailure) {
    for (const Trigger trigger : {Trigger::push_to_talk, Trigger::toggle, Trigger::fn_key, Trigger::modifier_hold,
                                  Trigger::page}) {
        SCOPED_TRACE(trigger_name(trigger));
        use_new_desktop();
        reset_fake_calls();
        if (trigger == Trigger::page) {
            ASSERT_TRUE(wait_for_task(start_recording(app)).has_value());
        } else {
            ASSERT_TRUE(recording_by(trigger));
        }
        ASSERT_TRUE(speak_one_second());
        fake_speech_fail(SpeechCall::transcribe, {CloudFailure::service, "down (HTTP 503)"});
        if (trigger == Trigger::page) {
            EXPECT_EQ(wait_for_task(stop_recording(app)).error(), "down (HTTP 503)");
        } else {
            release(trigger);
        }
        ASSERT_TRUE(over());
        EXPECT_EQ(calls_starting("notification").size(), 1u);
    }
}

}  // namespace

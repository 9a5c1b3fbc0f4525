// What the user switched off in the settings, the dictation does not do: no
// cue sounds, no pill, no paste (the text stays on the clipboard), and with
// the on-device engine chosen no audio is sent anywhere.
#include <gtest/gtest.h>

#include <functional>

#include "dictation_fixture.h"
#include "platform/fake/pasteboard_fake.h"
#include "speech/local_stt.h"
#include "shell/settings_state.h"
#include "shell/settings_store.h"

namespace {
using DictationSettings = DictationTest;

void use_settings(const std::function<void(AppSettings&)>& change) {
    AppSettings settings = default_settings();
    change(settings);
    SETTINGS.set(settings);
}

TEST_F(DictationSettings, SwitchedOffFeedbackAndPasteAreLeftOut) {
    struct Case {
        const char* name;
        std::function<void(AppSettings&)> change;
        bool cues, pill, pasted;
    };
    const Case cases[] = {
        {"everything on", [](AppSettings&) {}, true, true, true},
        {"sounds off", [](AppSettings& s) { s.sound_enabled = false; }, false, true, true},
        {"pill off", [](AppSettings& s) { s.indicator_enabled = false; }, true, false, true},
        {"auto-paste off", [](AppSettings& s) { s.auto_inject = false; }, true, true, false},
    };
    std::size_t uploads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_new_desktop();
        use_settings(c.change);
        reset_fake_calls();
        fake_pasteboard_hold(std::string("the user's own text"));
        std::string log = logged([&] {
            ASSERT_TRUE(recording_by(Trigger::push_to_talk));
            EXPECT_EQ(indicator_visible(), c.pill);
            ASSERT_TRUE(speak_one_second());
            reply_text("Hello there");
            release(Trigger::push_to_talk);
            ASSERT_TRUE(over());
        });
        EXPECT_EQ(calls_starting("sound.play").size(), c.cues ? 2u : 0u);
        EXPECT_EQ(calls_starting("keys.down").empty(), !c.pasted) << log;
        if (!c.pasted) {
            EXPECT_TRUE(contains(log, "[Inject] Auto-paste is off — text left on the clipboard")) << log;
            EXPECT_EQ(fake_pasteboard_text(), "Hello there") << "the text stays for the user to paste";
        }
        EXPECT_EQ(fake_speech_requests(SpeechCall::transcribe).size(), ++uploads);
    }
}

TEST_F(DictationSettings, TheLocalEngineWithoutAModelSendsNoAudioAndSaysWhatItNeeds) {
    struct Case {
        const char* label;
        bool model_refused;  // a model file was there and would not load
        const char* text;
    };
    const Case cases[] = {
        {"none downloaded", false, "Quendrava Local needs its speech model: download it in Settings"},
        {"the one there refused", true, "Quendrava Local could not load its speech model: download it again"},
    };
    use_settings([](AppSettings& s) { s.stt_provider = "local"; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        use_new_desktop();
        reset_fake_calls();
        MODEL_REFUSED.store(c.model_refused);
        std::string log = logged([&] {
            ASSERT_TRUE(recording_by(Trigger::push_to_talk));
            ASSERT_TRUE(speak_one_second());
            release(Trigger::push_to_talk);
            ASSERT_TRUE(over());
        });
        EXPECT_TRUE(fake_speech_requests().empty()) << "audio left the machine";
        EXPECT_TRUE(contains(log, std::string("[Inject] stop_recording error: ") + c.text)) << log;
        EXPECT_EQ(calls_starting(std::string("notification Quendrava: ") + c.text).size(), 1u);
        EXPECT_EQ(calls_starting("notification").size(), 1u);
        EXPECT_TRUE(calls_starting("keys.down").empty());
        EXPECT_FALSE(indicator_visible());
    }
}
}  // namespace

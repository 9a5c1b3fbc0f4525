#pragma once
// A dictation in a unit test: the desktop of support/dictation_desktop.h and
// the scripted speech layer, whose calls answer what the test queued.
#include <string>
#include <vector>

#include "speech/fake/speech_fake.h"
#include "support/dictation_desktop.h"

class DictationTest : public DictationDesktopTest {
protected:
    void SetUp() override {
        fake_speech_reset();
        DictationDesktopTest::SetUp();
    }

    void TearDown() override {
        DictationDesktopTest::TearDown();
        fake_speech_reset();
    }

    // The next transcription's reply.
    static void reply_text(const std::string& text, std::vector<std::string> commands = {}) {
        fake_speech_reply(SpeechCall::transcribe, text, std::move(commands));
    }

    // The recording has been sent for transcription: its capture is closed.
    static bool transcription_sent() {
        return eventually([] { return !fake_speech_requests(SpeechCall::transcribe).empty(); });
    }

    // A whole dictation by `trigger` whose transcription replies `text`.
    bool dictate(Trigger trigger, const std::string& text, std::vector<std::string> commands = {}) {
        if (!recording_by(trigger) || !speak_one_second()) return false;
        reply_text(text, std::move(commands));
        release(trigger);
        return over();
    }
};

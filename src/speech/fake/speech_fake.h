#pragma once
// Scripting the fake speech layer, which the engine's unit tests link in
// place of the cloud client and whisper.cpp. Each call answers from its own
// queue of scripted replies, in order, and records what it was sent; with its
// queue empty it fails as an unreachable service would, so a test notices a
// call it did not expect. A call can be held: its replies wait until the test
// lets them go, as a slow service keeps a dictation processing.
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "speech/cloud_error.h"
#include "speech/local_stt.h"

enum class SpeechCall { transcribe, transcribe_raw, cleanup, translate, rewrite, translate_and_rewrite, transform, local };

struct SpeechRequest {
    SpeechCall call;
    std::string text;         // the text sent (the selection for transform); empty for audio
    std::string second;       // the style, or the transform's instruction
    std::size_t samples = 0;  // the audio's length in 16 kHz samples (WAV or on-device)
    bool translate = false;   // on-device: recognised without a fixed language
};

// Nothing scripted, nothing held, nothing recorded, no model loaded.
void fake_speech_reset();

// The next reply of a cloud call: a text (with the spoken commands of a
// transcription) or a failure.
void fake_speech_reply(SpeechCall call, std::string text, std::vector<std::string> commands = {});
void fake_speech_fail(SpeechCall call, CloudError error);

// The on-device recogniser: whether a model is loaded, and its next answers.
void fake_speech_model_loaded(bool loaded);
void fake_speech_recognise(std::expected<std::string, LocalSttError> answer);

// Replies of `call` wait from now until it is let go.
void fake_speech_hold(SpeechCall call);
void fake_speech_let_go(SpeechCall call);

// What the calls were sent, in order.
std::vector<SpeechRequest> fake_speech_requests();
std::vector<SpeechRequest> fake_speech_requests(SpeechCall call);

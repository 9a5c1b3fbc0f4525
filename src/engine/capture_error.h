#pragma once
// Why a capture gave nothing to recognise. No microphone at all is told to
// the user apart from a device that was there and failed to open, and a
// microphone lost during the recording apart from a recording too short to
// hold anything.
#include <string>

enum class CaptureFailure {
    no_microphone,     // no input device at the start
    failed,            // the device would not open, or the recording could not be encoded
    lost,              // the stream ended on an error, or stopped delivering, while recording
    nothing_recorded,  // no buffer, or no samples in a short recording
};

struct CaptureError {
    CaptureFailure failure = CaptureFailure::failed;
    std::string text;
};

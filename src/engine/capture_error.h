#pragma once
// Why a capture did not start. No microphone at all is told to the user
// apart from a device that was there and failed to open.
#include <string>

enum class CaptureFailure { no_microphone, failed };

struct CaptureError {
    CaptureFailure failure = CaptureFailure::failed;
    std::string text;
};

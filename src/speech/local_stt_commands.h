#pragma once
// Page command bodies of on-device recognition; neither can fail.
#include <string_view>

#include "core/json.h"

// {"model_available": bool, "model_loaded": bool, "model_path": text}
Json local_stt_status();

// null, after storing the vocabulary prompt.
Json set_vocabulary_command(std::string_view terms);

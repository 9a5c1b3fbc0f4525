#pragma once
// whisper.cpp trusts its model file: a truncated header, an unknown weight
// type, a huge count or a corrupt length makes it abort, crash or exhaust
// memory. This walk reads the whole structure of a ggml whisper model file
// (header, mel filters, vocabulary, every tensor's name, dimensions, type and
// byte size, all against the file's length) without loading any weights, and
// accepts only the contexts and mel counts real models have, and only the
// type whisper.cpp gives each tensor and its CPU compute can run, so only
// files that whisper.cpp can read and run reach it.
#include <expected>
#include <filesystem>
#include <string>

// Nothing when the file is sound; otherwise the first fault found, e.g.
// "tensor 'decoder.ln.bias' needs 2048 bytes, 100 left".
std::expected<void, std::string> check_model_file(const std::filesystem::path& path);

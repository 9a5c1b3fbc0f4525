#pragma once
// Command mode: the selected text is replaced by the cloud's transform of a
// spoken instruction.
#include <expected>
#include <string>

#include "core/app_handle.h"

std::expected<void, std::string> start_command_mode(const AppHandle& app);
std::expected<std::string, std::string> stop_command_mode(const AppHandle& app);

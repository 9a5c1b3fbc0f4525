#pragma once
// The program's one-time setup, run on the main thread when the event loop
// is ready and before it handles any other event.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "core/app_handle.h"
#include "core/app_settings.h"

// NSActivityUserInitiated | NSActivityLatencyCritical: no napping, no idle sleep.
inline constexpr std::uint64_t PERMANENT_ACTIVITY_OPTIONS = 0xFF00FFFFFFULL;

std::expected<void, std::string> setup_app(const AppHandle& handle);

// The settings line of start-up; the language reads "auto" when empty.
std::string settings_loaded_line(const std::string& path, const AppSettings& settings);

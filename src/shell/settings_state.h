#pragma once
// The settings in use: empty until start-up loads settings.json, then replaced
// by every merge (settings_store.h).
#include <optional>

#include "core/app_settings.h"
#include "core/locked.h"

inline Locked<std::optional<AppSettings>> SETTINGS;

// Back to the start; for the tests' reset of the process state.
inline void reset_settings_state() { SETTINGS.set(std::nullopt); }

#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include "core/json.h"
#include "core/app_settings.h"

std::string default_hotkey_mode();
std::string default_recording_mode();
std::string default_dictate_shortcut();
std::string default_command_shortcut();
std::string default_provider();
std::string default_translate_target_language();
std::string default_rewrite_style();
AppSettings default_settings();

std::filesystem::path settings_path();
// A settings.json larger than this is not read: it is unreadable, and kept aside.
inline constexpr std::uint64_t SETTINGS_FILE_LIMIT = 1 << 20;

// A copy of SETTINGS, or the defaults while it is empty.
AppSettings current_settings();

// settings.json read strictly; any failure gives the defaults.
AppSettings load_settings();
// Parses settings text by the same rules; nothing on any error.
std::optional<AppSettings> parse_settings(std::string_view bytes);

// The settings one write of settings.json stored, or what failed.
using SettingsSaved = std::function<void(std::expected<AppSettings, std::string>)>;

// Applies the JSON-typed fields of `updates` to the current settings and
// stores the result in SETTINGS at once; settings.json is written in the
// order of the changes, off the calling thread, and `saved` is called on the
// writing thread once the write has landed or failed.
void merge_settings(const Json& updates, SettingsSaved saved = {});

Json settings_to_json(const AppSettings& settings);
std::string serialize_settings(const AppSettings& settings);         // compact
std::string serialize_settings_pretty(const AppSettings& settings);  // the file's form

// Page command bodies.
Json get_settings();
// The answer to a page command that changes the settings: sent once the
// change is on disk (from the writing thread), or at once when refused.
using SettingsAnswer = std::function<void(std::expected<Json, std::string>)>;

// Answers with the new settings once they are on disk, or with the reason
// they are not.
void update_settings(const Json& updates, SettingsAnswer answer);

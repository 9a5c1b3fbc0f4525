#pragma once
#include <filesystem>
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

// A copy of SETTINGS, or the defaults while it is empty.
AppSettings current_settings();

// settings.json read strictly; any failure gives the defaults.
AppSettings load_settings();
// Parses settings text by the same rules; nothing on any error.
std::optional<AppSettings> parse_settings(std::string_view bytes);

// Applies the JSON-typed fields of `updates` to the current settings, writes
// settings.json and stores the result in SETTINGS. Never fails.
void merge_settings(const Json& updates);

Json settings_to_json(const AppSettings& settings);
std::string serialize_settings(const AppSettings& settings);         // compact
std::string serialize_settings_pretty(const AppSettings& settings);  // the file's form

// Page command bodies.
Json get_settings();
Json update_settings(const Json& updates);

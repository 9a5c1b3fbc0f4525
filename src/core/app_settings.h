#pragma once
// The user's settings record. Field order is the key order of every JSON form.
#include <string>

struct AppSettings {
    std::string hotkey_mode;
    std::string recording_mode;
    std::string dictate_shortcut;
    std::string command_shortcut;
    std::string stt_provider;
    std::string llm_provider;
    std::string language;
    bool auto_inject = true;
    bool sound_enabled = true;
    bool indicator_enabled = true;
    std::string translate_source_language;
    std::string translate_target_language;
    std::string rewrite_style;

    bool operator==(const AppSettings&) const = default;
};

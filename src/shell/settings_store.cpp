#include "shell/settings_state.h"
#include "shell/settings_store.h"

#include <array>
#include <variant>

#include "core/log.h"
#include "core/runtime.h"
#include "shell/app_data.h"
#include "shell/atomic_file.h"
#include "shell/strict_json.h"
#include "shell/unreadable_file.h"

std::string default_hotkey_mode() { return "ctrl_shift_space"; }
std::string default_recording_mode() { return "push_to_talk"; }
std::string default_dictate_shortcut() { return "ctrl+shift+Space"; }
std::string default_command_shortcut() { return "ctrl+shift+KeyE"; }
std::string default_provider() { return "groq"; }
std::string default_translate_target_language() { return "English"; }
std::string default_rewrite_style() { return "professional"; }

AppSettings default_settings() {
    return AppSettings{
        .hotkey_mode = default_hotkey_mode(),
        .recording_mode = default_recording_mode(),
        .dictate_shortcut = default_dictate_shortcut(),
        .command_shortcut = default_command_shortcut(),
        .stt_provider = default_provider(),
        .llm_provider = default_provider(),
        .language = "",
        .auto_inject = true,
        .sound_enabled = true,
        .indicator_enabled = true,
        .translate_source_language = "",
        .translate_target_language = default_translate_target_language(),
        .rewrite_style = default_rewrite_style(),
    };
}

namespace {
// The thirteen fields in declaration order: the key order of every JSON form.
using FieldMember = std::variant<std::string AppSettings::*, bool AppSettings::*>;
struct Field {
    const char* key;
    FieldMember member;
};

constexpr std::array<Field, 13> FIELDS{{
    {"hotkey_mode", &AppSettings::hotkey_mode},
    {"recording_mode", &AppSettings::recording_mode},
    {"dictate_shortcut", &AppSettings::dictate_shortcut},
    {"command_shortcut", &AppSettings::command_shortcut},
    {"stt_provider", &AppSettings::stt_provider},
    {"llm_provider", &AppSettings::llm_provider},
    {"language", &AppSettings::language},
    {"auto_inject", &AppSettings::auto_inject},
    {"sound_enabled", &AppSettings::sound_enabled},
    {"indicator_enabled", &AppSettings::indicator_enabled},
    {"translate_source_language", &AppSettings::translate_source_language},
    {"translate_target_language", &AppSettings::translate_target_language},
    {"rewrite_style", &AppSettings::rewrite_style},
}};

// Stores `value` in the field when its JSON type fits; false when it does not.
bool assign_field(AppSettings& settings, const Field& field, const Json& value) {
    if (auto text = std::get_if<std::string AppSettings::*>(&field.member)) {
        if (!value.is_string()) return false;
        settings.*(*text) = value.get<std::string>();
    } else {
        if (!value.is_boolean()) return false;
        settings.*std::get<bool AppSettings::*>(field.member) = value.get<bool>();
    }
    return true;
}

StrictJsonRules settings_rules() {
    StrictJsonRules rules{.record_depth = 1, .record_keys = {}};
    for (const Field& field : FIELDS) rules.record_keys.insert(field.key);
    return rules;
}

std::optional<AppSettings> settings_from_object(const Json& object) {
    AppSettings settings = default_settings();
    for (const Field& field : FIELDS) {
        auto found = object.find(field.key);
        if (found != object.end() && !assign_field(settings, field, *found)) return std::nullopt;
    }
    return settings;
}

std::optional<AppSettings> settings_from_array(const Json& array) {
    if (array.size() > FIELDS.size()) return std::nullopt;
    AppSettings settings = default_settings();
    for (std::size_t i = 0; i < array.size(); ++i)
        if (!assign_field(settings, FIELDS[i], array[i])) return std::nullopt;
    return settings;
}
}  // namespace

std::filesystem::path settings_path() { return app_data_file("settings.json"); }

AppSettings current_settings() {
    return SETTINGS.copy().value_or(default_settings());
}

std::optional<AppSettings> parse_settings(std::string_view bytes) {
    auto value = parse_strict_json(bytes, settings_rules());
    if (!value) return std::nullopt;
    if (value->is_object()) return settings_from_object(*value);
    if (value->is_array()) return settings_from_array(*value);
    return std::nullopt;
}

namespace {
// The settings in the file at `path`, the defaults when there is none, and
// nothing when a file is there that cannot be read as settings.
std::optional<AppSettings> read_settings_file(const std::filesystem::path& path) {
    auto stored = read_stored_file(path, SETTINGS_FILE_LIMIT, "[Settings]");
    if (!stored) return std::nullopt;
    if (!*stored) return default_settings();
    return parse_settings(**stored);
}

// Replaces settings.json; one that cannot be read is first kept beside it,
// and when that fails the file is left alone and the save fails.
std::expected<void, std::string> write_settings_file(const std::filesystem::path& path, std::string_view text) {
    if (!read_settings_file(path)) {
        if (auto kept = keep_unreadable_file(path, "[Settings]"); !kept) return kept;
    }
    return write_file_atomically(path, text);
}
}  // namespace

AppSettings load_settings() {
    return read_settings_file(settings_path()).value_or(default_settings());
}

Json settings_to_json(const AppSettings& settings) {
    Json object = Json::object();
    for (const Field& field : FIELDS) {
        std::visit([&](auto member) { object[field.key] = settings.*member; }, field.member);
    }
    return object;
}

std::string serialize_settings(const AppSettings& settings) {
    return dump_json(settings_to_json(settings));
}

std::string serialize_settings_pretty(const AppSettings& settings) {
    return dump_json(settings_to_json(settings), 2);
}

void merge_settings(const Json& updates, SettingsSaved saved) {
    AppSettings settings = current_settings();
    if (updates.is_object()) {
        for (const Field& field : FIELDS) {
            auto found = updates.find(field.key);
            // A value of the wrong type leaves the field as it was.
            if (found != updates.end()) assign_field(settings, field, *found);
        }
    }
    auto path = settings_path();
    // The file is written off the calling (main) thread, in the order of the
    // changes; readers see the new settings at once.
    spawn_in_write_order([path, settings, saved = std::move(saved)] {
        auto written = write_settings_file(path, serialize_settings_pretty(settings));
        if (!written)
            log_line("[Settings] Failed to save: {}", written.error());
        else
            log_line("[Settings] Saved to {}", path.string());
        if (!saved) return;
        if (!written) return saved(std::unexpected(written.error()));
        saved(settings);
    });
    SETTINGS.set(std::move(settings));
}

Json get_settings() { return settings_to_json(current_settings()); }

void update_settings(const Json& updates, SettingsAnswer answer) {
    merge_settings(updates, [answer = std::move(answer)](std::expected<AppSettings, std::string> written) {
        if (!written) return answer(std::unexpected(written.error()));
        answer(settings_to_json(*written));
    });
}

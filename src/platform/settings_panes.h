#pragma once
// The desktop's settings for the permissions this program needs.

enum class SettingsPane {
    accessibility,     // where synthetic input is allowed
    input_monitoring,  // where listening to the keyboard is allowed
};

// Opens the desktop's settings for `pane` without waiting; where the desktop
// has none, logs that instead. Never fails.
void open_settings_pane(SettingsPane pane);

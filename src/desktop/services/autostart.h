#pragma once
// Launch at login for the current user: an XDG autostart entry
// (io.quendrava.app.desktop in $XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart) that starts the running executable with no arguments.
#include <expected>
#include <filesystem>
#include <string>

// Where the entry lives; the folder need not exist.
std::filesystem::path autostart_entry_path();

// True when the entry exists, starts this executable and is not hidden.
std::expected<bool, std::string> is_autostart_enabled();

// Writes the entry (atomically) for the running executable.
std::expected<void, std::string> enable_autostart();

// Writes the entry switched off (Hidden=true), which keeps the choice.
std::expected<void, std::string> disable_autostart();

// Start-up's launch-at-login step: turns it on when there is no entry (or one
// for another copy of the program) and prints the outcome; an entry the user
// switched off stays off. Never fails start-up.
void ensure_launch_at_login();

#pragma once
// The user's preferred languages as the desktop states them, as text of one
// entry per line, most preferred first, each a quoted language tag such as
// "de-DE" (the form macOS's language list is written in). Callers pick the
// language out of it.
#include <optional>
#include <string>

// Absent when the desktop states no preference at all.
std::optional<std::string> preferred_languages_text();

#pragma once
// Scripts what the fake preferred_languages_text() answers.
#include <optional>
#include <string>

// Absent by default, which reads as "no preference".
void set_fake_preferred_languages(std::optional<std::string> text);

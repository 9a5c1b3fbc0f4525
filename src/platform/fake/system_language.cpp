#include "platform/system_language.h"

#include "core/locked.h"
#include "platform/fake/fake_calls.h"
#include "platform/fake/system_language_fake.h"

namespace {
Locked<std::optional<std::string>> SCRIPTED_LANGUAGES;
}

void set_fake_preferred_languages(std::optional<std::string> text) { SCRIPTED_LANGUAGES.set(std::move(text)); }

std::optional<std::string> preferred_languages_text() {
    record_fake_call("language.read");
    return SCRIPTED_LANGUAGES.copy();
}

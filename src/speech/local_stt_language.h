#pragma once
// The system language for the model choice and the model download.
#include <optional>
#include <string>
#include <string_view>

// The lower-case language code of the first entry in a preferred-languages
// listing (one entry per line; the first line holding a double quote or a
// hyphen counts): "en" for no listing, no such line or text that is not UTF-8.
std::string language_from_listing(std::optional<std::string_view> listing);

// language_from_listing of what the platform reports.
std::string system_language();

#pragma once
// Opens addresses in the user's default handler (browser, mail program).
// Pages may only open addresses: nothing here executes or spawns a program of
// the caller's choice.
#include <expected>
#include <string>
#include <string_view>

// Opens an http, https or mailto address with the desktop's default handler
// and returns without waiting for it. Other schemes are refused.
std::expected<void, std::string> open_url(std::string_view url);

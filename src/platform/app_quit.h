#pragma once
// Asking another application to quit, the way a user closing its windows
// would: it may save its work, or ignore the request.
#include <expected>
#include <string>
#include <string_view>

// Asks every top-level window whose window class is `bundle_id` to close and
// returns without waiting for the application to quit. Finding no such window
// is not an error.
std::expected<void, std::string> request_app_quit(std::string_view bundle_id);

#pragma once
// The page commands whose whole work is reading or writing process-wide state.
#include <string_view>

#include "core/json.h"

Json is_recording();
Json is_command_mode();
// {"dictate": ..., "command": ...}; an empty global reads as "".
Json get_shortcuts();
// An empty token clears the stored one. The token itself is never logged.
Json set_auth_token(std::string_view token);

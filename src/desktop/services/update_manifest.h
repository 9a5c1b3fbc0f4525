#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/services/updater.h"

// Reads latest.json: "version" (required), "notes" and "pub_date" (optional)
// and, under "platforms", the "url" and "signature" of `platform`. No value
// when its version is not newer than `installed_version`; only a newer one
// needs an entry for the platform.
std::expected<std::optional<UpdateInfo>, std::string> parse_update_manifest(std::string_view text,
                                                                            std::string_view platform,
                                                                            std::string_view installed_version);

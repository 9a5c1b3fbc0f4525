#pragma once
// The shell's built-in services as the pages call them by name and
// operation. Permission checks happen before this is reached.
#include <expected>
#include <string>
#include <string_view>

#include "core/json.h"
#include "config/generated_context.h"

// Whether the operation may block (network, D-Bus, files) and so runs off the main thread.
bool builtin_service_may_block(std::string_view service);

std::expected<Json, std::string> call_builtin_service(const GeneratedContext& context, std::string_view service,
                                                      std::string_view operation, const Json& args);

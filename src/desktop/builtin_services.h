#pragma once
// The shell's built-in services as the pages call them by name and
// operation. Permission checks happen before this is reached.
#include <expected>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/runtime.h"
#include "config/generated_context.h"

// Whether the operation may block (network, D-Bus, files) and so runs off the main thread.
bool builtin_service_may_block(std::string_view service);

// Whether the service's operations await network transfers (the updater):
// the shell starts them as tasks rather than running them on a thread.
bool builtin_service_is_awaited(std::string_view service);
Task<std::expected<Json, std::string>> call_awaited_builtin_service(std::string service, std::string operation);

std::expected<Json, std::string> call_builtin_service(const GeneratedContext& context, std::string_view service,
                                                      std::string_view operation, const Json& args);

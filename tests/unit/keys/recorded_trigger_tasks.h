#pragma once
// Test-only trigger tasks: each records "task <name>" in the fake-call record
// and keeps the handle it was given.
#include <chrono>
#include <optional>
#include <string>

#include "core/app_handle.h"

// The handle the named task was last started with.
std::optional<AppHandle> handle_given_to(const std::string& task);
// Forgets the handles and the count of started tasks.
void forget_started_tasks();

// Waits until `count` tasks have started since the last forget, at most 5 s.
bool wait_for_started_tasks(std::size_t count);

// Lets tasks spawned before this call take their turn on the runtime, so
// that a test may check that no further task was started.
void settle_started_tasks();

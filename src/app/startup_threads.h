#pragma once
// Threads whose stack size start-up fixes (std::thread cannot set one).
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

enum class ThreadEnd { join, detach };

// Starts `body` on a new thread named `name` with a stack of `stack_bytes`.
// With ThreadEnd::join it returns once the thread has ended. The error says
// why the thread could not be created.
std::expected<void, std::string> run_thread_with_stack(const std::string& name, std::size_t stack_bytes,
                                                       std::function<void()> body, ThreadEnd end);

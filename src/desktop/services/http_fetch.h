#pragma once
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

#include "core/runtime.h"

// GETs `url` (following redirects) and returns the body of a 2xx answer.
// Fails on a connection error, a time-out, a non-2xx status, a body shorter
// than announced or longer than `max_bytes`.
// Awaited on the process's one transfer loop: no thread waits for the reply.
Task<std::expected<std::string, std::string>> http_get(std::string url, std::chrono::seconds timeout,
                                                       std::size_t max_bytes);

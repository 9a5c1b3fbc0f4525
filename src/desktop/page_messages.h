#pragma once
// The transport of the page bridge: the messages pages post, and the scripts
// that carry answers and events back to them.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

struct PageMessage {
    enum class Kind { invoke, service };
    std::int64_t id = 0;
    Kind kind = Kind::invoke;
    std::string command;    // invoke
    std::string service;    // service
    std::string operation;  // service
    Json args = Json::object();
};

// Why a message was refused; with its id when that could be read, so the page's
// call can be answered with the text instead of waiting forever.
struct PageMessageError {
    std::optional<std::int64_t> id;
    std::string text;
};

// Deeper nesting is refused before anything is copied: copying and printing
// JSON recurse once per level, on the main thread.
inline constexpr int PAGE_MESSAGE_MAX_DEPTH = 64;

// The message text a page posted; an error when it is not a bridge message.
std::expected<PageMessage, PageMessageError> parse_page_message(std::string_view text);

// Script that settles the page's promise `id`.
std::string reply_script(std::int64_t id, const std::expected<Json, std::string>& result);
// Script that hands an event to the page's listeners.
std::string event_script(std::string_view name, const Json& payload);

// JSON text safe to place inside a script (invalid UTF-8 replaced).
std::string script_json(const Json& value);

#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>
#include "core/json.h"

struct HistoryEntry {
    std::string id;
    std::string text;
    std::string timestamp;
    bool operator==(const HistoryEntry&) const = default;
};

inline constexpr std::size_t HISTORY_LIMIT = 500;
// A history.json larger than this is not read: it is unreadable, and kept aside.
inline constexpr std::uint64_t HISTORY_FILE_LIMIT = 64 << 20;

std::filesystem::path history_path();

// The entries of history.json in file order; any failure gives the empty list.
std::vector<HistoryEntry> read_history();
std::optional<std::vector<HistoryEntry>> parse_history(std::string_view bytes);

// The id and timestamp of an entry saved at the given wall-clock instants.
std::string history_id_at(std::chrono::system_clock::time_point now);
std::string history_timestamp_at(std::chrono::system_clock::time_point now);

Json history_entry_to_json(const HistoryEntry& entry);
std::string serialize_history_entry(const HistoryEntry& entry);

// Page command bodies.
Json save_history_entry(const std::string& text);
Json load_history();
Json clear_history();
// Removes the entries saved before `oldest` (Unix milliseconds, as text);
// entries whose timestamp gives no number stay. A file that cannot be read as
// a history is left alone. Answers null.
std::expected<Json, std::string> remove_history_before(std::string_view oldest);

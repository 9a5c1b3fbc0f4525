#include "shell/history_store.h"

#include <charconv>

#include <fmt/core.h>

#include "shell/app_data.h"
#include "shell/atomic_file.h"
#include "core/log.h"
#include "shell/strict_json.h"
#include "shell/unreadable_file.h"

namespace {
using std::chrono::system_clock;

// Whole seconds and the nanoseconds within that second; zero before the epoch.
std::pair<long long, long long> split_since_epoch(system_clock::time_point now) {
    auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    if (since < 0) return {0, 0};
    return {since / 1'000'000'000, since % 1'000'000'000};
}

StrictJsonRules history_rules() {
    return StrictJsonRules{.record_depth = 2, .record_keys = {"id", "text", "timestamp"}};
}

std::optional<HistoryEntry> entry_from_json(const Json& element) {
    if (element.is_array()) {
        if (element.size() != 3) return std::nullopt;
        for (const Json& field : element)
            if (!field.is_string()) return std::nullopt;
        return HistoryEntry{element[0].get<std::string>(), element[1].get<std::string>(),
                            element[2].get<std::string>()};
    }
    if (!element.is_object()) return std::nullopt;
    HistoryEntry entry;
    for (auto [key, field] : {std::pair{"id", &entry.id}, {"text", &entry.text}, {"timestamp", &entry.timestamp}}) {
        auto found = element.find(key);
        if (found == element.end() || !found->is_string()) return std::nullopt;
        *field = found->get<std::string>();
    }
    return entry;
}

// The entries of the file at `path`, the empty list when there is none, and
// nothing when a file is there that cannot be read as a history.
std::optional<std::vector<HistoryEntry>> read_history_file(const std::filesystem::path& path) {
    auto stored = read_stored_file(path, HISTORY_FILE_LIMIT, "[History]");
    if (!stored) return std::nullopt;
    if (!*stored) return std::vector<HistoryEntry>{};
    return parse_history(**stored);
}

// Replaces history.json; one that could not be read is first kept beside it,
// and when that fails the file is left alone. A failed write is ignored.
void write_history(const std::filesystem::path& path, bool was_readable, std::string_view text) {
    if (!was_readable) {
        if (auto kept = keep_unreadable_file(path, "[History]"); !kept) {
            log_line("[History] Not saved: {}", kept.error());
            return;
        }
    }
    (void)write_file_atomically(path, text);
}

std::string serialize_history(const std::vector<HistoryEntry>& entries) {
    Json array = Json::array();
    for (const HistoryEntry& entry : entries) array.push_back(history_entry_to_json(entry));
    return dump_json(array);
}
}  // namespace

std::filesystem::path history_path() { return app_data_file("history.json"); }

std::string history_id_at(system_clock::time_point now) {
    auto [seconds, nanos] = split_since_epoch(now);
    return fmt::format("{}-{}", seconds, nanos);
}

std::string history_timestamp_at(system_clock::time_point now) {
    return fmt::format("{}", split_since_epoch(now).first * 1000);
}

std::optional<std::vector<HistoryEntry>> parse_history(std::string_view bytes) {
    auto value = parse_strict_json(bytes, history_rules());
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<HistoryEntry> entries;
    entries.reserve(value->size());
    for (const Json& element : *value) {
        auto entry = entry_from_json(element);
        if (!entry) return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    return entries;
}

std::vector<HistoryEntry> read_history() {
    return read_history_file(history_path()).value_or(std::vector<HistoryEntry>{});
}

Json history_entry_to_json(const HistoryEntry& entry) {
    return Json{{"id", entry.id}, {"text", entry.text}, {"timestamp", entry.timestamp}};
}

std::string serialize_history_entry(const HistoryEntry& entry) {
    return dump_json(history_entry_to_json(entry));
}

Json save_history_entry(const std::string& text) {
    HistoryEntry entry{.id = history_id_at(system_clock::now()),
                       .text = text,
                       .timestamp = history_timestamp_at(system_clock::now())};
    auto path = history_path();
    auto stored = read_history_file(path);
    std::vector<HistoryEntry> entries = stored.value_or(std::vector<HistoryEntry>{});
    entries.insert(entries.begin(), entry);
    if (entries.size() > HISTORY_LIMIT) entries.resize(HISTORY_LIMIT);
    // The page gets its entry whether or not the write succeeds.
    write_history(path, stored.has_value(), serialize_history(entries));
    return history_entry_to_json(entry);
}

Json load_history() {
    Json array = Json::array();
    for (const HistoryEntry& entry : read_history()) array.push_back(history_entry_to_json(entry));
    return array;
}

std::expected<Json, std::string> remove_history_before(std::string_view oldest_text) {
    long long oldest = 0;
    auto [end, error] = std::from_chars(oldest_text.data(), oldest_text.data() + oldest_text.size(), oldest);
    if (error != std::errc{} || end != oldest_text.data() + oldest_text.size()) {
        return std::unexpected(std::string("invalid time: ") + std::string(oldest_text));
    }
    auto path = history_path();
    auto stored = read_history_file(path);
    if (!stored) return Json(nullptr);
    auto older = [oldest](const HistoryEntry& entry) {
        long long saved = 0;
        const auto& text = entry.timestamp;
        auto [at, failed] = std::from_chars(text.data(), text.data() + text.size(), saved);
        return failed == std::errc{} && at == text.data() + text.size() && saved != 0 && saved < oldest;
    };
    if (std::erase_if(*stored, older) > 0) write_history(path, true, serialize_history(*stored));
    return Json(nullptr);
}

Json clear_history() {
    auto path = history_path();
    write_history(path, read_history_file(path).has_value(), "[]");
    return nullptr;
}

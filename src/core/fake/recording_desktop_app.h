#pragma once
// A DesktopApp for tests: records every event and window operation, and
// keeps a small model of the windows (exists, visible, minimised, focused).
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "core/desktop_app.h"

class RecordingDesktopApp : public DesktopApp {
public:
    struct Event {
        std::string name;
        Json payload;
        bool operator==(const Event&) const = default;
    };

    struct WindowModel {
        bool visible = false;
        bool minimized = false;
        bool focused = false;
        std::optional<std::pair<std::int32_t, std::int32_t>> position;  // physical pixels
        bool always_on_top = false;
        bool ignores_cursor = false;
    };

    void emit_to_pages(std::string_view event, const Json& payload) override {
        std::lock_guard guard(mutex_);
        events_.push_back({std::string(event), payload});
    }

    std::vector<Event> events() const {
        std::lock_guard guard(mutex_);
        return events_;
    }

    std::vector<Event> events_named(std::string_view name) const {
        std::vector<Event> found;
        for (auto& e : events()) if (e.name == name) found.push_back(e);
        return found;
    }

    // Scripting.
    // An overload, not a default argument: g++ 12 cannot use the nested
    // struct's member initialisers before the enclosing class is complete.
    void add_window(const std::string& label) { add_window(label, WindowModel{}); }
    void add_window(const std::string& label, WindowModel model) {
        std::lock_guard guard(mutex_);
        windows_[label] = model;
    }
    // The monitors that available_monitors() reports (none at first).
    void set_monitors(std::expected<std::vector<Monitor>, std::string> monitors) {
        std::lock_guard guard(mutex_);
        monitors_ = std::move(monitors);
    }
    // What last_other_window() reports (id 0 at first).
    void set_last_other_window(OtherWindow window) {
        std::lock_guard guard(mutex_);
        last_other_window_ = std::move(window);
    }
    void set_page_address(const std::string& label, const std::string& address) {
        std::lock_guard guard(mutex_);
        page_addresses_[label] = address;
    }
    // `operation` is an operation name ("show") for every window, or an
    // operation and a label ("create_window indicator-1") for one window only.
    void fail_operation(const std::string& operation, const std::string& error) {
        std::lock_guard guard(mutex_);
        failures_[operation] = error;
    }

    // Inspection.
    std::optional<WindowModel> window(const std::string& label) const {
        std::lock_guard guard(mutex_);
        auto found = windows_.find(label);
        if (found == windows_.end()) return std::nullopt;
        return found->second;
    }
    std::vector<std::string> calls() const {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    std::optional<WindowDefinition> created_definition(const std::string& label) const {
        std::lock_guard guard(mutex_);
        auto found = definitions_.find(label);
        if (found == definitions_.end()) return std::nullopt;
        return found->second;
    }
    std::optional<int> exit_code() const {
        std::lock_guard guard(mutex_);
        return exit_code_;
    }
    std::optional<TrayMenu> tray() const {
        std::lock_guard guard(mutex_);
        return tray_;
    }

    bool has_window(std::string_view label) override {
        std::lock_guard guard(mutex_);
        return windows_.contains(std::string(label));
    }
    std::expected<bool, std::string> is_window_visible(std::string_view label) override {
        return operate("is_visible", label, [](WindowModel& w) { return w.visible; });
    }
    std::expected<void, std::string> show_window(std::string_view label) override {
        return operate_void("show", label, [](WindowModel& w) { w.visible = true; });
    }
    std::expected<void, std::string> unminimize_window(std::string_view label) override {
        return operate_void("unminimize", label, [](WindowModel& w) { w.minimized = false; });
    }
    std::expected<void, std::string> focus_window(std::string_view label) override {
        return operate_void("focus", label, [](WindowModel& w) { w.focused = true; });
    }
    std::expected<void, std::string> hide_window(std::string_view label) override {
        return operate_void("hide", label, [](WindowModel& w) { w.visible = false; w.focused = false; });
    }
    bool any_window_visible() override {
        std::lock_guard guard(mutex_);
        for (auto& [label, w] : windows_) if (w.visible) return true;
        return false;
    }
    std::expected<void, std::string> create_window(const WindowDefinition& definition) override {
        std::lock_guard guard(mutex_);
        calls_.push_back("create_window " + definition.label);
        if (auto failure = failure_for("create_window", definition.label)) return std::unexpected(*failure);
        if (windows_.contains(definition.label)) return std::unexpected("window " + definition.label + " exists");
        WindowModel model;
        model.visible = definition.visible;
        model.focused = definition.visible && definition.focus;
        model.always_on_top = definition.always_on_top;
        windows_[definition.label] = model;
        definitions_[definition.label] = definition;
        page_addresses_[definition.label] = definition.page;
        return {};
    }
    std::expected<std::vector<Monitor>, std::string> available_monitors() override {
        std::lock_guard guard(mutex_);
        calls_.push_back("available_monitors");
        return monitors_;
    }
    std::expected<void, std::string> set_window_position(std::string_view label, std::int32_t x,
                                                         std::int32_t y) override {
        return operate_void("set_position", label, [&](WindowModel& w) { w.position = {x, y}; });
    }
    std::expected<void, std::string> set_window_always_on_top(std::string_view label, bool on_top) override {
        return operate_void("set_always_on_top", label, [&](WindowModel& w) { w.always_on_top = on_top; });
    }
    std::expected<void, std::string> set_window_ignore_cursor_events(std::string_view label, bool ignore) override {
        return operate_void("set_ignore_cursor_events", label, [&](WindowModel& w) { w.ignores_cursor = ignore; });
    }
    std::expected<std::string, std::string> window_page_address(std::string_view label) override {
        auto exists = operate("page_address", label, [](WindowModel&) { return true; });
        if (!exists) return std::unexpected(exists.error());
        std::lock_guard guard(mutex_);
        auto found = page_addresses_.find(std::string(label));
        if (found == page_addresses_.end()) return std::unexpected(std::string("no page loaded"));
        return found->second;
    }
    std::expected<void, std::string> bring_to_front() override {
        std::lock_guard guard(mutex_);
        calls_.push_back("bring_to_front");
        if (auto failure = failures_.find("bring_to_front"); failure != failures_.end()) {
            return std::unexpected(failure->second);
        }
        return {};
    }
    OtherWindow last_other_window() override {
        std::lock_guard guard(mutex_);
        return last_other_window_;
    }
    std::expected<void, std::string> create_tray(TrayMenu menu) override {
        std::lock_guard guard(mutex_);
        calls_.push_back("create_tray");
        if (auto failure = failures_.find("create_tray"); failure != failures_.end()) {
            return std::unexpected(failure->second);
        }
        tray_ = std::move(menu);
        return {};
    }
    void run_on_main_thread(std::function<void()> work) override { work(); }
    void request_exit(int code) override {
        std::lock_guard guard(mutex_);
        calls_.push_back("request_exit");
        exit_code_ = code;
    }

private:
    template <typename F>
    auto operate(const std::string& operation, std::string_view label, F&& f)
        -> std::expected<decltype(f(std::declval<WindowModel&>())), std::string> {
        std::lock_guard guard(mutex_);
        calls_.push_back(operation + " " + std::string(label));
        if (auto failure = failure_for(operation, label)) return std::unexpected(*failure);
        auto found = windows_.find(std::string(label));
        if (found == windows_.end()) return std::unexpected("window " + std::string(label) + " not found");
        return f(found->second);
    }
    template <typename F>
    std::expected<void, std::string> operate_void(const std::string& operation, std::string_view label, F&& f) {
        auto result = operate(operation, label, [&](WindowModel& w) { f(w); return true; });
        if (!result) return std::unexpected(result.error());
        return {};
    }

    // Called with the mutex held.
    std::optional<std::string> failure_for(const std::string& operation, std::string_view label) const {
        if (auto found = failures_.find(operation + " " + std::string(label)); found != failures_.end()) {
            return found->second;
        }
        if (auto found = failures_.find(operation); found != failures_.end()) return found->second;
        return std::nullopt;
    }

    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::map<std::string, WindowModel> windows_;
    std::map<std::string, std::string> failures_;
    std::vector<std::string> calls_;
    std::optional<int> exit_code_;
    std::optional<TrayMenu> tray_;
    std::expected<std::vector<Monitor>, std::string> monitors_;
    std::map<std::string, std::string> page_addresses_;
    OtherWindow last_other_window_;
    std::map<std::string, WindowDefinition> definitions_;
};

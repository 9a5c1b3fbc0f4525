#pragma once
// A DesktopApp for tests: records every event it is asked to send.
#include <mutex>
#include <string>
#include <vector>
#include "desktop/desktop_app.h"

class RecordingDesktopApp : public DesktopApp {
public:
    struct Event {
        std::string name;
        Json payload;
        bool operator==(const Event&) const = default;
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

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

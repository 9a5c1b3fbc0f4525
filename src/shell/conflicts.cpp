#include "shell/conflicts.h"

#include <chrono>
#include <fmt/core.h>
#include <thread>

#include "core/events.h"
#include "core/log.h"
#include "platform/notifications.h"
#include "platform/app_quit.h"
#include "shell/conflicts_programs.h"

namespace {

constexpr auto QUIT_GRACE = std::chrono::milliseconds(1500);
constexpr auto FORCE_KILL_GRACE = std::chrono::milliseconds(500);

// pgrep -x: true for at least one process of exactly this name; an error when
// pgrep itself could not be run.
std::expected<bool, std::string> check_running(std::string_view process_name) {
    auto status = run_program_and_wait({"pgrep", "-x", std::string(process_name)});
    if (!status) return std::unexpected(status.error());
    return *status == 0;
}

}  // namespace

bool is_running(std::string_view process_name) { return check_running(process_name).value_or(false); }

void warn_about_conflicting_apps(const AppHandle& handle) {
    for (const auto& app : CONFLICTING_APPS) {
        if (!is_running(app.process_name)) continue;
        log_line("[Warning] {} is running — may intercept keyboard shortcuts", app.display_name);
        emit_app_conflict(handle, app.display_name);
        (void)show_notification(handle, fmt::format("{} is running and may intercept Quendrava's shortcuts. "
                                                    "Consider quitting {} for the best experience.",
                                                    app.display_name, app.display_name));
    }
}

Json detect_conflicting_apps() {
    Json running = Json::array();
    for (const auto& app : CONFLICTING_APPS)
        if (is_running(app.process_name)) running.push_back(app.display_name);
    return running;
}

Json kill_conflicting_apps() {
    Json handled = Json::array();
    for (const auto& app : CONFLICTING_APPS) {
        if (!is_running(app.process_name)) continue;
        log_line("[Conflict] Found {} — killing...", app.display_name);
        (void)request_app_quit(app.bundle_id);
        std::this_thread::sleep_for(QUIT_GRACE);
        auto still_running = check_running(app.process_name);
        if (still_running && *still_running) {
            log_line("[Conflict] {} ignored quit — force killing", app.display_name);
            // The same exact-name match that found it: a Linux process has no
            // bundle path in its command line to match instead.
            (void)run_program_and_wait({"pkill", "-9", "-x", std::string(app.process_name)});
            std::this_thread::sleep_for(FORCE_KILL_GRACE);
            still_running = check_running(app.process_name);
        }
        // Killed means seen gone: not when it survived the force, nor when
        // pgrep could not say.
        if (!still_running) {
            log_line("[Conflict] {} could not be checked again: {}", app.display_name, still_running.error());
            continue;
        }
        if (*still_running) {
            log_line("[Conflict] {} still running after force kill", app.display_name);
            continue;
        }
        handled.push_back(app.display_name);
        log_line("[Conflict] {} killed", app.display_name);
    }
    return handled;
}

std::expected<void, std::string> show_notification(const AppHandle&, std::string_view body) {
    return show_desktop_notification("Quendrava", body);
}

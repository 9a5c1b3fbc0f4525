#pragma once
// Follows the window manager's active window so that a command given in one of
// our windows can go back to the other program's window the user was working
// in before ours came to the front.
#include <gdk/gdk.h>

#include <cstdint>
#include <functional>
#include <mutex>

#include "core/desktop_app.h"

class ActiveWindowWatch {
public:
    // Main thread, once: notes the window in front now and every later change.
    // `is_own` tells our own windows (by X id) from other programs'.
    void start(std::function<bool(std::uint64_t)> is_own);

    // Any thread.
    OtherWindow last_other_window() const;

private:
    static GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer data);
    void note_active_window();

    std::function<bool(std::uint64_t)> is_own_;
    unsigned long active_window_atom_ = 0;
    mutable std::mutex mutex_;
    OtherWindow last_other_;
};

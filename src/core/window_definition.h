#pragma once
// The settings of one window as the configuration gives them. Sizes are
// logical points; the shell scales them by the monitor's scale factor.
#include <optional>
#include <string>

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

struct WindowDefinition {
    std::string label;
    std::string page;                  // a path into the page asset table
    std::optional<std::string> title;  // none: the window has no title bar to show it
    WindowSize size;
    std::optional<WindowSize> minimum_size;
    bool create_at_start = true;
    bool visible = true;
    bool focus = true;  // takes the keyboard focus when shown
    bool resizable = true;
    bool decorations = true;
    bool transparent = false;
    bool shadow = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
};

// The definitions made at start, "main" first.
WindowDefinition main_window_definition();
WindowDefinition indicator_window_definition();

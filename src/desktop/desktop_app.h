#pragma once
// What the core asks of the running desktop application. The GTK/WebKit shell
// implements it; tests use a recording implementation.
#include <string_view>
#include "app/json.h"

class DesktopApp {
public:
    virtual ~DesktopApp() = default;
    // Sends an event to every page of every window and returns at once; a
    // failure to deliver is ignored. Callable from any thread.
    virtual void emit_to_pages(std::string_view event, const Json& payload) = 0;
};

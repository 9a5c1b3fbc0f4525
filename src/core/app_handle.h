#pragma once
// The shell's handle to the running application. Copies are cheap and refer
// to the same application.
#include <memory>
#include "core/desktop_app.h"

struct AppHandle {
    std::shared_ptr<DesktopApp> app;
};

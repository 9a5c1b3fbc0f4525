// Pastes that fail because synthetic input is not allowed (the fake
// permission layer says so), reported the way the dictation tasks report
// them. Prints every event sent to the pages as one JSON line, then the
// settings panes that were opened, as "opened <pane>" lines.
// Usage: injection_probe <text>...
#include <cstdio>
#include <memory>

#include "core/fake/recording_desktop_app.h"
#include "engine/injection.h"
#include "platform/fake/fake_calls.h"
#include "platform/fake/permissions_fake.h"

int main(int argc, char** argv) {
    fake_permissions_accessibility_answers({false});
    auto pages = std::make_shared<RecordingDesktopApp>();
    AppHandle handle{pages};
    for (int i = 1; i < argc; ++i) {
        if (!inject_text(argv[i])) injection_failed(handle, argv[i]);
    }
    for (const auto& event : pages->events()) {
        std::printf("%s\n", Json{{"name", event.name}, {"payload", event.payload}}.dump().c_str());
    }
    for (const auto& call : fake_call_names()) {
        if (call.rfind("settings.open ", 0) == 0) std::printf("opened %s\n", call.substr(14).c_str());
    }
    return 0;
}

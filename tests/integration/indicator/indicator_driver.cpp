// The desktop shell with the indicator, driven line by line through a FIFO
// (argv[1]) so a test can show and hide the pills and look at the real
// windows in between. Each command is acknowledged with "ok <command>" on
// standard output once it has returned.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "config/generated_context.h"
#include "desktop/desktop_shell.h"
#include "shell/indicator.h"

namespace {
void obey(const AppHandle& handle, const std::string& control_path) {
    std::ifstream control(control_path);
    std::string command;
    while (std::getline(control, command)) {
        if (command == "show") show_indicator(handle);
        else if (command == "hide") hide_indicator(handle);
        // Takes the click-through away again, so a test can see its click land on the pill.
        else if (command == "solid") (void)handle.app->set_window_ignore_cursor_events("indicator", false);
        else if (command == "quit") {
            handle.app->request_exit(0);
            return;
        } else {
            std::cout << "unknown " << command << std::endl;
            continue;
        }
        std::cout << "ok " << command << std::endl;
    }
    handle.app->request_exit(3);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: indicator_driver <control-fifo>\n";
        return 2;
    }
    static const GeneratedContext CONTEXT = generated_context(embedded_page_assets());
    std::string control_path = argv[1];
    ShellHandlers handlers;
    handlers.setup = [control_path](const AppHandle& handle) -> std::expected<void, std::string> {
        std::thread(obey, handle, control_path).detach();
        std::cout << "ready" << std::endl;
        return {};
    };
    return run_desktop_shell(CONTEXT, std::move(handlers));
}

#include "shell/tray.h"

#include "core/log.h"
#include "shell/main_window.h"

std::expected<void, std::string> create_tray_menu(const AppHandle& handle) {
    TrayMenuItem quit{"quit", "Quit Quendrava"};
    TrayMenuItem show{"show", "Show Window"};
    TrayMenu menu{
        .items = {show, quit},
        .tooltip = std::string(TRAY_TOOLTIP),
        .on_menu = [handle](std::string_view id) { on_menu_event(handle, id); },
        .on_icon_event = [handle](TrayEventKind kind) { on_tray_icon_event(handle, kind); },
    };
    return handle.app->create_tray(std::move(menu));
}

void on_menu_event(const AppHandle& handle, std::string_view item_id) {
    if (item_id == "quit") handle.app->request_exit(0);
    else if (item_id == "show") show_main_window(handle);
}

void on_tray_icon_event(const AppHandle& handle, TrayEventKind kind) {
    log_line("[Tray] Event: {}", static_cast<int>(kind));
    if (kind != TrayEventKind::click) return;
    log_line("[Tray] Click detected!");
    show_main_window(handle);
}

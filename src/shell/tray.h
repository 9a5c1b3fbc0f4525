#pragma once
// The tray icon's menu and handlers.
#include <expected>
#include <string>
#include <string_view>

#include "core/app_handle.h"

inline constexpr std::string_view TRAY_TOOLTIP = "Quendrava - Hold Ctrl+Shift+Space to dictate";

// Adds the menu ("Show Window", "Quit Quendrava"), tooltip and handlers to the tray icon.
std::expected<void, std::string> create_tray_menu(const AppHandle& handle);

void on_menu_event(const AppHandle& handle, std::string_view item_id);
void on_tray_icon_event(const AppHandle& handle, TrayEventKind kind);

#pragma once
// Where no tray host shows the icon (stock GNOME), the tray menu is out of
// reach: its items are also actions of the application, which the desktop and
// `gapplication action <id> <item>` (D-Bus org.freedesktop.Application) call.
#include <gio/gio.h>

#include "core/desktop_app.h"

// Adds one action per menu item, named by the item's id; activating it calls
// the menu's handler with that id on the main thread. `menu` must outlive the
// application.
void export_tray_actions(GApplication* application, const TrayMenu& menu);

// Asks the session bus whether a StatusNotifierWatcher runs, and the X screen
// whether a system tray does (the indicator falls back to one); logs how to
// show and quit the program when neither does. Does not wait.
void report_missing_tray_host(GApplication* application);

#pragma once
// The GTK3/WebKitGTK application: windows by label, each with one web view
// showing a page of the embedded asset table, the bridge to the program's
// commands and the shell's services, and the tray icon.
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <vector>

#include "config/generated_context.h"
#include "desktop/active_window_watch.h"
#include "core/desktop_app.h"
#include "desktop/page_messages.h"
#include "desktop/shell_handlers.h"

class GtkDesktopApp : public DesktopApp, public std::enable_shared_from_this<GtkDesktopApp> {
public:
    GtkDesktopApp(GtkApplication* application, const GeneratedContext& context, ShellHandlers handlers);

    // Main thread, once: the windows of the configuration and the configured tray icon.
    std::expected<void, std::string> build_from_configuration();
    int exit_code() const { return exit_code_; }
    AppHandle handle() { return AppHandle{shared_from_this()}; }
    const ShellHandlers& handlers() const { return handlers_; }

    void emit_to_pages(std::string_view event, const Json& payload) override;
    bool has_window(std::string_view label) override;
    std::expected<bool, std::string> is_window_visible(std::string_view label) override;
    std::expected<void, std::string> show_window(std::string_view label) override;
    std::expected<void, std::string> unminimize_window(std::string_view label) override;
    std::expected<void, std::string> focus_window(std::string_view label) override;
    std::expected<void, std::string> hide_window(std::string_view label) override;
    bool any_window_visible() override;
    std::expected<void, std::string> create_window(const WindowDefinition& definition) override;
    std::expected<void, std::string> bring_to_front() override;
    OtherWindow last_other_window() override { return active_window_watch_.last_other_window(); }
    // Floating-window operations: gtk_desktop_app_indicator.cpp.
    std::expected<std::vector<Monitor>, std::string> available_monitors() override;
    std::expected<void, std::string> set_window_position(std::string_view label, std::int32_t x,
                                                         std::int32_t y) override;
    std::expected<void, std::string> set_window_always_on_top(std::string_view label, bool on_top) override;
    std::expected<void, std::string> set_window_ignore_cursor_events(std::string_view label, bool ignore) override;
    std::expected<std::string, std::string> window_page_address(std::string_view label) override;
    std::expected<void, std::string> create_tray(TrayMenu menu) override;
    void run_on_main_thread(std::function<void()> work) override;
    void request_exit(int code) override;

    struct PageWindow {
        GtkDesktopApp* app;
        std::string label;
        std::string page_address;  // the page the window was made with
        GtkWindow* window;
        WebKitWebView* view;
    };

    // Called from the web views' signal handlers (main thread).
    void handle_page_message(PageWindow& source, std::string_view text);
    void handle_close_request(PageWindow& source, WindowEvent& event);
    void serve_scheme_request(WebKitURISchemeRequest* request);

private:
    PageWindow* find_window(std::string_view label);
    bool is_own_window(std::uint64_t xid) const;
    std::expected<void, std::string> make_window(const WindowDefinition& definition);
    void answer(PageWindow& target, std::int64_t id, const CommandResult& result);
    CommandResponder responder_for(PageWindow& target, std::int64_t id);
    void call_service(PageWindow& source, const PageMessage& message);
    std::expected<void, std::string> with_window(std::string_view label,
                                                 const std::function<void(PageWindow&)>& operation);

    GtkApplication* application_;
    const GeneratedContext& context_;
    ShellHandlers handlers_;
    WebKitWebContext* web_context_ = nullptr;
    std::vector<std::unique_ptr<PageWindow>> windows_;  // main thread only
    AppIndicator* indicator_ = nullptr;
    std::optional<TrayMenu> tray_menu_;
    ActiveWindowWatch active_window_watch_;
    int exit_code_ = 0;
};

#include "desktop/gtk_desktop_app.h"

#include <gdk/gdkx.h>

#include "core/log.h"
#include "core/log_value.h"
#include "core/runtime.h"
#include "config/page_serving.h"
#include "desktop/builtin_services.h"
#include "desktop/main_thread.h"
#include "config/page_bridge_script.h"
#include "desktop/tray_actions.h"
#include "desktop/page_message_text.h"
#include "desktop/page_origin.h"
#include "desktop/services/url_opener.h"
#include "desktop/web_view_guards.h"

namespace {
constexpr const char* MESSAGE_HANDLER = "quendrava";
// The world of the relay below: the pages' own scripts, and every frame of
// another origin, have no handle on the message handler that lives in it.
constexpr const char* BRIDGE_WORLD = "quendrava-bridge";
// The pages' own background (body of frontend/main/style.css), painted by the
// window and the web view before the first page frame, so start-up is never a
// light flash.
constexpr GdkRGBA PAGE_BACKGROUND{5 / 255.0, 5 / 255.0, 5 / 255.0, 1.0};
constexpr const char* PAGE_BACKGROUND_CSS = "window { background-color: #050505; }";

std::string bridge_relay_script() {
    return fmt::format(R"JS((() => {{
  const handler = window.webkit.messageHandlers.{};
  document.addEventListener('{}', (event) => {{
    // As a JSON literal: the handler's conversion to UTF-8 would stop at a lone surrogate.
    if (typeof event.detail === 'string') handler.postMessage(JSON.stringify(event.detail));
  }}, true);
}})();)JS",
                       MESSAGE_HANDLER, PAGE_BRIDGE_EVENT);
}

void add_page_script(WebKitUserContentManager* content, const std::string& source, const char* world) {
    // Top-level documents of our own pages only, before their scripts run.
    const char* local_pages[] = {"quendrava://*/*", nullptr};
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                 world, local_pages, nullptr)
              : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, local_pages, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

void paint_page_background(GtkWidget* window) {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, PAGE_BACKGROUND_CSS, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto& source = *static_cast<GtkDesktopApp::PageWindow*>(data);
    // As bytes with their length, though the relay's literal holds no NUL.
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(webkit_javascript_result_get_js_value(result));
    gsize size = 0;
    const void* content = bytes ? g_bytes_get_data(bytes, &size) : nullptr;
    auto literal = content ? std::string_view(static_cast<const char*>(content), size) : std::string_view();
    source.app->handle_page_message(source, relayed_message_text(literal).value_or(""));
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto& source = *static_cast<GtkDesktopApp::PageWindow*>(data);
    WindowEvent event{WindowEventKind::close_requested};
    source.app->handle_close_request(source, event);
    return event.close_prevented;
}

// Pages of our own scheme stay in the window; addresses the browser can show
// go to the system browser; nothing else loads, so the window never leaves
// our pages (on about:blank it would be empty and without its bridge).
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string target = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && may_load_in_frame(target)) return FALSE;
    webkit_policy_decision_ignore(decision);
    // Our pages open no second windows of their own.
    if (is_local_page_uri(target)) return TRUE;
    if (!opens_in_system_browser(target)) {
        log_line("[Window] Refused a navigation to {}", log_value(target));
        return TRUE;
    }
    log_line("[Window] Opening {} in the system browser", log_value(target));
    spawn_task([target] {
        if (auto opened = open_url(target); !opened) {
            log_line("[Window] Could not open {}: {}", log_value(target), log_value(opened.error()));
        }
    });
    return TRUE;
}

// A window whose page is not ours has lost its bridge; shown, it gets its page back.
void restore_own_page(const GtkDesktopApp::PageWindow& window) {
    const char* uri = webkit_web_view_get_uri(window.view);
    if (uri && is_local_page_uri(uri)) return;
    log_line("[Window] Window {} shows {}; loading its page again", window.label, log_value(uri ? uri : ""));
    webkit_web_view_load_uri(window.view, window.page_address.c_str());
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    static_cast<GtkDesktopApp*>(data)->serve_scheme_request(request);
}

void on_menu_item(GtkMenuItem* item, gpointer data) {
    auto* menu = static_cast<TrayMenu*>(data);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "quendrava-item-id"));
    if (menu->on_menu && id) menu->on_menu(id);
}

guint32 server_time(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) return gdk_x11_get_server_time(gdk_window);
    return GDK_CURRENT_TIME;
}
}  // namespace

GtkDesktopApp::GtkDesktopApp(GtkApplication* application, const GeneratedContext& context, ShellHandlers handlers)
    : application_(application), context_(context), handlers_(std::move(handlers)) {}

std::expected<void, std::string> GtkDesktopApp::build_from_configuration() {
    web_context_ = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(web_context_, std::string(PAGE_SCHEME).c_str(), on_scheme_request, this,
                                           nullptr);
    auto* security = webkit_web_context_get_security_manager(web_context_);
    // Module scripts need an origin that counts as secure and allows CORS.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(PAGE_SCHEME).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(PAGE_SCHEME).c_str());

    const auto& icon = context_.default_window_icon;
    GdkPixbuf* window_icon = gdk_pixbuf_new_from_data(icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                      icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_default_icon(window_icon);
    g_object_unref(window_icon);

    // Before our windows exist: the window in front now is the one the user
    // launched us from, and the window manager may hand ours the focus
    // before a watch started after them would have seen it.
    active_window_watch_.start([this](std::uint64_t xid) { return is_own_window(xid); });

    for (const auto& definition : context_.configuration.windows) {
        if (!definition.create_at_start) continue;
        if (auto made = make_window(definition); !made) return made;
    }

    // The configured tray icon carries the image; setup adds its menu and tooltip.
    const auto& tray = context_.tray_image;
    g_autoptr(GdkPixbuf) tray_pixbuf = gdk_pixbuf_new_from_data(tray.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                                tray.width, tray.height, tray.width * 4, nullptr,
                                                                nullptr);
    g_autofree char* icon_folder = g_build_filename(g_get_user_runtime_dir(), "io.quendrava.app", nullptr);
    g_mkdir_with_parents(icon_folder, 0700);
    g_autofree char* icon_path = g_build_filename(icon_folder, "tray-icon.png", nullptr);
    GError* error = nullptr;
    if (!gdk_pixbuf_save(tray_pixbuf, icon_path, "png", &error, nullptr)) {
        std::string text = error->message;
        g_error_free(error);
        return std::unexpected("cannot write the tray image: " + text);
    }
    auto id = context_.configuration.tray_icon.id.value_or("main");
    indicator_ = app_indicator_new(id.c_str(), icon_path, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator_) return std::unexpected("cannot create the tray icon");
    app_indicator_set_icon_full(indicator_, icon_path, context_.configuration.product_name.c_str());
    return {};
}

std::expected<void, std::string> GtkDesktopApp::make_window(const WindowDefinition& definition) {
    if (find_window(definition.label)) return std::unexpected("a window labelled " + definition.label + " exists");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* gtk_window = GTK_WINDOW(window);
    gtk_window_set_title(gtk_window, definition.title.value_or(definition.label).c_str());
    gtk_window_set_default_size(gtk_window, definition.size.width, definition.size.height);
    if (definition.minimum_size) {
        GdkGeometry hints{};
        hints.min_width = definition.minimum_size->width;
        hints.min_height = definition.minimum_size->height;
        gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (!definition.resizable) gtk_widget_set_size_request(window, definition.size.width, definition.size.height);
    gtk_window_set_resizable(gtk_window, definition.resizable);
    gtk_window_set_decorated(gtk_window, definition.decorations);
    gtk_window_set_keep_above(gtk_window, definition.always_on_top);
    gtk_window_set_skip_taskbar_hint(gtk_window, definition.skip_taskbar);
    gtk_window_set_skip_pager_hint(gtk_window, definition.skip_taskbar);
    gtk_window_set_accept_focus(gtk_window, definition.focus);
    gtk_window_set_focus_on_map(gtk_window, definition.focus);
    // A window that never takes the focus is a floating notice, not a dialog.
    if (!definition.focus) gtk_window_set_type_hint(gtk_window, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
    if (definition.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
            gtk_widget_set_visual(window, visual);
        }
        gtk_widget_set_app_paintable(window, TRUE);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (context_.configuration.global_script_interface) {
        // The relay first, so it listens before the bridge can send.
        add_page_script(content, bridge_relay_script(), BRIDGE_WORLD);
        for (const auto& script : context_.page_scripts) add_page_script(content, script, nullptr);
    }
    webkit_user_content_manager_register_script_message_handler_in_world(content, MESSAGE_HANDLER, BRIDGE_WORLD);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                              "user-content-manager", content, nullptr));
    g_object_unref(content);
    if (definition.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    } else {
        webkit_web_view_set_background_color(view, &PAGE_BACKGROUND);
        paint_page_background(window);
    }

    auto page_window =
        std::make_unique<PageWindow>(PageWindow{this, definition.label, page_url(definition.page), gtk_window, view});
    g_signal_connect(content, "script-message-received::quendrava", G_CALLBACK(on_script_message), page_window.get());
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), page_window.get());
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    guard_web_view(view, page_window->label.c_str());

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    gtk_application_add_window(application_, gtk_window);
    webkit_web_view_load_uri(view, page_window->page_address.c_str());
    if (definition.visible) {
        if (definition.focus) gtk_window_present(gtk_window);
        else gtk_widget_show(window);
    } else {
        // Realised though hidden, so the page loads and hears events at once.
        gtk_widget_realize(window);
    }
    windows_.push_back(std::move(page_window));
    return {};
}

void GtkDesktopApp::serve_scheme_request(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto page = serve_page(context_.page_assets, path ? path : "/");
    if (!page) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, page.error().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto size = static_cast<gint64>(page->bytes.size());
    GBytes* bytes = g_bytes_new(page->bytes.data(), page->bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_content_type(response, page->media_type.c_str());
    // Only the media type: the configuration sets no content-security policy.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", page->media_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void GtkDesktopApp::handle_page_message(PageWindow& source, std::string_view text) {
    const char* uri = webkit_web_view_get_uri(source.view);
    std::string page = uri ? uri : "";
    if (!is_local_page_uri(page)) {
        // A foreign page gets no answer at all, not even a refusal.
        log_line("[Window] Ignored a bridge call from {} in window {}", log_value(page), source.label);
        return;
    }
    auto message = parse_page_message(text);
    if (!message) {
        const auto& refusal = message.error();
        // The error may quote the message, which the page wrote.
        log_line("[Window] Refused a malformed bridge message: {}", log_value(refusal.text));
        if (refusal.id) answer(source, *refusal.id, std::unexpected(refusal.text));
        return;
    }
    if (message->kind == PageMessage::Kind::service) {
        call_service(source, *message);
        return;
    }
    auto responder = responder_for(source, message->id);
    if (!handlers_.invoke || !handlers_.invoke(handle(), message->command, message->args, responder)) {
        responder(std::unexpected(fmt::format("Command {} not found", message->command)));
    }
}

void GtkDesktopApp::call_service(PageWindow& source, const PageMessage& message) {
    const char* uri = webkit_web_view_get_uri(source.view);
    bool local = uri && is_local_page_uri(uri);
    if (auto allowed =
            check_service_call(context_.page_permissions, source.label, local, message.service, message.operation);
        !allowed) {
        answer(source, message.id, std::unexpected(allowed.error()));
        return;
    }
    auto responder = responder_for(source, message.id);
    if (builtin_service_is_awaited(message.service)) {
        spawn_task([](CommandResponder respond, std::string service, std::string operation) -> Task<void> {
            try {
                respond(co_await call_awaited_builtin_service(std::move(service), std::move(operation)));
            } catch (const std::exception& error) {
                respond(std::unexpected(std::string(error.what())));
            }
        }(responder, message.service, message.operation));
        return;
    }
    if (!builtin_service_may_block(message.service)) {
        responder(call_builtin_service(context_, message.service, message.operation, message.args));
        return;
    }
    spawn_task([this, responder, message] {
        responder(call_builtin_service(context_, message.service, message.operation, message.args));
    });
}

CommandResponder GtkDesktopApp::responder_for(PageWindow& target, std::int64_t id) {
    // Windows are never destroyed, so the pointer outlives every call.
    PageWindow* window = &target;
    return [this, window, id](CommandResult result) {
        post_to_main([this, window, id, result = std::move(result)] { answer(*window, id, result); });
    };
}

void GtkDesktopApp::answer(PageWindow& target, std::int64_t id, const CommandResult& result) {
    auto script = reply_script(id, result);
    webkit_web_view_evaluate_javascript(target.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void GtkDesktopApp::handle_close_request(PageWindow& source, WindowEvent& event) {
    if (handlers_.window_event) handlers_.window_event(handle(), source.label, event);
}

void GtkDesktopApp::emit_to_pages(std::string_view event, const Json& payload) {
    auto script = event_script(event, payload);
    post_to_main([this, script = std::move(script)] {
        for (auto& window : windows_) {
            webkit_web_view_evaluate_javascript(window->view, script.c_str(), static_cast<gssize>(script.size()),
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
        }
    });
}

GtkDesktopApp::PageWindow* GtkDesktopApp::find_window(std::string_view label) {
    for (auto& window : windows_) {
        if (window->label == label) return window.get();
    }
    return nullptr;
}

std::expected<void, std::string> GtkDesktopApp::with_window(std::string_view label,
                                                            const std::function<void(PageWindow&)>& operation) {
    return run_on_main_and_wait([&]() -> std::expected<void, std::string> {
        auto* window = find_window(label);
        if (!window) return std::unexpected(fmt::format("window {} not found", label));
        operation(*window);
        return {};
    });
}

bool GtkDesktopApp::has_window(std::string_view label) {
    return run_on_main_and_wait([&] { return find_window(label) != nullptr; });
}

std::expected<bool, std::string> GtkDesktopApp::is_window_visible(std::string_view label) {
    bool visible = false;
    auto found = with_window(label, [&](PageWindow& w) { visible = gtk_widget_get_visible(GTK_WIDGET(w.window)); });
    if (!found) return std::unexpected(found.error());
    return visible;
}

std::expected<void, std::string> GtkDesktopApp::show_window(std::string_view label) {
    return with_window(label, [](PageWindow& w) {
        gtk_widget_show(GTK_WIDGET(w.window));
        restore_own_page(w);
    });
}

std::expected<void, std::string> GtkDesktopApp::unminimize_window(std::string_view label) {
    return with_window(label, [](PageWindow& w) { gtk_window_deiconify(w.window); });
}

std::expected<void, std::string> GtkDesktopApp::focus_window(std::string_view label) {
    std::expected<void, std::string> outcome;
    auto found = with_window(label, [&](PageWindow& w) {
        if (!gtk_window_get_accept_focus(w.window)) {
            outcome = std::unexpected(fmt::format("window {} does not take the focus", w.label));
            return;
        }
        gtk_window_present_with_time(w.window, server_time(w.window));
    });
    if (!found) return found;
    return outcome;
}

std::expected<void, std::string> GtkDesktopApp::hide_window(std::string_view label) {
    return with_window(label, [](PageWindow& w) { gtk_widget_hide(GTK_WIDGET(w.window)); });
}

bool GtkDesktopApp::any_window_visible() {
    return run_on_main_and_wait([&] {
        for (auto& window : windows_) {
            if (gtk_widget_get_visible(GTK_WIDGET(window->window))) return true;
        }
        return false;
    });
}

bool GtkDesktopApp::is_own_window(std::uint64_t xid) const {
    for (const auto& w : windows_) {
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w->window));
        if (gdk_window && GDK_IS_X11_WINDOW(gdk_window) && gdk_x11_window_get_xid(gdk_window) == xid) return true;
    }
    return false;
}

std::expected<void, std::string> GtkDesktopApp::create_window(const WindowDefinition& definition) {
    return run_on_main_and_wait([&] { return make_window(definition); });
}

std::expected<void, std::string> GtkDesktopApp::bring_to_front() {
    const auto& main_label = context_.configuration.windows.front().label;
    return with_window(main_label, [](PageWindow& w) {
        gdk_notify_startup_complete();
        gtk_window_present_with_time(w.window, server_time(w.window));
    });
}

std::expected<void, std::string> GtkDesktopApp::create_tray(TrayMenu menu) {
    return run_on_main_and_wait([&]() -> std::expected<void, std::string> {
        tray_menu_ = std::move(menu);
        export_tray_actions(G_APPLICATION(application_), *tray_menu_);
        report_missing_tray_host(G_APPLICATION(application_));
        if (!indicator_) return std::unexpected("no tray icon");
        GtkWidget* gtk_menu = gtk_menu_new();
        for (const auto& item : tray_menu_->items) {
            GtkWidget* menu_item = gtk_menu_item_new_with_label(item.text.c_str());
            g_object_set_data_full(G_OBJECT(menu_item), "quendrava-item-id", g_strdup(item.id.c_str()), g_free);
            g_signal_connect(menu_item, "activate", G_CALLBACK(on_menu_item), &*tray_menu_);
            gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu), menu_item);
        }
        gtk_widget_show_all(gtk_menu);
        app_indicator_set_menu(indicator_, GTK_MENU(gtk_menu));
        // Indicators have no tooltip; hosts show the title in its place.
        app_indicator_set_title(indicator_, tray_menu_->tooltip.c_str());
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
        return {};
    });
}

void GtkDesktopApp::run_on_main_thread(std::function<void()> work) { post_to_main(std::move(work)); }

void GtkDesktopApp::request_exit(int code) {
    post_to_main([this, code] {
        if (handlers_.run_event) handlers_.run_event(handle(), RunEvent::exit_requested);
        exit_code_ = code;
        g_application_quit(G_APPLICATION(application_));
    });
}

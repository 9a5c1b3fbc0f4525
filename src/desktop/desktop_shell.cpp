#include "desktop/desktop_shell.h"

#include <gtk/gtk.h>

#include "core/log.h"
#include "core/runtime.h"
#include "desktop/gtk_desktop_app.h"
#include "desktop/main_thread.h"

namespace {
struct ShellRun {
    const GeneratedContext* context;
    ShellHandlers handlers;
    std::shared_ptr<GtkDesktopApp> app;
    bool activated_once = false;
    int failure_status = 0;
};

// A source that is never ready: its prepare step runs once per pass of the
// loop, after the previous pass has dispatched everything pending.
struct LoopPassSource {
    GSource source;
    ShellRun* run;
};

gboolean on_loop_pass(GSource* source, gint* timeout) {
    auto* run = reinterpret_cast<LoopPassSource*>(source)->run;
    *timeout = -1;
    if (run->app && run->handlers.run_event) run->handlers.run_event(run->app->handle(), RunEvent::main_events_cleared);
    return FALSE;
}

GSourceFuncs LOOP_PASS_FUNCS{on_loop_pass, nullptr, nullptr, nullptr, nullptr, nullptr};

void on_startup(GApplication* application, gpointer data) {
    auto* run = static_cast<ShellRun*>(data);
    // GTK's own start-up (run just before this handler) sets the class to the
    // program name with a capital first letter; ours must stay as it is.
    gdk_set_program_class(run->context->configuration.identifier.c_str());
    run->app = std::make_shared<GtkDesktopApp>(GTK_APPLICATION(application), *run->context, run->handlers);
    // Hidden windows still keep the program alive; only an exit request ends it.
    g_application_hold(application);
    if (auto built = run->app->build_from_configuration(); !built) {
        log_line("{}", built.error());
        run->failure_status = 1;
        g_application_quit(application);
        return;
    }
    if (run->handlers.setup) {
        if (auto ready = run->handlers.setup(run->app->handle()); !ready) {
            log_line("{}", ready.error());
            run->failure_status = 1;
            g_application_quit(application);
            return;
        }
    }
    GSource* pass = g_source_new(&LOOP_PASS_FUNCS, sizeof(LoopPassSource));
    reinterpret_cast<LoopPassSource*>(pass)->run = run;
    g_source_attach(pass, nullptr);
    g_source_unref(pass);
}

void on_activate(GApplication*, gpointer data) {
    auto* run = static_cast<ShellRun*>(data);
    if (!run->activated_once) {
        run->activated_once = true;  // our own launch
        return;
    }
    if (!run->app || !run->handlers.second_instance) return;
    // Another launch of the program handed itself to us.
    auto handle = run->app->handle();
    auto callback = run->handlers.second_instance;
    spawn_task([handle, callback] { callback(handle, {}, {}); });
}
}  // namespace

int run_desktop_shell(const GeneratedContext& context, ShellHandlers handlers) {
    const auto& identifier = context.configuration.identifier;
    // The window class is the program's identifier, like its bundle identifier
    // elsewhere (set again once GTK has started).
    g_set_prgname(identifier.c_str());
    mark_main_thread();
    // WebKit's memory monitor in this process reads /proc/meminfo a byte at a
    // time every few seconds, the largest part of what the program costs while
    // idle; the page processes still watch their own memory. Set before any
    // other thread reads the environment; a value the user set is kept.
    g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);

    ShellRun run{&context, std::move(handlers), nullptr};
    GtkApplication* application = gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(application, "startup", G_CALLBACK(on_startup), &run);
    g_signal_connect(application, "activate", G_CALLBACK(on_activate), &run);
    char program[] = "quendrava";
    char* argv[] = {program, nullptr};
    int status = g_application_run(G_APPLICATION(application), 1, argv);
    if (run.failure_status != 0) return run.failure_status;
    if (status != 0) return status;
    return run.app ? run.app->exit_code() : 0;
}

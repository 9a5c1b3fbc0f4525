#pragma once
// GTK and GDK may only be touched on the thread that runs the main loop (the
// process's first thread). Workers hand the work to that loop and wait.
#include <chrono>
#include <expected>
#include <functional>
#include <future>
#include <glib.h>
#include <memory>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

inline bool on_gtk_main_thread() { return syscall(SYS_gettid) == getpid(); }

// Runs `work` on the main thread and returns its answer. A loop that does not
// answer within 5 s counts as unavailable (`no_answer`), so a worker never
// hangs on a loop that is not running. An idle source on the default context
// always runs on the thread that iterates it; g_main_context_invoke would run
// the work on the calling thread whenever no loop owns the context.
template <typename T>
std::expected<T, std::string> on_gtk_thread(std::function<std::expected<T, std::string>()> work,
                                            const std::string& no_answer) {
    using Answer = std::expected<T, std::string>;
    if (on_gtk_main_thread()) return work();
    struct Handover {
        std::function<Answer()> work;
        std::promise<Answer> answer;
    };
    auto handover = std::make_shared<Handover>();
    handover->work = std::move(work);
    auto future = handover->answer.get_future();
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto& shared = *static_cast<std::shared_ptr<Handover>*>(data);
            shared->answer.set_value(shared->work());
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Handover>(handover),
        [](gpointer data) { delete static_cast<std::shared_ptr<Handover>*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::unexpected(no_answer);
    return future.get();
}

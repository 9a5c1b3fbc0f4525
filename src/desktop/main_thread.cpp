#include "desktop/main_thread.h"

#include <glib.h>

#include <thread>

namespace {
std::thread::id MAIN_THREAD_ID;

gboolean run_posted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }
}  // namespace

void mark_main_thread() { MAIN_THREAD_ID = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == MAIN_THREAD_ID; }

void post_to_main(std::function<void()> work) {
    if (on_main_thread()) {
        work();
        return;
    }
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)),
                               drop_posted);
}

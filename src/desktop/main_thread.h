#pragma once
// Hands work to the GTK main loop. GTK, GDK and WebKit are touched only there.
#include <functional>
#include <future>
#include <type_traits>

// Remembers the calling thread as the main thread; called once before the loop runs.
void mark_main_thread();
bool on_main_thread();

// Runs `work` on the main thread: at once when called there, else from the loop.
void post_to_main(std::function<void()> work);

// Runs `work` on the main thread and waits for its result. Never call it from
// a thread the main thread may be waiting for.
template <typename F>
auto run_on_main_and_wait(F work) -> std::invoke_result_t<F> {
    if (on_main_thread()) return work();
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
    auto result = task->get_future();
    post_to_main([task] { (*task)(); });
    return result.get();
}

#include "platform/linux/pulse_defaults.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// A sound server that takes longer than this is as good as none for a press.
constexpr std::chrono::milliseconds ANSWER_WITHIN{1000};

struct LoopFree {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextEnd {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct OperationEnd {
    void operator()(pa_operation* operation) const {
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
};

struct Answer {
    bool arrived = false;
    bool names_both = false;
};

void on_server_info(pa_context* /*context*/, const pa_server_info* info, void* user) {
    auto* answer = static_cast<Answer*>(user);
    answer->arrived = true;
    answer->names_both = info != nullptr && info->default_sink_name != nullptr && info->default_source_name != nullptr;
}

// One bounded turn of the loop; false once the time is up or the loop fails.
bool turn(pa_mainloop* loop, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    return pa_mainloop_prepare(loop, static_cast<int>(left.count())) >= 0 && pa_mainloop_poll(loop) >= 0 &&
           pa_mainloop_dispatch(loop) >= 0;
}

}  // namespace

bool pulse_has_default_devices() {
    const auto deadline = Clock::now() + ANSWER_WITHIN;
    std::unique_ptr<pa_mainloop, LoopFree> loop(pa_mainloop_new());
    if (!loop) return false;
    // Declared after the loop: the context goes first.
    std::unique_ptr<pa_context, ContextEnd> context(pa_context_new(pa_mainloop_get_api(loop.get()), "Quendrava"));
    if (!context) return false;
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;

    Answer answer;
    std::unique_ptr<pa_operation, OperationEnd> query;
    while (!answer.arrived) {
        const pa_context_state_t state = pa_context_get_state(context.get());
        if (!PA_CONTEXT_IS_GOOD(state)) return false;
        if (state == PA_CONTEXT_READY && !query) {
            query.reset(pa_context_get_server_info(context.get(), &on_server_info, &answer));
            if (!query) return false;
        }
        if (!turn(loop.get(), deadline)) return false;
    }
    return answer.names_both;
}

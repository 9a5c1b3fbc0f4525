#include "app/startup_threads.h"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace {
struct ThreadStart {
    std::string name;
    std::function<void()> body;
};

void* thread_main(void* data) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(data));
    // Linux limits thread names to 15 bytes.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    start->body();
    return nullptr;
}
}  // namespace

std::expected<void, std::string> run_thread_with_stack(const std::string& name, std::size_t stack_bytes,
                                                       std::function<void()> body, ThreadEnd end) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (int error = pthread_attr_setstacksize(&attributes, stack_bytes); error != 0) {
        pthread_attr_destroy(&attributes);
        return std::unexpected(std::string(std::strerror(error)));
    }
    auto* start = new ThreadStart{name, std::move(body)};
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, thread_main, start);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete start;
        return std::unexpected(std::string(std::strerror(error)));
    }
    if (end == ThreadEnd::join) pthread_join(thread, nullptr);
    else pthread_detach(thread);
    return {};
}

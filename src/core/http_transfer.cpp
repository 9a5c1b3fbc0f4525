#include "core/http_transfer.h"

#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/log.h"

namespace {

using Completion = std::function<void(CURLcode)>;

class TransferLoop {
public:
    TransferLoop() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        if (multi_ == nullptr) {
            log_line("Failed to create HTTP client: libcurl could not create a multi handle");
            std::_Exit(101);
        }
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, MAX_IDLE_CONNECTIONS);
        std::thread([this] { run(); }).detach();
    }

    void add(CURL* easy, Completion done) {
        {
            std::lock_guard guard(lock_);
            incoming_.emplace_back(easy, std::move(done));
        }
        curl_multi_wakeup(multi_);
    }

private:
    void take_incoming() {
        std::vector<std::pair<CURL*, Completion>> added;
        {
            std::lock_guard guard(lock_);
            added.swap(incoming_);
        }
        for (auto& [easy, done] : added) {
            if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
                done(CURLE_FAILED_INIT);
                continue;
            }
            running_.emplace(easy, std::move(done));
        }
    }

    void finish_done_transfers() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            CURLcode code = message->data.result;
            curl_multi_remove_handle(multi_, easy);
            auto found = running_.find(easy);
            if (found == running_.end()) continue;
            Completion done = std::move(found->second);
            running_.erase(found);
            done(code);
        }
    }

    [[noreturn]] void run() {
        for (;;) {
            take_incoming();
            int still_running = 0;
            curl_multi_perform(multi_, &still_running);
            finish_done_transfers();
            // Wakes for socket activity, libcurl's own timers, or a new transfer.
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    CURLM* multi_ = nullptr;
    std::mutex lock_;
    std::vector<std::pair<CURL*, Completion>> incoming_;
    std::unordered_map<CURL*, Completion> running_;  // touched by the loop thread only
};

// Built on first use and never destroyed: transfers may still run while the
// process exits.
TransferLoop& transfer_loop() {
    static auto* loop = new TransferLoop();
    return *loop;
}

}  // namespace

Task<CURLcode> perform_transfer(CURL* easy) {
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(CURLcode)>(
        [easy](auto handler) {
            auto executor = asio::get_associated_executor(handler);
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            transfer_loop().add(easy, [executor, shared](CURLcode code) {
                asio::post(executor, [shared, code] { (*shared)(code); });
            });
        },
        asio::use_awaitable);
}

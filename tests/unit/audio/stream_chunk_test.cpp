// stream_chunk against a cloud service on loopback.
#include <gtest/gtest.h>

#include "core/runtime.h"
#include <httplib.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "capture_fixture.h"
#include "engine/input_level.h"

namespace {


// One server for the whole binary: the cloud client reads its base URL once.
struct Reply {
    int status = 200;
    std::string body;
};

class LoopbackService {
public:
    LoopbackService() {
        server_.Post("/transcribe/raw", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard guard(lock_);
            ++requests_;
            last_audio_ = request.has_file("audio") ? request.get_file_value("audio").content : std::string{};
            response.status = reply_.status;
            response.set_content(reply_.body, "application/json");
        });
        // Bound and listening from here on; connections queue until the loop runs.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop() before the accept loop runs is lost and the join would hang.
        while (!server_.is_running()) std::this_thread::yield();
        const std::string url = "http://127.0.0.1:" + std::to_string(port_);
        setenv("QUENDRAVA_API_BASE_URL", url.c_str(), 1);
    }
    ~LoopbackService() {
        server_.stop();
        thread_.join();
    }

    void reply_with(Reply reply) {
        std::lock_guard guard(lock_);
        reply_ = std::move(reply);
        requests_ = 0;
        last_audio_.clear();
    }
    int requests() {
        std::lock_guard guard(lock_);
        return requests_;
    }
    std::string last_audio() {
        std::lock_guard guard(lock_);
        return last_audio_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex lock_;
    Reply reply_;
    int requests_ = 0;
    std::string last_audio_;
};

LoopbackService& service() {
    static LoopbackService instance;
    return instance;
}

class StreamChunkTest : public CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        service();
    }

    static void capture_seconds(double seconds) {
        std::vector<float> samples(static_cast<std::size_t>(seconds * 16000));
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 50) / 100.0f;
        dictation_with(16000, samples);
    }
};

TEST_F(StreamChunkTest, ShortCaptureMakesNoRequest) {
    service().reply_with({200, R"({"text":"too early"})"});
    capture_seconds(2.9);
    EXPECT_TRUE(wait_for_task(stream_chunk()).is_null());
    EXPECT_EQ(service().requests(), 0);
}

TEST_F(StreamChunkTest, SendsTheWholeCaptureAndAnswersTheTextUntrimmed) {
    service().reply_with({200, R"({"text":"  hello there \n"})"});
    capture_seconds(3.0);
    const Json answer = wait_for_task(stream_chunk());
    ASSERT_TRUE(answer.is_string());
    EXPECT_EQ(answer.get<std::string>(), "  hello there \n");
    ASSERT_EQ(service().requests(), 1);
    const WavBytes expected = capture_so_far().value();
    EXPECT_EQ(service().last_audio(), std::string(expected.begin(), expected.end()));

    // Each call sends everything from the start again.
    capture_seconds(4.0);
    ASSERT_TRUE(wait_for_task(stream_chunk()).is_string());
    EXPECT_EQ(service().last_audio().size(), 44u + 2u * 64000u);
}

TEST_F(StreamChunkTest, BlankRepliesAnswerNullAndEveryOtherTextAsItIs) {
    capture_seconds(3.0);
    struct Case {
        const char* body;
        Json answer;
    };
    const Case cases[] = {
        {R"({"text":""})", nullptr},
        {R"({"text":" \n\t\r\f\u000b "})", nullptr},
        {R"({"text":null})", nullptr},
        {R"({})", nullptr},
        // White space beyond ASCII: ideographic, no-break, em, narrow no-break,
        // line separator, next line.
        {R"({"text":"\u3000"})", nullptr},
        {R"({"text":"\u00a0"})", nullptr},
        {R"({"text":" \u2003\u202f\u2028\u0085\u3000 "})", nullptr},
        // Not white space: a zero-width space and a byte-order mark are text.
        {R"({"text":"\u200b"})", "\u200b"},
        {R"({"text":"\ufeff"})", "\ufeff"},
        {R"({"text":"\u3000hi\u00a0"})", "\u3000hi\u00a0"},
        {R"({"text":" ."})", " ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        service().reply_with({200, c.body});
        testing::internal::CaptureStderr();
        EXPECT_EQ(wait_for_task(stream_chunk()), c.answer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(service().requests(), 1);
    }
}

TEST_F(StreamChunkTest, FailingRequestLogsOneLineAndAnswersNull) {
    service().reply_with({500, R"({"error":"recogniser down"})"});
    capture_seconds(3.5);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(wait_for_task(stream_chunk()).is_null());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "Streaming chunk error: recogniser down (HTTP 500)\n");
}

}  // namespace

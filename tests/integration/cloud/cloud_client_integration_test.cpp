// The real client against the cloud stand-in on loopback.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include "core/runtime.h"
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "speech/cloud_client.h"
#include "speech/cloud_requests.h"
#include "speech/http_client.h"
#include "speech/reply_limits.h"
#include "standin_process.h"
#include "../../support/process_state_reset.h"

namespace {

const std::string SENTENCE = "hello world this is a test";
constexpr std::string_view DECODING = "error decoding response body";

using Result = std::expected<std::string, CloudError>;

class CloudClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto started = CloudStandinProcess::start({SENTENCE, "the quick brown fox jumps over the lazy dog"});
        ASSERT_TRUE(started.has_value()) << started.error();
        standin = std::move(*started).release();
        // Loopback only: a proxy from the environment must not carry the requests elsewhere.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            unsetenv(name);
        }
        // The client reads the base URL once, on its first request.
        setenv("QUENDRAVA_API_BASE_URL", standin->base_url().c_str(), 1);
        folder = std::filesystem::temp_directory_path() / fmt::format("cloud-it-{}", getpid());
        std::filesystem::create_directories(folder);
        speech = speech_wav(folder, SENTENCE);
    }

    static void TearDownTestSuite() {
        delete standin;
        standin = nullptr;
        std::filesystem::remove_all(folder);
    }

    void SetUp() override {
        standin->reset();
        reset_process_state();
    }

    static Json header(const Json& request, const std::string& name) {
        return request["header"].contains(name) ? request["header"][name] : Json();
    }

    static inline CloudStandinProcess* standin = nullptr;
    static inline std::filesystem::path folder;
    static inline std::vector<std::uint8_t> speech;
};

Result text_of(const std::expected<TranscriptionResponse, CloudError>& response) {
    if (!response) return std::unexpected(response.error());
    return response->text;
}

struct Operation {
    std::string name;
    std::string path;
    std::function<Result()> run;
};

std::vector<Operation> text_operations() {
    return {
        {"cleanup", "/cleanup", [] { return wait_for_task(cleanup_text("hello there")); }},
        {"translate", "/translate", [] { return wait_for_task(translate_text("hola")); }},
        {"rewrite", "/rewrite", [] { return wait_for_task(rewrite_text("hey", "formal")); }},
        {"translate and rewrite", "/translate", [] { return wait_for_task(translate_and_rewrite("hola", "casual")); }},
        {"transform", "/transform", [] { return wait_for_task(transform_text("some text", "make it loud")); }},
    };
}

TEST_F(CloudClientTest, TextOperationsPostTheirJsonAndReadTheReply) {
    struct Expected {
        std::string body;
        std::string result;
    };
    const std::vector<Expected> expected = {
        {R"({"text":"hello there"})", "Hello there."},
        {R"({"text":"hola","target_language":"English"})", "(English) hola"},
        {R"({"text":"hey","style":"formal"})", "(formal) hey"},
        {R"({"text":"hola","target_language":"English","rewrite_style":"casual"})", "(English, casual) hola"},
        {R"({"text":"some text","instruction":"make it loud"})", "(make it loud) some text"},
    };
    const auto operations = text_operations();
    for (std::size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(operations[i].name);
        standin->reset();
        const Result result = operations[i].run();
        ASSERT_TRUE(result.has_value()) << result.error().text;
        EXPECT_EQ(*result, expected[i].result);
        const Json recorded = standin->requests();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0]["method"], "POST");
        EXPECT_EQ(recorded[0]["path"], operations[i].path);
        EXPECT_EQ(recorded[0]["text"], expected[i].body);
        EXPECT_EQ(header(recorded[0], "content-type"), "application/json");
        EXPECT_TRUE(header(recorded[0], "authorization").is_null());
    }
}

TEST_F(CloudClientTest, UploadsAreRecognisedFromTheExactWavBytes) {
    const auto full = wait_for_task(transcribe_cloud(speech));
    ASSERT_TRUE(full.has_value()) << full.error().text;
    EXPECT_EQ(full->text, SENTENCE);
    EXPECT_TRUE(full->commands.empty());
    const Result raw = wait_for_task(transcribe_raw(speech));
    ASSERT_TRUE(raw.has_value()) << raw.error().text;
    EXPECT_EQ(*raw, SENTENCE);

    const Json recorded = standin->requests();
    ASSERT_EQ(recorded.size(), 2u);
    const std::vector<std::string> paths = {"/transcribe", "/transcribe/raw"};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(recorded[i]["path"], paths[i]);
        EXPECT_TRUE(header(recorded[i], "content-type").get<std::string>().starts_with("multipart/form-data; boundary="));
        EXPECT_TRUE(header(recorded[i], "authorization").is_null());
        EXPECT_TRUE(header(recorded[i], "expect").is_null());
        const Json& parts = recorded[i]["parts"];
        ASSERT_EQ(parts.size(), 1u) << recorded[i].dump();
        EXPECT_EQ(parts[0]["name"], "audio");
        EXPECT_EQ(parts[0]["filename"], "audio.wav");
        EXPECT_EQ(parts[0]["content_type"], "audio/wav");
        EXPECT_EQ(decode_base64(parts[0]["base64"]), speech);
    }
}

TEST_F(CloudClientTest, GarbledAudioIsRecognisedAsNothing) {
    std::vector<std::uint8_t> reversed = speech;
    std::reverse(reversed.begin() + 44, reversed.end());  // the samples backwards, the header kept
    const Result raw = wait_for_task(transcribe_raw(reversed));
    ASSERT_TRUE(raw.has_value()) << raw.error().text;
    EXPECT_EQ(*raw, "");
}

struct StatusCase {
    std::string label;
    std::function<Result()> run;
    Json script;
    CloudFailure kind;
    std::string error;  // exact, or DECODING for a decoding error followed by the status
};

TEST_F(CloudClientTest, FailedStatusesGiveEachOperationsErrorTextWithTheStatus) {
    const auto wav = speech;
    const std::vector<StatusCase> cases = {
        {"cleanup 500 with an error body", [] { return wait_for_task(cleanup_text("x")); },
         {{"path", "/cleanup"}, {"status", 500}, {"json", {{"error", "model down"}}}}, CloudFailure::service,
         "LLM cleanup failed (HTTP 500)"},
        {"translate 503", [] { return wait_for_task(translate_text("x")); }, {{"path", "/translate"}, {"status", 503}},
         CloudFailure::service, "Translation failed (HTTP 503)"},
        {"rewrite 404", [] { return wait_for_task(rewrite_text("x", "formal")); }, {{"path", "/rewrite"}, {"status", 404}},
         CloudFailure::service, "Rewrite failed (HTTP 404)"},
        {"translate and rewrite 429", [] { return wait_for_task(translate_and_rewrite("x", "casual")); },
         {{"path", "/translate"}, {"status", 429}}, CloudFailure::service, "Translate+Rewrite failed (HTTP 429)"},
        {"transform 400 gives the service text and the status", [] { return wait_for_task(transform_text("x", "y")); },
         {{"path", "/transform"}, {"status", 400}, {"json", {{"error", "Instruction unclear: \"y\""}}}},
         CloudFailure::service, "Instruction unclear: \"y\" (HTTP 400)"},
        {"transform 502 with an HTML body", [] { return wait_for_task(transform_text("x", "y")); },
         {{"path", "/transform"}, {"status", 502}, {"raw", "<html>Bad Gateway</html>"}}, CloudFailure::service,
         "HTTP 502: <html>Bad Gateway</html>"},
        {"transcribe 401", [wav] { return text_of(wait_for_task(transcribe_cloud(wav))); },
         {{"path", "/transcribe"}, {"status", 401}, {"json", {{"error", "Invalid token"}}}}, CloudFailure::sign_in,
         "Invalid token (HTTP 401)"},
        {"transcribe 500 with a plain body", [wav] { return text_of(wait_for_task(transcribe_cloud(wav))); },
         {{"path", "/transcribe"}, {"status", 500}, {"raw", "Internal Server Error"}, {"content_type", "text/plain"}},
         CloudFailure::service, "HTTP 500: Internal Server Error"},
        {"transcribe 200 without text", [wav] { return text_of(wait_for_task(transcribe_cloud(wav))); },
         {{"path", "/transcribe"}, {"json", {{"raw_text", "hi"}}}}, CloudFailure::unreadable, std::string(DECODING)},
        {"transcribe 200 with commands null", [wav] { return text_of(wait_for_task(transcribe_cloud(wav))); },
         {{"path", "/transcribe"}, {"json", {{"text", "hi"}, {"commands", nullptr}}}}, CloudFailure::unreadable,
         std::string(DECODING)},
        {"transcribe 200 with a duplicate text", [wav] { return text_of(wait_for_task(transcribe_cloud(wav))); },
         {{"path", "/transcribe"}, {"raw", R"({"text":"a","text":"b"})"}}, CloudFailure::unreadable,
         std::string(DECODING)},
        {"raw 500", [wav] { return wait_for_task(transcribe_raw(wav)); },
         {{"path", "/transcribe/raw"}, {"status", 500}, {"json", {{"error", "Transcription failed: busy"}}}},
         CloudFailure::service, "Transcription failed: busy (HTTP 500)"},
        {"raw 200 not JSON", [wav] { return wait_for_task(transcribe_raw(wav)); },
         {{"path", "/transcribe/raw"}, {"raw", "hello"}}, CloudFailure::unreadable, std::string(DECODING)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        standin->script(c.script);
        const Result result = c.run();
        ASSERT_FALSE(result.has_value()) << *result;
        EXPECT_EQ(result.error().kind, c.kind) << result.error().text;
        if (c.error == DECODING) {
            EXPECT_TRUE(result.error().text.starts_with(DECODING)) << result.error().text;
            EXPECT_TRUE(result.error().text.ends_with(" (HTTP 200)")) << result.error().text;
        } else {
            EXPECT_EQ(result.error().text, c.error);
        }
    }
}

// The speech is a few seconds long: a text of 100,000 characters is the
// most its reply may hold, and a body far past that is not read to its end.
TEST_F(CloudClientTest, ARepliesTextIsBoundedAndSoIsItsBody) {
    ASSERT_LT(wav_seconds(speech), 10.0);
    const std::size_t body_limit = reply_body_limit(100'000);
    struct Case {
        std::string label;
        std::string text;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {"100,000 characters", std::string(100'000, 'a'), std::nullopt},
        {"100,001 characters", std::string(100'001, 'a'), "reply too large: its text is over 100000 characters (HTTP 200)"},
        {"five megabytes", std::string(5 << 20, 'a'), fmt::format("reply too large: over {} bytes (HTTP 200)", body_limit)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const std::string path : {"/transcribe", "/transcribe/raw"}) {
            SCOPED_TRACE(path);
            standin->script({{"path", path}, {"json", {{"text", c.text}}}});
            const Result result = path == "/transcribe" ? text_of(wait_for_task(transcribe_cloud(speech)))
                                                        : wait_for_task(transcribe_raw(speech));
            if (!c.error) {
                ASSERT_TRUE(result.has_value()) << result.error().text;
                EXPECT_EQ(result->size(), c.text.size());
                continue;
            }
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().kind, CloudFailure::too_large);
            EXPECT_EQ(result.error().text, *c.error);
        }
    }
    // A text step's bound grows with the text it sent.
    standin->script({{"path", "/cleanup"}, {"json", {{"text", std::string(400'000, 'b')}}}});
    EXPECT_TRUE(wait_for_task(cleanup_text(std::string(50'000, 'b'))).has_value());
}

TEST_F(CloudClientTest, SuccessRepliesOfTheRawAndFullUploadsDiffer) {
    const auto wav = speech;
    standin->script({{"path", "/transcribe/raw"}, {"json", {{"text", 12}}}});
    EXPECT_EQ(wait_for_task(transcribe_raw(wav)).value(), "");
    standin->script({{"path", "/transcribe/raw"}, {"json", {{"text", nullptr}}}});
    EXPECT_EQ(wait_for_task(transcribe_raw(wav)).value(), "");
    standin->script({{"path", "/transcribe"},
                     {"json", {{"text", "Done."}, {"processing_time_ms", 12}, {"commands", {"press_enter", "x"}}}}});
    const auto full = wait_for_task(transcribe_cloud(wav));
    ASSERT_TRUE(full.has_value()) << full.error().text;
    EXPECT_EQ(full->text, "Done.");
    EXPECT_EQ(full->commands, (std::vector<std::string>{"press_enter", "x"}));
}

TEST_F(CloudClientTest, LanguageModelStepDoesNotWaitForAFailedBody) {
    // The body would arrive after cleanup's 5 s: reading it would end in a time-out.
    standin->script({{"path", "/cleanup"}, {"status", 500}, {"json", {{"error", "x"}}}, {"body_delay_ms", 7000}});
    EXPECT_EQ(wait_for_task(cleanup_text("x")).error().text, "LLM cleanup failed (HTTP 500)");
}

TEST_F(CloudClientTest, EachOperationHasItsOwnTimeOut) {
    standin->script({{"path", "/transform"}, {"delay_ms", 9000}, {"json", {{"text", "late"}}}});
    standin->script({{"path", "/translate"}, {"delay_ms", 9000}, {"json", {{"text", "late but fine"}}}});
    standin->script({{"path", "/cleanup"}, {"delay_ms", 5500}, {"json", {{"text", "too late"}}}});
    standin->script({{"path", "/rewrite"}, {"body_delay_ms", 10500}, {"json", {{"text", "too late"}}}});
    // Concurrently, so the whole case takes one delay rather than four.
    auto transform = std::async(std::launch::async, [] { return wait_for_task(transform_text("x", "y")); });
    auto translate = std::async(std::launch::async, [] { return wait_for_task(translate_text("x")); });
    auto cleanup = std::async(std::launch::async, [] { return wait_for_task(cleanup_text("x")); });
    auto rewrite = std::async(std::launch::async, [] { return wait_for_task(rewrite_text("x", "formal")); });

    const Result translated = translate.get();
    ASSERT_TRUE(translated.has_value()) << translated.error().text;
    EXPECT_EQ(*translated, "late but fine");
    const std::vector<std::pair<Result, std::string>> timed_out = {
        {transform.get(), "after 8[0-4][0-9][0-9] milliseconds"},
        {cleanup.get(), "after 5[0-4][0-9][0-9] milliseconds"},
        // The bound covers the body too, not just the status line.
        {rewrite.get(), "after 10[0-4][0-9][0-9] milliseconds"},
    };
    for (const auto& [result, elapsed] : timed_out) {
        ASSERT_FALSE(result.has_value()) << *result;
        EXPECT_EQ(result.error().kind, CloudFailure::unreachable);
        EXPECT_TRUE(std::regex_search(result.error().text, std::regex("timed out " + elapsed))) << result.error().text;
    }
}

TEST_F(CloudClientTest, TokenIsReadAnewForEveryRequest) {
    const std::vector<std::optional<std::string>> tokens = {std::nullopt, "first-token", "second-token",
                                                            std::nullopt};
    for (const auto& token : tokens) {
        AUTH_TOKEN.set(token);
        ASSERT_TRUE(wait_for_task(cleanup_text("x")).has_value());
        ASSERT_TRUE(wait_for_task(transcribe_raw(speech)).has_value());
    }
    const Json recorded = standin->requests();
    ASSERT_EQ(recorded.size(), 2 * tokens.size());
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const auto& token = tokens[i / 2];
        SCOPED_TRACE(recorded[i]["path"].get<std::string>() + " with " + token.value_or("no token"));
        const Json authorization = header(recorded[i], "authorization");
        if (token) {
            EXPECT_EQ(authorization, "Bearer " + *token);
        } else {
            EXPECT_TRUE(authorization.is_null()) << authorization;
        }
    }
}

TEST_F(CloudClientTest, TokenThatCannotBeAHeaderIsNeverSent) {
    AUTH_TOKEN.set("abc\r\nX-Injected: yes");
    const Result result = wait_for_task(transform_text("x", "y"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, CloudFailure::sign_in);
    EXPECT_NE(result.error().text.find("/transform"), std::string::npos) << result.error().text;
    AUTH_TOKEN.set(std::nullopt);
    ASSERT_TRUE(wait_for_task(cleanup_text("x")).has_value());
    const Json recorded = standin->requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]["path"], "/cleanup");
}

std::set<int> connections_of(const Json& requests) {
    std::set<int> ids;
    for (const Json& request : requests) ids.insert(request["connection"].get<int>());
    return ids;
}

Json run_together(CloudStandinProcess& standin, int count) {
    // Each reply is held back long enough that all requests are in flight at once.
    standin.script({{"path", "/cleanup"}, {"delay_ms", 1500}, {"json", {{"text", "ok"}}}, {"times", count}});
    std::vector<std::future<Result>> running;
    for (int i = 0; i < count; ++i) running.push_back(std::async(std::launch::async, [] { return wait_for_task(cleanup_text("x")); }));
    for (auto& result : running) EXPECT_TRUE(result.get().has_value());
    return standin.requests("/cleanup");
}

TEST_F(CloudClientTest, ConnectionsAreReusedAcrossThreadsAndAtMostTwoStayIdle) {
    for (int i = 0; i < 3; ++i) std::thread([] { EXPECT_TRUE(wait_for_task(cleanup_text("x")).has_value()); }).join();
    const Json sequential = standin->requests("/cleanup");
    EXPECT_EQ(connections_of(sequential).size(), 1u) << "consecutive requests from different threads share one";

    standin->reset();
    const std::set<int> first = connections_of(run_together(*standin, 3));
    ASSERT_EQ(first.size(), 3u);

    standin->reset();
    const std::set<int> second = connections_of(run_together(*standin, 3));
    ASSERT_EQ(second.size(), 3u);
    std::set<int> reused;
    std::ranges::set_intersection(first, second, std::inserter(reused, reused.begin()));
    EXPECT_EQ(reused.size(), 2u) << "two connections were kept idle, the third was closed";
}

TEST_F(CloudClientTest, ClientIsBuiltOnceForConcurrentFirstUsers) {
    std::vector<std::future<HttpClient*>> users;
    for (int i = 0; i < 8; ++i) users.push_back(std::async(std::launch::async, [] { return &http_client(); }));
    HttpClient* first = users[0].get();
    for (std::size_t i = 1; i < users.size(); ++i) EXPECT_EQ(users[i].get(), first);
}

// A listening socket that never accepts, with its queue full: new connection
// attempts get no answer at all.
struct UnansweredPort {
    int listener = -1;
    std::vector<int> fillers;
    int port = 0;

    UnansweredPort() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 0);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        for (int i = 0; i < 3; ++i) {
            const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers.push_back(filler);
        }
    }
    ~UnansweredPort() {
        for (const int filler : fillers) close(filler);
        close(listener);
    }
};

int closed_port() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

HttpRequest json_post(const std::string& url) {
    return HttpRequest{.url = url, .body = JsonBody{R"({"text":"x"})"}};
}

TEST_F(CloudClientTest, TransportFailuresAreErrorsWithTheClientsText) {
    auto client = HttpClient::create().value();
    const std::string refused_url = fmt::format("http://127.0.0.1:{}/cleanup", closed_port());
    const auto refused = wait_for_task(client->send(json_post(refused_url)));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, HttpFailure::transport);
    EXPECT_NE(refused.error().text.find(refused_url), std::string::npos) << refused.error().text;
    EXPECT_NE(refused.error().text.find("Couldn't connect to server"), std::string::npos) << refused.error().text;

    UnansweredPort unanswered;
    const auto unconnected = wait_for_task(client->send(json_post(fmt::format("http://127.0.0.1:{}/cleanup", unanswered.port))));
    ASSERT_FALSE(unconnected.has_value());
    // The connection attempt gives up after 3 s, well before the request's 8 s.
    EXPECT_TRUE(std::regex_search(unconnected.error().text, std::regex("after 3[0-4][0-9][0-9] ms")))
        << unconnected.error().text;

    standin->script({{"path", "/transform"}, {"close", true}});
    const Result dropped = wait_for_task(transform_text("x", "y"));
    ASSERT_FALSE(dropped.has_value());
    EXPECT_EQ(dropped.error().kind, CloudFailure::unreachable);
    EXPECT_NE(dropped.error().text.find("error sending request"), std::string::npos) << dropped.error().text;
}

}  // namespace

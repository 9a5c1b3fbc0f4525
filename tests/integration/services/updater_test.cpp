#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/json.h"
#include "desktop/services/updater.h"
#include "shell/atomic_file.h"
#include "shell/conflicts_programs.h"
#include "support/minisign_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string OLD_PROGRAM = "#!/bin/sh\nexit 1\n";
const std::string NEW_PROGRAM = "#!/bin/sh\n# release 0.3.0\nexit 42\n" + std::string(200000, '#') + "\n";

// A release feed served from a folder by a loopback HTTP server, and a
// stand-in "executable" that an update replaces.
class UpdaterTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        keys_folder = make_temp_folder("updater-keys");
        ours = make_minisign_keys(keys_folder, "ours");
        theirs = make_minisign_keys(keys_folder, "theirs");
    }
    static void TearDownTestSuite() { fs::remove_all(keys_folder); }

    void SetUp() override {
        folder = make_temp_folder("updater-test");
        feed = folder / "feed";
        install_folder = folder / "install";
        fs::create_directories(feed);
        fs::create_directories(install_folder);
        target = install_folder / "quendrava";
        std::ofstream(target, std::ios::binary) << OLD_PROGRAM;
        fs::permissions(target, fs::perms(0755));
        start_feed_server();
    }

    void TearDown() override {
        kill(server_pid, SIGTERM);
        waitpid(server_pid, nullptr, 0);
        fs::remove_all(folder);
    }

    void start_feed_server() {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string python = PYTHON_EXECUTABLE, script = FEED_SERVER_SCRIPT, root_flag = "--root",
                    root = feed.string();
        char* argv[] = {python.data(), script.data(), root_flag.data(), root.data(), nullptr};
        ASSERT_EQ(posix_spawn(&server_pid, python.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        close(out[0]);
        ASSERT_FALSE(line.empty()) << "the feed server did not start";
        base_url = "http://127.0.0.1:" + line;
    }

    UpdaterConfig config() const {
        return {base_url + "/latest.json", to_base64(ours.public_key_text), "0.2.0", "linux-x86_64", target};
    }

    // Publishes `artifact` signed by `signer` and a manifest that offers it as `version`.
    void publish(const std::string& version, const std::string& artifact, const MinisignKeyPair& signer,
                 MinisignForm form = MinisignForm::prehashed, const std::string& url_path = "/quendrava-0.3.0") {
        fs::path file = feed / "quendrava-0.3.0";
        std::ofstream(file, std::ios::binary) << artifact;
        std::string signature = minisign_signature(signer, file, form);
        write_manifest(version, base_url + url_path, to_base64(signature));
    }

    void write_manifest(const std::string& version, const std::string& url, const std::string& signature) {
        Json manifest = {{"version", version},
                         {"notes", "Faster paste"},
                         {"pub_date", "2025-01-02T03:04:05Z"},
                         {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
        std::ofstream(feed / "latest.json") << manifest.dump();
    }

    void expect_nothing_installed() const {
        EXPECT_EQ(read_whole_file(target).value_or(""), OLD_PROGRAM);
        EXPECT_EQ(std::distance(fs::directory_iterator(install_folder), fs::directory_iterator()), 1)
            << "a temporary file was left beside the target";
    }

    static inline fs::path keys_folder;
    static inline MinisignKeyPair ours, theirs;
    fs::path folder, feed, install_folder, target;
    std::string base_url;
    pid_t server_pid = 0;
};

TEST_F(UpdaterTest, NewerSignedReleaseIsInstalledInPlaceOfTheTarget) {
    for (auto form : {MinisignForm::prehashed, MinisignForm::legacy}) {
        std::ofstream(target, std::ios::binary) << OLD_PROGRAM;
        publish("0.3.0", NEW_PROGRAM, ours, form);

        auto update = wait_for_task(check_for_update(config()));
        ASSERT_TRUE(update.has_value()) << update.error();
        ASSERT_TRUE(update->has_value());
        EXPECT_EQ((*update)->version, "0.3.0");
        EXPECT_EQ((*update)->notes, "Faster paste");

        auto installed = wait_for_task(download_and_install_update(**update, config()));
        ASSERT_TRUE(installed.has_value()) << installed.error();
        EXPECT_EQ(read_whole_file(target).value_or(""), NEW_PROGRAM);
        EXPECT_EQ(std::distance(fs::directory_iterator(install_folder), fs::directory_iterator()), 1);
        // It is an executable program now: it runs and gives the new release's answer.
        EXPECT_EQ(run_program_and_wait({target.string()}), 42);
    }
}

TEST_F(UpdaterTest, SameOrOlderVersionIsNoUpdate) {
    for (std::string version : {"0.2.0", "0.1.5", "0.2.0-rc.3"}) {
        publish(version, NEW_PROGRAM, ours);
        auto update = wait_for_task(check_for_update(config()));
        ASSERT_TRUE(update.has_value()) << update.error();
        EXPECT_FALSE(update->has_value()) << version;
    }
}

TEST_F(UpdaterTest, FeedFailuresAreErrors) {
    // A port that nothing listens on.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    std::string closed_port = std::to_string(ntohs(address.sin_port));
    close(probe);

    struct Case {
        std::string name, endpoint, manifest;
    };
    const Case cases[] = {
        {"unreachable", "http://127.0.0.1:" + closed_port + "/latest.json", ""},
        {"missing manifest", base_url + "/status/404", ""},
        {"server error", base_url + "/status/500", ""},
        {"bad JSON", base_url + "/latest.json", "{\"version\": \"0.3.0\", "},
        {"no version", base_url + "/latest.json", "{\"platforms\": {}}"},
    };
    for (const auto& c : cases) {
        std::ofstream(feed / "latest.json") << c.manifest;
        auto cfg = config();
        cfg.endpoint = c.endpoint;
        auto update = wait_for_task(check_for_update(cfg));
        ASSERT_FALSE(update.has_value()) << c.name;
        EXPECT_FALSE(update.error().empty()) << c.name;
    }
}

TEST_F(UpdaterTest, UnverifiableDownloadsInstallNothing) {
    struct Case {
        std::string name;
        std::function<void()> publish_release;
        std::string error_part;
    };
    const Case cases[] = {
        {"tampered artifact",
         [&] {
             publish("0.3.0", NEW_PROGRAM, ours);
             std::string tampered = NEW_PROGRAM;
             tampered[20] = 'X';
             std::ofstream(feed / "quendrava-0.3.0", std::ios::binary) << tampered;
         },
         "does not match"},
        {"another key", [&] { publish("0.3.0", NEW_PROGRAM, theirs); }, "another key"},
        {"truncated download", [&] { publish("0.3.0", NEW_PROGRAM, ours, MinisignForm::prehashed, "/truncated/quendrava-0.3.0"); },
         "cannot download"},
        {"artifact missing", [&] { publish("0.3.0", NEW_PROGRAM, ours, MinisignForm::prehashed, "/status/404"); },
         "404"},
        {"signature not base64", [&] { write_manifest("0.3.0", base_url + "/quendrava-0.3.0", "%%%"); }, "base64"},
        {"signature of something else",
         [&] {
             fs::path other = folder / "other";
             std::ofstream(other) << "other";
             std::ofstream(feed / "quendrava-0.3.0", std::ios::binary) << NEW_PROGRAM;
             write_manifest("0.3.0", base_url + "/quendrava-0.3.0",
                            to_base64(minisign_signature(ours, other, MinisignForm::prehashed)));
         },
         "does not match"},
    };
    for (const auto& c : cases) {
        c.publish_release();
        auto update = wait_for_task(check_for_update(config()));
        ASSERT_TRUE(update.has_value() && update->has_value()) << c.name;
        auto installed = wait_for_task(download_and_install_update(**update, config()));
        ASSERT_FALSE(installed.has_value()) << c.name;
        EXPECT_NE(installed.error().find(c.error_part), std::string::npos) << c.name << ": " << installed.error();
        expect_nothing_installed();
    }
}

TEST_F(UpdaterTest, BrokenBuildKeyInstallsNothing) {
    publish("0.3.0", NEW_PROGRAM, ours);
    auto cfg = config();
    for (std::string key : {std::string("not base64 at all"), to_base64("untrusted comment: x\nRWQ=\n")}) {
        cfg.pubkey = key;
        auto update = wait_for_task(check_for_update(cfg));
        ASSERT_TRUE(update.has_value() && update->has_value());
        EXPECT_FALSE(wait_for_task(download_and_install_update(**update, cfg)).has_value());
        expect_nothing_installed();
    }
}

TEST_F(UpdaterTest, PagesFlowRemembersTheCheckedUpdate) {
    use_updater_config(config());
    EXPECT_FALSE(wait_for_task(download_and_install_remembered_update()).has_value()) << "nothing checked yet";

    publish("0.3.0", NEW_PROGRAM, ours);
    auto update = wait_for_task(check_and_remember_update());
    ASSERT_TRUE(update.has_value() && update->has_value());
    EXPECT_FALSE(install_remembered_update().has_value()) << "nothing downloaded yet";
    ASSERT_TRUE(wait_for_task(download_remembered_update()).has_value());
    EXPECT_EQ(read_whole_file(target).value_or(""), OLD_PROGRAM) << "download alone installs nothing";
    ASSERT_TRUE(install_remembered_update().has_value());
    EXPECT_EQ(read_whole_file(target).value_or(""), NEW_PROGRAM);

    // An up-to-date check forgets the earlier offer.
    std::ofstream(target, std::ios::binary) << OLD_PROGRAM;
    publish("0.2.0", NEW_PROGRAM, ours);
    auto none = wait_for_task(check_and_remember_update());
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
    EXPECT_FALSE(wait_for_task(download_and_install_remembered_update()).has_value());
    expect_nothing_installed();
}

}  // namespace

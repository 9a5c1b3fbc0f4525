#include "desktop/services/updater.h"

#include <sys/stat.h>

#include "core/locked.h"
#include "desktop/services/http_fetch.h"
#include "desktop/services/minisign.h"
#include "desktop/services/running_executable.h"
#include "desktop/services/update_manifest.h"
#include "shell/atomic_file.h"

namespace {

constexpr std::chrono::seconds MANIFEST_TIMEOUT{30};
constexpr std::size_t MANIFEST_MAX_BYTES = 1 << 20;
constexpr std::chrono::seconds ARTIFACT_TIMEOUT{600};
constexpr std::size_t ARTIFACT_MAX_BYTES = std::size_t{1} << 30;

struct RememberedUpdate {
    std::optional<UpdateInfo> checked;
    std::optional<std::string> downloaded;  // verified bytes of `checked`
};

Locked<RememberedUpdate> REMEMBERED_UPDATE;
Locked<std::optional<UpdaterConfig>> CHOSEN_CONFIG;

UpdaterConfig remembered_flow_config() {
    auto chosen = CHOSEN_CONFIG.copy();
    return chosen ? *chosen : default_updater_config();
}

std::expected<MinisignPublicKey, std::string> trusted_key(const UpdaterConfig& config) {
    auto file_text = decode_base64(config.pubkey);
    if (!file_text) return std::unexpected("the updater's public key is not base64");
    return parse_minisign_public_key(*file_text);
}


}  // namespace

UpdaterConfig default_updater_config() {
    UpdaterConfig config{QUENDRAVA_UPDATE_ENDPOINT, QUENDRAVA_UPDATE_PUBKEY, QUENDRAVA_VERSION, "linux-x86_64", {}};
    if (auto executable = running_executable_path()) config.target = *executable;
    return config;
}

Task<std::expected<std::optional<UpdateInfo>, std::string>> check_for_update(UpdaterConfig config) {
    auto manifest = co_await http_get(config.endpoint, MANIFEST_TIMEOUT, MANIFEST_MAX_BYTES);
    if (!manifest) co_return std::unexpected("cannot fetch the update manifest: " + manifest.error());
    co_return parse_update_manifest(*manifest, config.platform, config.current_version);
}

Task<std::expected<std::string, std::string>> download_update(UpdateInfo update, UpdaterConfig config) {
    // The key is checked first so a broken build fails before downloading.
    auto key = trusted_key(config);
    if (!key) co_return std::unexpected(key.error());
    auto signature_text = decode_base64(update.signature);
    if (!signature_text) co_return std::unexpected("the update's signature is not base64");
    auto artifact = co_await http_get(update.url, ARTIFACT_TIMEOUT, ARTIFACT_MAX_BYTES);
    if (!artifact) co_return std::unexpected("cannot download the update: " + artifact.error());
    if (auto verified = verify_minisign(*artifact, *signature_text, *key); !verified)
        co_return std::unexpected("the update's signature is not valid: " + verified.error());
    co_return artifact;
}

std::expected<void, std::string> install_update(const std::string& verified_artifact, const UpdaterConfig& config) {
    if (config.target.empty()) return std::unexpected(std::string("the running executable's path is unknown"));
    struct stat existing {};
    mode_t mode = ::stat(config.target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0755;
    // Written beside the target and renamed, so a failure leaves the old program.
    return write_file_atomically(config.target, verified_artifact, mode | S_IXUSR | S_IXGRP | S_IXOTH);
}

Task<std::expected<void, std::string>> download_and_install_update(UpdateInfo update, UpdaterConfig config) {
    auto artifact = co_await download_update(update, config);
    if (!artifact) co_return std::unexpected(artifact.error());
    // Writing the program file holds a thread: the blocking pool's.
    co_return co_await on_blocking_pool([&] { return install_update(*artifact, config); });
}

void use_updater_config(UpdaterConfig config) {
    CHOSEN_CONFIG.set(std::move(config));
    REMEMBERED_UPDATE.set({});
}

Task<std::expected<std::optional<UpdateInfo>, std::string>> check_and_remember_update() {
    auto found = co_await check_for_update(remembered_flow_config());
    REMEMBERED_UPDATE.set(RememberedUpdate{found ? *found : std::nullopt, std::nullopt});
    co_return found;
}

Task<std::expected<void, std::string>> download_remembered_update() {
    auto update = REMEMBERED_UPDATE.copy().checked;
    if (!update) co_return std::unexpected(std::string("no update to download: check for one first"));
    auto artifact = co_await download_update(*update, remembered_flow_config());
    if (!artifact) co_return std::unexpected(artifact.error());
    REMEMBERED_UPDATE.with([&](RememberedUpdate& remembered) {
        if (remembered.checked && remembered.checked->url == update->url) remembered.downloaded = std::move(*artifact);
    });
    co_return std::expected<void, std::string>{};
}

std::expected<void, std::string> install_remembered_update() {
    auto artifact = REMEMBERED_UPDATE.with([](RememberedUpdate& remembered) { return std::exchange(remembered.downloaded, std::nullopt); });
    if (!artifact) return std::unexpected(std::string("no downloaded update to install"));
    return install_update(*artifact, remembered_flow_config());
}

Task<std::expected<void, std::string>> download_and_install_remembered_update() {
    auto update = REMEMBERED_UPDATE.copy().checked;
    if (!update) co_return std::unexpected(std::string("no update to install: check for one first"));
    co_return co_await download_and_install_update(*update, remembered_flow_config());
}

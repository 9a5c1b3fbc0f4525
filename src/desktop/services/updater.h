#pragma once
// Self-update from a release feed: the manifest latest.json names the newest
// version and, per platform, the artifact's address and its minisign
// signature. An artifact is installed over the running executable only when
// its signature verifies against the build's public key.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/runtime.h"

struct UpdaterConfig {
    std::string endpoint;          // address of latest.json
    std::string pubkey;            // base64 of the minisign public-key file text
    std::string current_version;   // the installed version, "0.2.0"
    std::string platform;          // key in the manifest's "platforms", "linux-x86_64"
    std::filesystem::path target;  // the executable that an update replaces
};

// The build's endpoint, key and version, the running executable as the target.
UpdaterConfig default_updater_config();

struct UpdateInfo {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;
    std::string signature;  // base64 of the .minisig file text
};

// Reads the manifest. No value when it names no newer version than installed.
// The network steps are awaited: no thread waits for a transfer.
Task<std::expected<std::optional<UpdateInfo>, std::string>> check_for_update(
    UpdaterConfig config = default_updater_config());

// Downloads the artifact and verifies its signature; the verified bytes.
Task<std::expected<std::string, std::string>> download_update(
    UpdateInfo update, UpdaterConfig config = default_updater_config());

// Writes verified bytes beside the target as an executable temporary file and
// renames it over the target.
std::expected<void, std::string> install_update(
    const std::string& verified_artifact, const UpdaterConfig& config = default_updater_config());

// download_update then install_update; nothing is installed on any failure.
Task<std::expected<void, std::string>> download_and_install_update(
    UpdateInfo update, UpdaterConfig config = default_updater_config());

// The pages' flow is check, then (download and) install without arguments:
// these remember what the last check found and what was downloaded, and use
// the configuration given here (the build's until one is given).
void use_updater_config(UpdaterConfig config);
Task<std::expected<std::optional<UpdateInfo>, std::string>> check_and_remember_update();
Task<std::expected<void, std::string>> download_remembered_update();
std::expected<void, std::string> install_remembered_update();
Task<std::expected<void, std::string>> download_and_install_remembered_update();

#include "platform/sounds.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/linux/detached_child.h"

// The cue files are looked for beside the executable (a build or an unpacked
// bundle), in the installed share folder, and in the source tree during
// development.

namespace {
namespace fs = std::filesystem;

constexpr const char* CUE_VOLUME_ARGUMENT = "--volume=32768";  // half of PulseAudio's 65536

std::vector<fs::path> cue_folders() {
    std::vector<fs::path> folders;
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        folders.push_back(executable.parent_path() / "sounds");
        folders.push_back(executable.parent_path().parent_path() / "share" / "quendrava" / "sounds");
    }
    folders.emplace_back(QUENDRAVA_SOURCE_SOUNDS_DIR);
    return folders;
}

std::expected<fs::path, std::string> cue_file(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos || name.front() == '.') {
        return std::unexpected("No sound named " + std::string(name));
    }
    for (const auto& folder : cue_folders()) {
        fs::path file = folder / (std::string(name) + ".wav");
        std::error_code error;
        if (fs::is_regular_file(file, error)) return file;
    }
    return std::unexpected("No sound file for " + std::string(name));
}
}  // namespace

std::expected<void, std::string> play_cue_sound(std::string_view name) {
    auto file = cue_file(name);
    if (!file) return std::unexpected(file.error());
    // The stop of a dictation plays its cue on the way to the text.
    auto started = start_detached_child_in_background({"paplay", CUE_VOLUME_ARGUMENT, file->string()});
    if (!started) return std::unexpected(started.error());
    return {};
}

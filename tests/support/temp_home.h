#pragma once
// Points HOME at a fresh temporary folder for one test and restores the
// environment and the working directory afterwards.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

class TempHome {
public:
    TempHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quendrava-test-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        saved_home_ = read_env("HOME");
        saved_data_home_ = read_env("XDG_DATA_HOME");
        saved_cwd_ = std::filesystem::current_path();
        ::setenv("HOME", root_.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
    }
    ~TempHome() {
        restore("HOME", saved_home_);
        restore("XDG_DATA_HOME", saved_data_home_);
        std::filesystem::current_path(saved_cwd_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path data_folder() const { return root_ / ".local/share/io.quendrava.app"; }

private:
    static std::optional<std::string> read_env(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value) ::setenv(name, value->c_str(), 1); else ::unsetenv(name);
    }

    std::filesystem::path root_;
    std::optional<std::string> saved_home_, saved_data_home_;
    std::filesystem::path saved_cwd_;
};

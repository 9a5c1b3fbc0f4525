#pragma once
#include <filesystem>
#include <optional>

// The home folder: HOME when set and not empty, else the home directory of
// the real user's entry in the user database, when that is not empty.
std::optional<std::filesystem::path> home_folder();

// The application-data folder (not created here). On Linux the data root is
// $XDG_DATA_HOME, else <home>/.local/share; without a home folder it is
// "io.quendrava.app" inside the working directory.
std::filesystem::path app_data_folder();

// app_data_folder() / name, after creating the folder with all missing parents;
// a failure to create it is ignored and shows later as a failed write.
std::filesystem::path app_data_file(const std::filesystem::path& name);

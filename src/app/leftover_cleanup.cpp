#include "app/leftover_cleanup.h"

#include <string>

#include "shell/app_data.h"
#include "shell/history_store.h"
#include "shell/leftover_files.h"
#include "shell/settings_store.h"
#include "speech/local_stt.h"

void remove_leftover_files() {
    const std::string settings = settings_path().filename().string();
    const std::string history = history_path().filename().string();
    remove_leftover_temporary_files(app_data_folder(), [&](std::string_view target) {
        return target == settings || target == history;
    });
    // A killed download leaves its partial model here, hundreds of megabytes.
    remove_leftover_temporary_files(models_dir(), [](std::string_view target) {
        return target.starts_with("ggml-") && target.ends_with(".bin");
    });
}

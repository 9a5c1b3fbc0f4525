#include "shell/leftover_files.h"

#include <system_error>

#include "core/log.h"
#include "shell/atomic_file.h"

namespace fs = std::filesystem;

void remove_leftover_temporary_files(const fs::path& folder,
                                     const std::function<bool(std::string_view target)>& is_ours) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::string name = entry.path().filename().string();
        auto target = file_replaced_by_temporary(name);
        if (!target || !is_ours(*target)) continue;
        // Never through a link: only a file of our own is removed.
        std::error_code status_error;
        if (!entry.is_regular_file(status_error) || entry.is_symlink(status_error)) continue;
        std::error_code removed;
        if (fs::remove(entry.path(), removed))
            log_line("[Startup] Removed a leftover temporary file: {}", entry.path().string());
    }
}

#include <gtest/gtest.h>

#include "config/page_permissions.h"

namespace {
struct PermissionCase {
    const char* window;
    bool local;
    const char* service;
    const char* operation;
    const char* refusal;  // nullptr: allowed
};

TEST(PagePermissions, GrantCoversLocalPagesOfTheNamedWindowsOnly) {
    const PermissionCase cases[] = {
        {"main", true, "process", "restart", nullptr},
        {"main", true, "process", "exit", "process.exit not allowed"},
        {"main", true, "opener", "open_url", nullptr},
        {"main", true, "opener", "execute", "opener.execute not allowed"},
        {"main", true, "opener", "spawn", "opener.spawn not allowed"},
        {"main", true, "opener", "kill", "opener.kill not allowed"},
        {"main", true, "opener", "write", "opener.write not allowed"},
        {"main", true, "autostart", "enable", nullptr},
        {"main", true, "updater", "download_and_install", nullptr},
        {"main", true, "notification", "notify", nullptr},
        {"main", true, "app", "version", nullptr},
        {"main", true, "shell", "execute", "shell.execute not allowed"},
        {"indicator", true, "app", "name", nullptr},
        {"indicator-1", true, "app", "name", nullptr},
        {"indicator-12", true, "updater", "check", nullptr},
        {"indicator-0", true, "app", "name", "window indicator-0 may not use built-in services"},
        {"indicator-", true, "app", "name", "window indicator- may not use built-in services"},
        {"indicator-1x", true, "app", "name", "window indicator-1x may not use built-in services"},
        {"mainx", true, "app", "name", "window mainx may not use built-in services"},
        {"main", false, "app", "name", "built-in services are not available to remote pages"},
        {"indicator", false, "process", "restart", "built-in services are not available to remote pages"},
    };
    auto table = page_permission_table();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window << " " << c.local << " " << c.service << "." << c.operation);
        auto outcome = check_service_call(table, c.window, c.local, c.service, c.operation);
        if (c.refusal) {
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(outcome.error(), c.refusal);
        } else {
            EXPECT_TRUE(outcome.has_value()) << outcome.error();
        }
    }
}
}  // namespace

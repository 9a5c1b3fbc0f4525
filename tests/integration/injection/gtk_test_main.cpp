// GoogleTest inside a running GTK main loop: the clipboard is served from
// the main thread, as in the program, while the cases run on another thread
// the way runtime workers call the paste.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <thread>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display: run inside the test desktop\n");
        return 1;
    }
    int result = 0;
    std::thread cases([&result] {
        result = RUN_ALL_TESTS();
        g_idle_add([](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
    });
    gtk_main();
    cases.join();
    return result;
}

#include "platform/pasteboard.h"

#include <chrono>
#include <functional>
#include <future>
#include <gtk/gtk.h>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

// The X11 CLIPBOARD through GTK. GTK may only be touched on the thread that
// runs its main loop, the process's first thread; other threads hand the work
// to that loop and wait for the answer.

namespace {
using Work = std::function<std::expected<std::optional<std::string>, std::string>()>;
using Answer = std::expected<std::optional<std::string>, std::string>;

// A main loop that does not answer within this time is taken as unavailable,
// so a worker can never hang on a loop that is not running.
constexpr auto MAIN_LOOP_ANSWER_LIMIT = std::chrono::seconds(5);

bool on_main_thread() { return syscall(SYS_gettid) == getpid(); }

struct Handover {
    Work work;
    std::promise<Answer> answer;
};

gboolean run_handover(gpointer data) {
    auto* handover = static_cast<std::shared_ptr<Handover>*>(data);
    (*handover)->answer.set_value((*handover)->work());
    return G_SOURCE_REMOVE;
}

void drop_handover(gpointer data) { delete static_cast<std::shared_ptr<Handover>*>(data); }

// An idle source attached to the default context always runs on the thread
// that iterates it; g_main_context_invoke would instead run the work on the
// calling thread whenever no loop happens to own the context.
Answer on_gtk_thread(Work work) {
    if (on_main_thread()) return work();
    auto handover = std::make_shared<Handover>();
    handover->work = std::move(work);
    auto future = handover->answer.get_future();
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_handover, new std::shared_ptr<Handover>(handover), drop_handover);
    g_source_attach(source, nullptr);
    g_source_unref(source);
    if (future.wait_for(MAIN_LOOP_ANSWER_LIMIT) != std::future_status::ready) {
        return std::unexpected(std::string("Clipboard not available: the main loop did not answer"));
    }
    return future.get();
}

std::expected<GtkClipboard*, std::string> clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("Clipboard not available: no display is open"));
    GtkClipboard* board = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    if (!board) return std::unexpected(std::string("Clipboard not available"));
    return board;
}

void hand_out_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
    const auto* text = static_cast<const std::string*>(data);
    gtk_selection_data_set_text(selection, text->data(), static_cast<gint>(text->size()));
}

void forget_text(GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }

Answer write_on_gtk_thread(const std::string& text) {
    auto board = clipboard();
    if (!board) return std::unexpected(board.error());
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    auto* owned = new std::string(text);
    gboolean taken = gtk_clipboard_set_with_data(*board, targets, static_cast<guint>(count), hand_out_text,
                                                 forget_text, owned);
    gtk_target_table_free(targets, count);
    gtk_target_list_unref(list);
    if (!taken) {
        delete owned;
        return std::unexpected(std::string("Clipboard could not be written"));
    }
    return std::nullopt;
}

Answer read_on_gtk_thread() {
    auto board = clipboard();
    if (!board) return std::unexpected(board.error());
    gchar* text = gtk_clipboard_wait_for_text(*board);
    if (!text) return std::nullopt;
    std::string copy(text);
    g_free(text);
    return copy;
}
}  // namespace

std::expected<void, std::string> pasteboard_available() {
    auto answer = on_gtk_thread([] () -> Answer {
        auto board = clipboard();
        if (!board) return std::unexpected(board.error());
        return std::nullopt;
    });
    if (!answer) return std::unexpected(answer.error());
    return {};
}

std::expected<std::optional<std::string>, std::string> pasteboard_read_text() {
    return on_gtk_thread(read_on_gtk_thread);
}

std::expected<void, std::string> pasteboard_write_text(std::string_view text) {
    auto answer = on_gtk_thread([copy = std::string(text)] { return write_on_gtk_thread(copy); });
    if (!answer) return std::unexpected(answer.error());
    return {};
}

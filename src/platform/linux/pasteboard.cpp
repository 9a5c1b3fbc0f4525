#include "platform/pasteboard.h"

#include <functional>
#include <gtk/gtk.h>
#include <memory>

#include "platform/linux/gtk_main_thread.h"

// The X11 CLIPBOARD and PRIMARY selections through GTK. GTK may only be touched on the thread that
// runs its main loop, the process's first thread; other threads hand the work
// to that loop and wait for the answer.

namespace {
using Work = std::function<std::expected<std::optional<std::string>, std::string>()>;
using Answer = std::expected<std::optional<std::string>, std::string>;

Answer on_main_loop(Work work) {
    return on_gtk_thread<std::optional<std::string>>(std::move(work),
                                                    "Clipboard not available: the main loop did not answer");
}

std::expected<GtkClipboard*, std::string> clipboard(Selection selection) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("Clipboard not available: no display is open"));
    GtkClipboard* board = gtk_clipboard_get_for_display(
        display, selection == Selection::primary ? GDK_SELECTION_PRIMARY : GDK_SELECTION_CLIPBOARD);
    if (!board) return std::unexpected(std::string("Clipboard not available"));
    return board;
}

void hand_out_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
    const auto* text = static_cast<const std::string*>(data);
    gtk_selection_data_set_text(selection, text->data(), static_cast<gint>(text->size()));
}

void forget_text(GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }

Answer write_on_gtk_thread(const std::string& text, Selection selection) {
    auto board = clipboard(selection);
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

Answer read_on_gtk_thread(Selection selection) {
    auto board = clipboard(selection);
    if (!board) return std::unexpected(board.error());
    gchar* text = gtk_clipboard_wait_for_text(*board);
    if (!text) return std::nullopt;
    std::string copy(text);
    g_free(text);
    return copy;
}
}  // namespace

std::expected<void, std::string> pasteboard_available() {
    auto answer = on_main_loop([] () -> Answer {
        auto board = clipboard(Selection::clipboard);
        if (!board) return std::unexpected(board.error());
        return std::nullopt;
    });
    if (!answer) return std::unexpected(answer.error());
    return {};
}

std::expected<std::optional<std::string>, std::string> pasteboard_read_text(Selection selection) {
    return on_main_loop([selection] { return read_on_gtk_thread(selection); });
}

std::expected<void, std::string> pasteboard_write_text(std::string_view text, Selection selection) {
    auto answer = on_main_loop([copy = std::string(text), selection] { return write_on_gtk_thread(copy, selection); });
    if (!answer) return std::unexpected(answer.error());
    return {};
}

std::expected<std::optional<std::string>, std::string> pasteboard_swap_text(std::string_view text,
                                                                          Selection selection) {
    return on_main_loop([copy = std::string(text), selection]() -> Answer {
        // A clipboard that cannot be had fails the write below with its reason.
        auto held = read_on_gtk_thread(selection);
        if (auto written = write_on_gtk_thread(copy, selection); !written) return std::unexpected(written.error());
        return held ? *held : std::nullopt;
    });
}

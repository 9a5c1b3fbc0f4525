#include "platform/pasteboard.h"

#include <functional>
#include <gtk/gtk.h>
#include <memory>

#include "platform/linux/gtk_main_thread.h"
#include "platform/linux/selection_hand_outs.h"

// The X11 CLIPBOARD and PRIMARY selections through GTK. GTK may only be touched on the thread that
// runs its main loop, the process's first thread; other threads hand the work
// to that loop and wait for the answer.

namespace {
using Answer = std::expected<std::optional<std::string>, std::string>;

template <typename T>
std::expected<T, std::string> on_main_loop(std::function<std::expected<T, std::string>()> work) {
    return on_gtk_thread<T>(std::move(work), "Clipboard not available: the main loop did not answer");
}

// The text of one of our writes, handed out to whoever asks for the selection.
struct OwnWrite {
    std::string text;
    Selection selection;
    std::uint64_t number;
};

// Main thread only.
std::uint64_t WRITES_MADE = 0;

// Per selection, our write it still holds, if any. Main thread only: GTK
// clears a write there, the moment anything else replaces it.
const OwnWrite* HELD_OWN_WRITE[2] = {nullptr, nullptr};

const OwnWrite*& held_own_write(Selection selection) {
    return HELD_OWN_WRITE[selection == Selection::primary ? 1 : 0];
}

GdkAtom selection_atom(Selection selection) {
    return selection == Selection::primary ? GDK_SELECTION_PRIMARY : GDK_SELECTION_CLIPBOARD;
}

std::expected<GtkClipboard*, std::string> clipboard(Selection selection) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("Clipboard not available: no display is open"));
    GtkClipboard* board = gtk_clipboard_get_for_display(
        display, selection_atom(selection));
    if (!board) return std::unexpected(std::string("Clipboard not available"));
    return board;
}

void hand_out_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
    const auto* write = static_cast<const OwnWrite*>(data);
    if (gtk_selection_data_set_text(selection, write->text.data(), static_cast<gint>(write->text.size())))
        note_hand_out(write->number, selection);
}

// GTK's word that the write is no longer the selection's: another
// application took the selection, something in this process set it, or we
// wrote again.
void forget_text(GtkClipboard*, gpointer data) {
    auto* write = static_cast<OwnWrite*>(data);
    if (held_own_write(write->selection) == write) {
        held_own_write(write->selection) = nullptr;
        note_write_gone(write->selection, write->number);
    }
    delete write;
}

// Who holds the selection decides, not its text: a user who copies the very
// text we pasted has still made a copy of their own. The X server is asked as
// well, for a take-over whose notice GTK has not read yet.
bool holds_own_write(Selection selection) {
    return held_own_write(selection) != nullptr &&
           gdk_selection_owner_get_for_display(gdk_display_get_default(), selection_atom(selection)) != nullptr;
}

Answer write_on_gtk_thread(const std::string& text, Selection selection) {
    auto board = clipboard(selection);
    if (!board) return std::unexpected(board.error());
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    auto* owned = new OwnWrite{text, selection, ++WRITES_MADE};
    gboolean taken = gtk_clipboard_set_with_data(*board, targets, static_cast<guint>(count), hand_out_text,
                                                 forget_text, owned);
    gtk_target_table_free(targets, count);
    gtk_target_list_unref(list);
    if (!taken) {
        delete owned;
        return std::unexpected(std::string("Clipboard could not be written"));
    }
    held_own_write(selection) = owned;
    note_held_write(selection, owned->number);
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
    auto answer = on_main_loop<std::optional<std::string>>([] () -> Answer {
        auto board = clipboard(Selection::clipboard);
        if (!board) return std::unexpected(board.error());
        return std::nullopt;
    });
    if (!answer) return std::unexpected(answer.error());
    return {};
}

std::expected<std::optional<std::string>, std::string> pasteboard_read_text(Selection selection) {
    return on_main_loop<std::optional<std::string>>([selection] { return read_on_gtk_thread(selection); });
}

std::expected<void, std::string> pasteboard_write_text(std::string_view text, Selection selection) {
    auto answer = on_main_loop<std::optional<std::string>>(
        [copy = std::string(text), selection] { return write_on_gtk_thread(copy, selection); });
    if (!answer) return std::unexpected(answer.error());
    return {};
}

std::expected<SwappedOut, std::string> pasteboard_swap_text(std::string_view text, Selection selection) {
    return on_main_loop<SwappedOut>([copy = std::string(text), selection]() -> std::expected<SwappedOut, std::string> {
        // A clipboard that cannot be had fails the write below with its reason.
        auto held = read_on_gtk_thread(selection);
        // Asked after the read, which runs the main loop while it waits.
        const bool own_write = holds_own_write(selection);
        if (auto written = write_on_gtk_thread(copy, selection); !written) return std::unexpected(written.error());
        return SwappedOut{held ? *held : std::nullopt, own_write};
    });
}

namespace {
// Writes `text` when the selection's holding our own write is `while_own`.
std::expected<bool, std::string> write_if(std::string_view text, Selection selection, bool while_own) {
    return on_main_loop<bool>([copy = std::string(text), selection, while_own]() -> std::expected<bool, std::string> {
        if (holds_own_write(selection) != while_own) return false;
        if (auto written = write_on_gtk_thread(copy, selection); !written) return std::unexpected(written.error());
        return true;
    });
}
}  // namespace

bool pasteboard_still_holds(const HandOutMark& mark) {
    auto holds = on_main_loop<bool>([mark]() -> std::expected<bool, std::string> {
        for (Selection selection : {Selection::clipboard, Selection::primary}) {
            const std::uint64_t seen = mark.held[selection == Selection::primary ? 1 : 0];
            if (seen != 0 && (!holds_own_write(selection) || held_own_write(selection)->number != seen)) return false;
        }
        return true;
    });
    return holds && *holds;
}

std::expected<bool, std::string> pasteboard_write_text_if_own(std::string_view text, Selection selection) {
    return write_if(text, selection, true);
}

std::expected<bool, std::string> pasteboard_write_text_if_taken(std::string_view text, Selection selection) {
    return write_if(text, selection, false);
}

#include "platform/linux/selection_hand_outs.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

// An application that pastes asks the selection's owner for the text and
// inserts it when the answer comes; a key event generated before our answer
// reached the X server is read first. The server hands a client its events in
// the order it made them, so once our answer is there (a round trip proves
// it), a key made afterwards comes after the text.

namespace {
struct HandOut {
    std::uint64_t write;
    std::uint64_t request;  // its place among all requests for our writes, from 1
};

// Shared with the threads that wait; held only for a few assignments.
std::mutex BOOK_MUTEX;
std::condition_variable HANDED_OUT;
std::uint64_t HELD[2] = {0, 0};
std::uint64_t REQUESTS = 0;
// The latest hand-outs done in full; a waiter looks for one since its mark.
std::deque<HandOut> DONE;
constexpr std::size_t DONE_KEPT = 32;

std::size_t index_of(Selection selection) { return selection == Selection::primary ? 1 : 0; }

std::uint64_t count_request() {
    std::lock_guard guard(BOOK_MUTEX);
    return ++REQUESTS;
}

void hand_out_done(const HandOut& hand_out) {
    {
        std::lock_guard guard(BOOK_MUTEX);
        DONE.push_back(hand_out);
        if (DONE.size() > DONE_KEPT) DONE.pop_front();
    }
    HANDED_OUT.notify_all();
}

// GTK sends an answer larger than this in pieces of this size (an INCR
// transfer); it derives the size from the server's largest request as here.
gint piece_size(GdkDisplay* display) {
    Display* x = gdk_x11_display_get_xdisplay(display);
    const long extended = XExtendedMaxRequestSize(x);
    const long largest = (extended == 0 ? XMaxRequestSize(x) : extended) - 100;
    return static_cast<gint>(std::min<long>(262144, largest));
}

// GTK sends a whole answer right after the get callback returns, so an idle
// source runs once it has been written out.
struct SentAnswer {
    GdkDisplay* display;
    HandOut hand_out;
};

gboolean answer_sent(gpointer data) {
    const auto* answer = static_cast<const SentAnswer*>(data);
    gdk_display_sync(answer->display);
    hand_out_done(answer->hand_out);
    return G_SOURCE_REMOVE;
}

void after_answer_is_sent(GdkDisplay* display, HandOut hand_out) {
    g_idle_add_full(G_PRIORITY_HIGH, answer_sent, new SentAnswer{display, hand_out},
                    [](gpointer data) { delete static_cast<SentAnswer*>(data); });
}

// A text in pieces: the requestor deletes the property after it has read
// the announcement, each piece and the empty piece that ends the transfer.
// GTK watches the requestor's property changes for these deletions, so they
// reach this process too. Main thread only.
struct PiecesInTransfer {
    Window requestor;
    Atom property;
    gint deletions_left;
    HandOut hand_out;
    gint64 began_us;
};
std::vector<PiecesInTransfer> IN_TRANSFER;
// GTK gives a stalled transfer up after 30 s without a deletion.
constexpr gint64 STALLED_US = 30 * G_USEC_PER_SEC;

GdkFilterReturn count_deletions(GdkXEvent* native, GdkEvent*, gpointer) {
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type != PropertyNotify || event->xproperty.state != PropertyDelete) return GDK_FILTER_CONTINUE;
    // The newest transfer to that property is the one going on.
    auto found = std::find_if(IN_TRANSFER.rbegin(), IN_TRANSFER.rend(), [event](const PiecesInTransfer& transfer) {
        return transfer.requestor == event->xproperty.window && transfer.property == event->xproperty.atom;
    });
    if (found != IN_TRANSFER.rend() && --found->deletions_left == 0) {
        hand_out_done(found->hand_out);
        IN_TRANSFER.erase(std::next(found).base());
    }
    return GDK_FILTER_CONTINUE;
}

void watch_pieces(GdkDisplay* display, const GdkEventSelection& request, gint length, gint piece,
                  HandOut hand_out) {
    static bool watching = false;
    if (!watching) {
        gdk_window_add_filter(nullptr, count_deletions, nullptr);
        watching = true;
    }
    const gint64 now = g_get_monotonic_time();
    std::erase_if(IN_TRANSFER, [now](const PiecesInTransfer& transfer) { return now - transfer.began_us > STALLED_US; });
    // A requestor of old names no property; the answer goes to the target's name then.
    const GdkAtom property = request.property != GDK_NONE ? request.property : request.target;
    IN_TRANSFER.push_back({gdk_x11_window_get_xid(request.requestor),
                           gdk_x11_atom_to_xatom_for_display(display, property), (length + piece - 1) / piece + 2,
                           hand_out, now});
}

void note_request(std::uint64_t write, GtkSelectionData* data, const GdkEventSelection& request) {
    GdkDisplay* display = gtk_selection_data_get_display(data);
    const HandOut hand_out{write, count_request()};
    const gint length = gtk_selection_data_get_length(data);
    const gint piece = piece_size(display);
    if (length <= piece) {
        after_answer_is_sent(display, hand_out);
    } else if (request.target != gdk_atom_intern_static_string("MULTIPLE")) {
        // Pieces of a MULTIPLE request go to properties the request lists; those are not followed.
        watch_pieces(display, request, length, piece, hand_out);
    }
}
}  // namespace

void note_held_write(Selection selection, std::uint64_t write) {
    std::lock_guard guard(BOOK_MUTEX);
    HELD[index_of(selection)] = write;
}

void note_write_gone(Selection selection, std::uint64_t write) {
    std::lock_guard guard(BOOK_MUTEX);
    if (HELD[index_of(selection)] == write) HELD[index_of(selection)] = 0;
}

void note_hand_out(std::uint64_t write, GtkSelectionData* data) {
    // GTK calls the get callback while it handles another application's
    // request event; it answers our own reads directly, outside any event.
    GdkEvent* current = gtk_get_current_event();
    if (!current) return;
    if (current->type == GDK_SELECTION_REQUEST) note_request(write, data, current->selection);
    gdk_event_free(current);
}

HandOutMark pasteboard_hand_out_mark(std::span<const Selection> pasted) {
    std::lock_guard guard(BOOK_MUTEX);
    HandOutMark mark{.requests = REQUESTS};
    for (Selection selection : pasted) mark.held[index_of(selection)] = HELD[index_of(selection)];
    return mark;
}

bool pasteboard_wait_taken(const HandOutMark& mark, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(BOOK_MUTEX);
    return HANDED_OUT.wait_until(lock, deadline, [&mark] {
        return std::any_of(DONE.begin(), DONE.end(), [&mark](const HandOut& done) {
            return done.request > mark.requests && (done.write == mark.held[0] || done.write == mark.held[1]);
        });
    });
}

// A small GTK program with two text entries, driven through standard input,
// that reports what happens to it on standard output, one line each:
//   ready                 the window is mapped
//   focused               the window became the active one
//   text <content>        the first entry's text changed
//   activated             Enter was pressed in the first entry
//   second-focused        the second entry took the keyboard focus
//   press <keycode>       a key went down in the window (its X keycode)
//   clip <text>|clip-none answer to "clip?"
//   primary <text>|primary-none  answer to "primary?" (the PRIMARY selection)
//   ok                    a command was carried out
// Commands: set <text>, select <start> <end>, clip-image, clip?, primary?,
// sync (answers ok once every event the X server had sent is handled),
// keysym <keycode> (answers "keysym <name>": what GTK now reads that key as,
// with no modifier, in the first group), quit.
// Options: --class <window class> --title <window title>, --above (kept
// above other windows, as a picture-in-picture window is), --no-ping (does
// not offer to answer the window manager's pings, as some older toolkits do
// not), --busy-on-paste <ms> (busy that long once it has read a paste
// keystroke, before it asks for the text: the keys after it wait in its
// queue), --slow-pieces <ms> (takes that long over each piece of a text that
// comes in pieces).
#include <cstdio>
#include <cstring>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <string>

namespace {
GtkWidget* FIRST_ENTRY = nullptr;
gulong BUSY_ON_PASTE_MS = 0;
gulong SLOW_PIECES_MS = 0;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void on_changed(GtkEditable* editable, gpointer) {
    say(std::string("text ") + gtk_entry_get_text(GTK_ENTRY(editable)));
}

void on_activate(GtkEntry*, gpointer) { say("activated"); }

// Runs before the entry's own paste, which asks for the clipboard.
void on_paste(GtkEntry*, gpointer) { g_usleep(BUSY_ON_PASTE_MS * 1000); }

// Each piece is announced by a new value of the property GTK receives selections in.
GdkFilterReturn on_any_event(GdkXEvent* native, GdkEvent*, gpointer) {
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type == PropertyNotify && event->xproperty.state == PropertyNewValue &&
        gdk_x11_xatom_to_atom(event->xproperty.atom) == gdk_atom_intern_static_string("GDK_SELECTION"))
        g_usleep(SLOW_PIECES_MS * 1000);
    return GDK_FILTER_CONTINUE;
}

gboolean on_second_focus(GtkWidget*, GdkEvent*, gpointer) {
    say("second-focused");
    return FALSE;
}

void on_active_changed(GObject* window, GParamSpec*, gpointer) {
    if (gtk_window_is_active(GTK_WINDOW(window))) say("focused");
}

gboolean on_key_press(GtkWidget*, GdkEventKey* key, gpointer) {
    say("press " + std::to_string(key->hardware_keycode));
    return FALSE;
}

// GTK offers _NET_WM_PING among its window protocols; this leaves it out.
void offer_no_ping(GtkWidget* window) {
    GdkAtom kept[] = {gdk_atom_intern_static_string("WM_DELETE_WINDOW"),
                      gdk_atom_intern_static_string("WM_TAKE_FOCUS")};
    gdk_property_change(gtk_widget_get_window(window), gdk_atom_intern_static_string("WM_PROTOCOLS"),
                        gdk_atom_intern_static_string("ATOM"), 32, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(kept), 2);
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
    say("ready");
    return FALSE;
}

void on_clipboard_text(GtkClipboard*, const gchar* text, gpointer) {
    say(text ? std::string("clip ") + text : std::string("clip-none"));
}

void on_primary_text(GtkClipboard*, const gchar* text, gpointer) {
    say(text ? std::string("primary ") + text : std::string("primary-none"));
}

void run_command(const std::string& line) {
    if (line.rfind("set ", 0) == 0) {
        gtk_entry_set_text(GTK_ENTRY(FIRST_ENTRY), line.substr(4).c_str());
        say("ok");
    } else if (line.rfind("select ", 0) == 0) {
        int start = 0, end = 0;
        std::sscanf(line.c_str() + 7, "%d %d", &start, &end);
        gtk_widget_grab_focus(FIRST_ENTRY);
        gtk_editable_select_region(GTK_EDITABLE(FIRST_ENTRY), start, end);
        say("ok");
    } else if (line == "clip-image") {
        GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
        gdk_pixbuf_fill(image, 0x3366ccff);
        gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), image);
        g_object_unref(image);
        say("ok");
    } else if (line == "clip?") {
        gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_clipboard_text, nullptr);
    } else if (line.rfind("keysym ", 0) == 0) {
        guint keyval = 0;
        GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
        gdk_keymap_translate_keyboard_state(keymap, static_cast<guint>(std::stoul(line.substr(7))),
                                            static_cast<GdkModifierType>(0), 0, &keyval, nullptr, nullptr, nullptr);
        const char* name = gdk_keyval_name(keyval);
        say(std::string("keysym ") + (name ? name : "none"));
    } else if (line == "sync") {
        gdk_display_sync(gdk_display_get_default());
        g_idle_add_full(G_PRIORITY_LOW, [](gpointer) -> gboolean {
            say("ok");
            return G_SOURCE_REMOVE;
        }, nullptr, nullptr);
    } else if (line == "primary?") {
        gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_PRIMARY), on_primary_text, nullptr);
    } else if (line == "quit") {
        gtk_main_quit();
    }
}

gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer) {
    if (condition & (G_IO_HUP | G_IO_ERR)) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    gchar* text = nullptr;
    gsize length = 0;
    if (g_io_channel_read_line(channel, &text, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    std::string line(text, length);
    g_free(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    run_command(line);
    return G_SOURCE_CONTINUE;
}
}  // namespace

int main(int argc, char** argv) {
    const char* window_class = "EntryWindow";
    const char* title = "Entry window";
    bool above = false;
    bool no_ping = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--class") == 0 && i + 1 < argc) window_class = argv[++i];
        else if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc) title = argv[++i];
        else if (std::strcmp(argv[i], "--above") == 0) above = true;
        else if (std::strcmp(argv[i], "--no-ping") == 0) no_ping = true;
        else if (std::strcmp(argv[i], "--busy-on-paste") == 0 && i + 1 < argc) BUSY_ON_PASTE_MS = std::stoul(argv[++i]);
        else if (std::strcmp(argv[i], "--slow-pieces") == 0 && i + 1 < argc) SLOW_PIECES_MS = std::stoul(argv[++i]);
    }
    gtk_init(nullptr, nullptr);
    gdk_set_program_class(window_class);  // gtk_init would overwrite an earlier one
    if (SLOW_PIECES_MS > 0) gdk_window_add_filter(nullptr, on_any_event, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 90);
    gtk_window_set_keep_above(GTK_WINDOW(window), above);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    FIRST_ENTRY = gtk_entry_new();
    GtkWidget* second = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(box), FIRST_ENTRY);
    gtk_container_add(GTK_CONTAINER(box), second);
    gtk_container_add(GTK_CONTAINER(window), box);

    g_signal_connect(FIRST_ENTRY, "changed", G_CALLBACK(on_changed), nullptr);
    g_signal_connect(FIRST_ENTRY, "activate", G_CALLBACK(on_activate), nullptr);
    g_signal_connect(FIRST_ENTRY, "paste-clipboard", G_CALLBACK(on_paste), nullptr);
    g_signal_connect(second, "focus-in-event", G_CALLBACK(on_second_focus), nullptr);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, nullptr);

    gtk_widget_realize(window);
    if (no_ping) offer_no_ping(window);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(FIRST_ENTRY);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}

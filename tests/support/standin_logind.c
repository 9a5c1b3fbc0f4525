/* A stand-in for logind's inhibitor interface on the bus at the address given
 * as the only argument: org.freedesktop.login1.Manager.Inhibit(what, who, why,
 * mode) returns the write end of a pipe and prints "inhibit what|who|why|mode";
 * when every copy of that end is closed it prints "released". Prints "ready"
 * once it owns the name. */
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <stdio.h>
#include <unistd.h>

static const char INTROSPECTION[] =
    "<node><interface name='org.freedesktop.login1.Manager'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='h' direction='out'/></method>"
    "</interface></node>";

static gboolean on_released(gint fd, GIOCondition condition, gpointer data) {
    (void)condition;
    (void)data;
    printf("released\n");
    fflush(stdout);
    close(fd);
    return G_SOURCE_REMOVE;
}

static void on_call(GDBusConnection* connection, const gchar* sender, const gchar* path, const gchar* interface,
                    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    (void)connection, (void)sender, (void)path, (void)interface, (void)method, (void)data;
    const gchar *what, *who, *why, *mode;
    g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
    printf("inhibit %s|%s|%s|%s\n", what, who, why, mode);
    fflush(stdout);
    int ends[2];
    if (pipe(ends) != 0) {
        g_dbus_method_invocation_return_error_literal(invocation, G_IO_ERROR, G_IO_ERROR_FAILED, "pipe");
        return;
    }
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[1], 1);
    g_unix_fd_add(ends[0], G_IO_HUP | G_IO_ERR, on_released, NULL);
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0), fds);
    g_object_unref(fds);
}

static void on_name_acquired(GDBusConnection* connection, const gchar* name, gpointer data) {
    (void)connection, (void)name, (void)data;
    printf("ready\n");
    fflush(stdout);
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    GError* error = NULL;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        argv[1], G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION, NULL,
        NULL, &error);
    if (!bus) {
        fprintf(stderr, "%s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(INTROSPECTION, NULL);
    static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/login1", node->interfaces[0], &vtable, NULL, NULL, NULL);
    g_bus_own_name_on_connection(bus, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired, NULL,
                                 NULL, NULL);
    g_main_loop_run(g_main_loop_new(NULL, FALSE));
    return 0;
}

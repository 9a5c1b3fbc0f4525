#include "desktop/web_view_guards.h"

#include "core/log.h"
#include "desktop/page_origin.h"

namespace {
const char* termination_reason(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "was ended by the program";
    }
    return "ended";
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    const char* uri = webkit_web_view_get_uri(view);
    PermissionAsk ask;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        ask = {true, webkit_user_media_permission_is_for_audio_device(media) != FALSE,
               webkit_user_media_permission_is_for_video_device(media) != FALSE,
               webkit_user_media_permission_is_for_display_device(media) != FALSE};
    }
    bool granted = grants_permission(uri ? uri : "", ask);
    if (granted) {
        webkit_permission_request_allow(request);
    } else {
        log_line("[Window] Refused a {} permission request from {} in window {}", G_OBJECT_TYPE_NAME(request),
                 uri ? uri : "", static_cast<const char*>(data));
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    const char* uri = webkit_web_view_get_uri(view);
    log_line("[Window] The page of window {} {}; loading it again", static_cast<const char*>(data),
             termination_reason(reason));
    // Only our own pages ever load here, so reloading cannot bring back a foreign one.
    if (uri && is_local_page_uri(uri)) webkit_web_view_load_uri(view, uri);
    else webkit_web_view_reload(view);
}
}  // namespace

void guard_web_view(WebKitWebView* view, const char* label) {
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), const_cast<char*>(label));
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), const_cast<char*>(label));
}

#include "core/window_definition.h"

WindowDefinition main_window_definition() {
    return {
        .label = "main",
        .page = "index.html",
        .title = "Quendrava",
        .size = {1080, 740},
        .minimum_size = WindowSize{860, 580},
    };
}

WindowDefinition indicator_window_definition() {
    return {
        .label = "indicator",
        .page = "overlay.html",
        .title = std::nullopt,
        .size = {160, 34},
        .minimum_size = std::nullopt,
        .visible = false,
        .focus = false,
        .resizable = false,
        .decorations = false,
        .transparent = true,
        .shadow = false,
        .always_on_top = true,
        .skip_taskbar = true,
    };
}

#include "shell/indicator_placement.h"

#include <cmath>
#include <cstdlib>

namespace {
constexpr std::int32_t DEFAULT_BOTTOM_OFFSET = 30;
constexpr std::int32_t DOCK_MARGIN = 20;
// A visible area ending this close to the bottom edge means no dock there.
constexpr double DOCK_INSET_THRESHOLD = 5.0;
// Frames and monitors may disagree by a rounding step or two.
constexpr long SIZE_TOLERANCE = 2;

long rounded(double value) { return std::lround(value); }  // halves away from zero

double bottom_inset(const ScreenFrames& screen) {
    double inset = screen.visible_frame.y - screen.frame.y;
    return inset < 0 ? 0 : inset;
}
}  // namespace

std::int32_t indicator_bottom_offset(const Monitor& monitor, std::span<const ScreenFrames> screens) {
    long logical_width = rounded(monitor.width / monitor.scale_factor);
    long logical_height = rounded(monitor.height / monitor.scale_factor);
    for (const auto& screen : screens) {
        bool same_size = std::labs(rounded(screen.frame.width) - logical_width) <= SIZE_TOLERANCE &&
                         std::labs(rounded(screen.frame.height) - logical_height) <= SIZE_TOLERANCE;
        double inset = bottom_inset(screen);
        if (same_size && inset > DOCK_INSET_THRESHOLD) {
            return static_cast<std::int32_t>(monitor.scale_factor * inset) + DOCK_MARGIN;
        }
    }
    return DEFAULT_BOTTOM_OFFSET;
}

IndicatorPosition indicator_position(const Monitor& monitor, std::int32_t bottom_offset) {
    auto width = static_cast<std::int32_t>(monitor.width);
    auto height = static_cast<std::int32_t>(monitor.height);
    return {
        .x = monitor.x + (width - INDICATOR_WIDTH) / 2,
        .y = monitor.y + height - bottom_offset - INDICATOR_HEIGHT,
    };
}

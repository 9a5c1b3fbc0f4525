#pragma once
// Where the recording pill goes on a monitor: bottom centre, lifted above a
// dock at the bottom of the screen when there is one.
#include <cstdint>
#include <span>

#include "core/desktop_app.h"
#include "platform/screens.h"

inline constexpr std::int32_t INDICATOR_WIDTH = 160;
inline constexpr std::int32_t INDICATOR_HEIGHT = 34;

struct IndicatorPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const IndicatorPosition&) const = default;
};

// Physical pixels between the monitor's bottom edge and the pill's bottom
// edge. `screens` is empty when the screens are unknown.
std::int32_t indicator_bottom_offset(const Monitor& monitor, std::span<const ScreenFrames> screens);

// The pill's top-left corner in physical pixels.
IndicatorPosition indicator_position(const Monitor& monitor, std::int32_t bottom_offset);

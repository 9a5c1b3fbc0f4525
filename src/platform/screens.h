#pragma once
// The screens as the macOS window server describes them: frames in points,
// the origin at the bottom-left corner of the first (primary) screen and y
// growing upwards. The visible frame leaves out the areas that panels and
// docks reserve.
#include <expected>
#include <string>
#include <vector>

struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct ScreenFrames {
    ScreenRect frame;
    ScreenRect visible_frame;
};

// Every screen, the primary one first. An error when the screens cannot be
// asked at all (no display); an empty list when there are none.
std::expected<std::vector<ScreenFrames>, std::string> screens();

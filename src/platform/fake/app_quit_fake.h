#pragma once
// Scripting the fake quit request. Requests are recorded as "app.quit <bundle id>".
#include <functional>
#include <string_view>

// Runs `reaction` on every request, as the asked application would react
// (for example by ending a test's stand-in process); empty for none.
void fake_app_quit_reaction(std::function<void(std::string_view bundle_id)> reaction);

// Whether requests fail ("cannot connect to the X display").
void fake_app_quit_fails(bool fails);

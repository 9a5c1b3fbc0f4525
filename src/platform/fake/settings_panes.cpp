#include "platform/settings_panes.h"

#include "platform/fake/fake_calls.h"

// Opening is recorded as "settings.open accessibility" or
// "settings.open input_monitoring"; there is nothing to script.
void open_settings_pane(SettingsPane pane) {
    record_fake_call(pane == SettingsPane::accessibility ? "settings.open accessibility"
                                                          : "settings.open input_monitoring");
}

#pragma once

// Removes the temporary files that interrupted writes of settings.json,
// history.json and downloaded models left in the application-data folder.
void remove_leftover_files();

#pragma once
// The self-update dialog on wxWidgets: a modeless dialog with the status line, a progress bar
// that turns red on failure, "Install Update" and "Cancel"/"Close". Every rule lives in
// SelfUpdateDialog; this file only draws and forwards.
#include <memory>
#include <string>

#include "app/self_update_dialog.h"

class wxWindow;

namespace app {

// Makes the dialog (hidden) with `parent` as its owner and its logic for `source`.
std::unique_ptr<SelfUpdateDialog> CreateSelfUpdateDialog(wxWindow* parent, const std::string& source,
                                                         SelfUpdateEnvironment environment);

// Runs a task later on the user-interface thread; safe from any thread.
void PostToUserInterface(std::function<void()> task);

}  // namespace app

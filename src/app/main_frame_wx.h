#pragma once
// CMainFrame: the fixed-size main window with the menu, its accelerators, and the socket through
// which a second instance asks this one to show itself or to give way.
#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>

#include "app/instance_guard.h"
#include "app/view_panel_wx.h"
#include "platform/window_message.h"

namespace app {

// Asks the main window to close as if the user closed it (safe in a signal handler): a log-out
// or a `kill` ends the program with its state saved.
void RequestClose();

class CMainFrame : public wxFrame {
 public:
  CMainFrame(engine::CMurmexDoc& doc, engine::StartupState& startup, ViewEnvironment environment,
             platform::InstanceLock& lock);

  ViewPanel& View() { return *view_; }
  // Moves the window: bottom-right of the work area for an unattended run, centred otherwise.
  void Place(bool bottomRight);

 private:
  void CreateMenu();
  void AddSecondAccelerator(wxMenuItem* item, unsigned key, unsigned modifiers);
  void AddEscapeKey();
  // The window's own accelerator group, made on first use.
  struct _GtkAccelGroup* Accelerators();
  void OnClose(wxCloseEvent& event);
  void PollInstanceRequests();

  engine::CMurmexDoc& doc_;
  ViewPanel* view_;
  std::unique_ptr<platform::MessageWindow> window_;
  wxTimer requests_;
  struct _GtkAccelGroup* accelerators_ = nullptr;  // owned by the window once added
};

}  // namespace app

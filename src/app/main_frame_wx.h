#pragma once
// CMainFrame: the fixed-size main window with the menu, its accelerators, and the socket through
// which a second instance asks this one to show itself or to give way. The socket and the stop
// signals (SIGTERM, SIGINT, SIGHUP: a log-out or a `kill` ends the program with its state saved)
// are watched by the main loop itself, so a waiting client sleeps until one of them wakes it.
#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

#include "app/instance_guard.h"
#include "app/view_panel_wx.h"
#include "platform/window_message.h"

namespace app {

class CMainFrame : public wxFrame {
 public:
  CMainFrame(engine::CMurmexDoc& doc, engine::StartupState& startup, ViewEnvironment environment,
             platform::InstanceLock& lock);
  ~CMainFrame() override;

  ViewPanel& View() { return *view_; }
  // Moves the window: bottom-right of the work area for an unattended run, centred otherwise.
  void Place(bool bottomRight);
  // The desktop activated the application (see ApplicationService): the window takes the
  // startup id the desktop passed along (so it may take the focus), then the view opens it.
  void OnActivation(const std::string& messageId, const std::string& startupId);

 private:
  void CreateMenu();
  void AddSecondAccelerator(wxMenuItem* item, unsigned key, unsigned modifiers);
  void AddEscapeKey();
  // The window's own accelerator group, made on first use.
  struct _GtkAccelGroup* Accelerators();
  void OnClose(wxCloseEvent& event);
  void WatchRequestsAndSignals();
  void StopWatching();
  void HandleInstanceRequests();

  engine::CMurmexDoc& doc_;
  ViewPanel* view_;
  std::unique_ptr<platform::MessageWindow> window_;
  std::vector<unsigned> watches_;  // the main loop's sources for the socket and the signals
  wxTimer closeRetry_;             // closes again once the modal dialogs have returned
  struct _GtkAccelGroup* accelerators_ = nullptr;  // owned by the window once added
};

}  // namespace app

#pragma once
// The rules of the message window: display states, the page timer, the commands and their
// enable rules, the opt-in and refresh flow, the unattended run, the status and error pages,
// navigation errors and the page scripts' window.external. No toolkit here: the wx window
// implements BrowserPane and FrameHost and forwards its events; everything runs on the
// user-interface thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/announced_message.h"
#include "app/script_object.h"
#include "app/self_update_dialog.h"
#include "app/server_work.h"
#include "app/tray_logic.h"
#include "app/view_host.h"
#include "engine/murmex_doc.h"

namespace app {

enum class DisplayState { Idle = 0, Checking = 1, Loading = 2, Channels = 3 };


// The process-wide facts the view reads and the actions it starts outside itself.
struct ViewEnvironment {
  std::string programPath;        // for local pages
  std::string reportAddress;      // the vendor's message-report page
  std::string webHost;            // the vendor's web host (help pages)
  bool migratedPreferences = false;
  std::function<void(int frequency)> registerScheduledCheck;
  std::function<std::string()> sourceManufacturer;
  // The tray, its timers and the user's activity: required.
  TrayIcon* trayIcon = nullptr;
  TrayTimers* trayTimers = nullptr;
  const UserActivity* activity = nullptr;
  // Where the message each notification announces is kept across runs; null: nowhere.
  AnnouncedMessage* announced = nullptr;
  // Started by the desktop's activation of the application (a click on a notification after
  // the client ended): the window opens on the announced message while it is still listed.
  bool openAnnounced = false;
  std::function<int64_t()> now;
  // Resets the client and starts it again (the sheet's Personal Information page).
  std::function<void()> restartFresh;
  // Makes the self-update dialog (hidden) for a source; without it updates are not offered.
  std::function<std::unique_ptr<SelfUpdateDialog>(const std::string& source)> createUpdateDialog;
  // Hands a task to the user-interface thread from a worker thread: required.
  ServerWork::Post postToUserInterface;
};

class CMurmexView : public engine::DocumentObserver {
 public:
  static constexpr int kPageTimerMs = 250;

  CMurmexView(engine::CMurmexDoc& doc, engine::StartupState& startup, BrowserPane& pane,
              FrameHost& frame, ViewEnvironment environment);
  ~CMurmexView() override;

  // Events from the window.
  void OnInitialUpdate();
  void OnDocumentUpdate(int hint) override;
  // A page finished loading; `status` is its HTTP status when the page came over HTTP. An error
  // status is handled as a navigation error.
  void OnDocumentComplete(std::optional<int> status = std::nullopt);
  void OnProgressChange(long progress, long maximum);
  // A page failed to load: `status` is the HTTP status when one was received, `code` the
  // navigation result code otherwise. `hasWindow` is false for errors of no page (ignored).
  void OnNavigateError(bool hasWindow, std::optional<int> status, std::optional<uint32_t> code);
  // A page asks for a new window; true when the view took it (opened in the user's browser).
  bool OnNewWindow(const std::string& url);
  // A page is about to load `url`; true when the view took it instead (the Cancel link).
  bool OnNavigating(const std::string& url);
  // Escape: cancels the server exchange running or about to start for the Checking or Channels
  // page; true when there was one.
  bool OnEscape();
  // The window is closing: a running server operation is cancelled and has ended on return.
  void OnClosing();
  void OnPageTimer();
  void OnPosted(ViewMessage message);
  // A second instance asks: 1 = this one closes, 0 = it keeps running (and shows itself).
  int32_t OnInstanceRequest();
  // The desktop activated the application while this client runs (a click on its notification
  // or its menu entry): the window opens, as for a click on the tray icon, on `messageId` when
  // that one is listed.
  void OnApplicationActivated(const std::string& messageId = "");
  void OnIdle();  // expiry while running

  // Commands and their enable rules. While a server operation runs every command that would
  // touch the working set is disabled, and refused when it comes anyway.
  void StartCheck();
  bool CanCheck() const;
  void ImportRegistration();
  bool CanImport() const;
  void OpenPreferences(const std::string& startPage);  // the preferences sheet
  bool CanOpenPreferences() const;
  void ShowLicense();
  void DeleteMessage();
  bool CanDelete() const;
  void NextMessage();
  void PreviousMessage();
  bool CanStep() const;
  void Undo();
  bool CanUndo() const;

  // window.external: methods (names as pages call them) and properties.
  void StartMessaging();
  void EditSubscriptions(const std::string& code);
  void GoOnline();
  void DisplayMessage(const std::string& id);
  std::string GetErrorMessage() const { return errorMessage_; }
  std::string GetCurrentMsgId() const;
  void DownloadUpdate(const std::string& source);
  int32_t AppVersion() const;
  std::string AppVersionStr() const;
  std::string DownloadSource() const;
  // Calls a member by name with its argument (methods without one ignore it); the result of
  // members that have one. Unknown names do nothing.
  std::optional<std::string> CallScript(const std::string& name, const std::string& argument);
  // The values the page's synchronous getters read.
  ScriptValues CurrentScriptValues() const;

  // Operations other parts use.
  void ShowMessage(const std::string& id);
  void ShowCurrentMessage();
  void ShowLocalPage(const std::string& name);
  void ShowEmptyPage();
  void ShowChannelsPage();
  void ShowOfflinePage();
  void OpenMessageWindow();
  void AcceptOptIn();

  DisplayState State() const { return state_; }
  // A server operation runs: the working set belongs to it until it ends.
  bool Busy() const { return work_.Busy(); }
  // Runs `task` now, or once the running server operation has ended.
  void WhenIdle(std::function<void()> task) { work_.WhenIdle(std::move(task)); }
  bool RegisterPending() const { return registerPending_; }
  bool Offline() const { return offline_; }
  TrayAnnouncer& Tray() { return *tray_; }
  SelfUpdateDialog* UpdateDialog() { return updateDialog_.get(); }

 private:
  void LoadLocalContent();
  void RunCheck();
  void RunRefreshChannels();
  void OnCheckEnded(const ServerOutcome& outcome);
  void OnRefreshEnded(const ServerOutcome& outcome);
  // After a cancelled exchange: the message shown before (the stored messages when none were
  // loaded yet), or the empty page.
  void ReturnAfterCancel();
  void OnChannelsRefreshed();
  void ReportServerError(const std::string& text);
  void UpdateCounter();
  void UpdateButtons();
  void DisableButtons();
  void ShowBusyPage(DisplayState state, const char* page);
  void EndUnattendedRun();
  // The announced message an interactive start opens on ("" for none); forgotten in any case.
  std::string TakeAnnouncement();
  bool OpenAnnounced(const std::string& id);

  engine::CMurmexDoc& doc_;
  engine::StartupState& startup_;
  BrowserPane& pane_;
  FrameHost& frame_;
  ViewEnvironment environment_;
  bool ready_ = false;
  bool optedIn_ = false;
  DisplayState state_ = DisplayState::Idle;
  bool registerPending_ = false;
  bool offline_ = false;
  bool refreshedUnattended_ = false;  // the last catalogue refresh was part of an unattended run
  bool closing_ = false;  // the window is closing: an operation that ends shows nothing
  bool launchedDuringRun_ = false;  // the user opened the window while the unattended check ran
  std::optional<std::string> failureDuringRun_;  // how that check failed, for the window to tell
  std::string errorMessage_;
  std::unique_ptr<TrayAnnouncer> tray_;
  std::unique_ptr<SelfUpdateDialog> updateDialog_;  // from the first DownloadUpdate on
  ServerWork work_;  // last: its destructor waits for a worker that may still reach the members
};

}  // namespace app

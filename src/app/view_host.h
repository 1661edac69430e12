#pragma once
// What the message window's logic asks of its window: the browser pane, the frame and its
// controls, timers and posted messages, dialogs. The wx window implements these; tests use fakes.
// Every call is made on the user-interface thread.
#include <functional>
#include <optional>
#include <string>

#include "app/preferences_logic.h"

namespace app {

class BrowserPane {
 public:
  virtual ~BrowserPane() = default;
  virtual void Navigate(const std::string& url) = 0;
  // Values the page's synchronous getters of window.external read have changed.
  virtual void ScriptValuesChanged() = 0;
};

// The view's private messages, posted to itself.
enum class ViewMessage { RunCheck, RefreshChannels, ChannelsRefreshed };

class FrameHost {
 public:
  virtual ~FrameHost() = default;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void ShowCounter(const std::string& text, bool visible) = 0;
  virtual void ShowProgress(int percent, bool visible) = 0;
  virtual void SetProgress(int percent) = 0;  // the bar's value only, shown or not
  virtual void EnableButtons(bool next, bool previous, bool remove, bool preferences) = 0;
  virtual void SetWaitCursor(bool wait) = 0;
  virtual void ShowAndRaise() = 0;
  virtual void Close() = 0;  // posts a close request to the main window
  virtual void Post(ViewMessage message) = 0;
  virtual void StartPageTimer(int milliseconds) = 0;
  virtual void KillPageTimer() = 0;
  // Dialogs.
  virtual void ShowInformation(const std::string& text, const std::string& caption) = 0;
  virtual void ShowError(const std::string& text, const std::string& caption) = 0;
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
  virtual std::optional<std::string> ChooseRegistrationFile() = 0;
  virtual void ShowLicense() = 0;
  // Runs the preferences sheet modally on its start page and returns kSheetOk, kSheetCancel or
  // kSheetReset. `mayLeave` is asked before OK, Cancel or the close box end the sheet; when it
  // is false the sheet shows the Subscriptions page and stays open.
  virtual int RunPreferences(const std::string& startPage, GeneralValues& general,
                             SubscriptionsPage& subscriptions,
                             const std::function<bool()>& mayLeave) = 0;
  virtual void OpenExternal(const std::string& url) = 0;  // in the user's browser
};

}  // namespace app

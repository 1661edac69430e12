#pragma once
// The message window's wx side: the web view, the four hover buttons, the counter and the
// progress bar. It draws and forwards: every rule lives in CMurmexView.
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include <memory>

#include "app/message_view.h"
#include "app/script_rights.h"
#include "app/tray_wx.h"
#include "app/webkit_bridge_wx.h"

namespace app {

class CHoverButton;

class ViewPanel : public wxPanel, public BrowserPane, public FrameHost {
 public:
  static constexpr int kWidth = 475, kHeight = 385;

  ViewPanel(wxFrame* frame, engine::CMurmexDoc& doc, engine::StartupState& startup,
            ViewEnvironment environment);
  ~ViewPanel() override;

  CMurmexView& Logic() { return *logic_; }

  // BrowserPane
  void Navigate(const std::string& url) override;
  void ScriptValuesChanged() override;

  // FrameHost
  void SetTitle(const std::string& title) override;
  void ShowCounter(const std::string& text, bool visible) override;
  void ShowProgress(int percent, bool visible) override;
  void SetProgress(int percent) override;
  void EnableButtons(bool next, bool previous, bool remove, bool preferences) override;
  void SetWaitCursor(bool wait) override;
  void ShowAndRaise() override;
  void Close() override;
  void Post(ViewMessage message) override;
  void StartPageTimer(int milliseconds) override;
  void KillPageTimer() override;
  void ShowInformation(const std::string& text, const std::string& caption) override;
  void ShowError(const std::string& text, const std::string& caption) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  std::optional<std::string> ChooseRegistrationFile() override;
  void ShowLicense() override;
  int RunPreferences(const std::string& startPage, GeneralValues& general,
                     SubscriptionsPage& subscriptions, const std::function<bool()>& mayLeave) override;
  void OpenExternal(const std::string& url) override;

 private:
  // The web view, made on first use.
  wxWebView& Web();
  void CreateWebView();
  void PlaceControls();
  void OnLoaded(wxWebViewEvent& event);
  void OnError(wxWebViewEvent& event);
  void OnNewWindow(wxWebViewEvent& event);
  void OnScriptMessage(const std::string& message);

  wxFrame* frame_;
  wxWebView* web_ = nullptr;
  CHoverButton *delete_, *preferences_, *previous_, *next_;
  wxStaticText* counter_;
  wxGauge* progress_;
  wxTimer pageTimer_;
  wxTimer idleTimer_;
  WebKitCallbacks callbacks_;
  WxTray tray_;
  std::unique_ptr<CMurmexView> logic_;
  bool busy_ = false;
  std::string reportAddress_;
  std::function<std::string()> lastSuccessfulCheck_;  // LastSuccessfulCheckText from the store
  std::string webHost_;
  ScriptRights scriptRights_;
  std::string scriptToken_ = NewScriptToken();
  // Last, so it goes first: the web view's handlers reach the callbacks and members above.
  WebKitConnections webkitConnections_;
};

}  // namespace app

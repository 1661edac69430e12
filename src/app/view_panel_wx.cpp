/*
 * Builds the message window's controls and hands CMurmexView an environment whose tray, timers and
 * idle source are all this panel's WxTray. From then on it forwards button clicks, timer ticks and
 * web view events to the logic, and serves the logic as its BrowserPane and FrameHost. The web
 * view is made only on the first Navigate or ShowAndRaise. Its WebKit signals reach callbacks_
 * through ConnectWebKit, and a script message reaches the logic only after AcceptScriptCall passes
 * it. The destructor drops those connections before any member goes.
 */
#include "app/view_panel_wx.h"

#include <wx/filedlg.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/utils.h>
#include <wx/webviewfshandler.h>

#include "app/dialogs_wx.h"
#include "app/hover_button_wx.h"
#include "app/local_pages.h"
#include "app/preferences_sheet_wx.h"
#include "app/script_object.h"
#include "app/self_update_dialog_wx.h"
#include "app/wx_text.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/product.h"
#include "platform/res_string.h"
#include "platform/trace.h"
#include "platform/translation.h"
#include "store/check_log.h"
#include "update/update_request.h"

namespace app {
namespace {

// Serves the built-in pages under "res://<program path>/<name>".
class ResourceHandler : public wxWebViewHandler {
 public:
  // The last-check text is held as a function, so every page request reads the store afresh rather
  // than a value frozen at construction.
  ResourceHandler(std::string reportAddress, std::function<std::string()> lastSuccessfulCheck)
      : wxWebViewHandler("res"),
        reportAddress_(std::move(reportAddress)),
        lastSuccessfulCheck_(std::move(lastSuccessfulCheck)) {}
  wxFSFile* GetFile(const wxString& uri) override {
    // No page for the address gives null.
    auto page = ResourcePage(U8(uri), {reportAddress_, lastSuccessfulCheck_(), platform::TranslationLanguage()});
    if (!page) return nullptr;
    // The page is copied into an output stream whose data seeds the input stream; wxFSFile takes
    // ownership of that input stream.
    wxMemoryOutputStream copy;
    copy.Write(page->data(), page->size());
    return new wxFSFile(new wxMemoryInputStream(copy), uri, "text/html", wxEmptyString,
                        wxDateTime::Now());
  }

 private:
  std::string reportAddress_;
  std::function<std::string()> lastSuccessfulCheck_;
};

// Navigation failures as the browser's result codes, for their texts.
uint32_t ResultCode(int error) {
  // Any error not listed here, including one wx adds later, gets the default code.
  switch (error) {
    case wxWEBVIEW_NAV_ERR_CONNECTION: return 0x800C0004;
    case wxWEBVIEW_NAV_ERR_CERTIFICATE: return 0x800C0019;
    case wxWEBVIEW_NAV_ERR_AUTH: return 0x800C0009;
    case wxWEBVIEW_NAV_ERR_SECURITY: return 0x800C000E;
    case wxWEBVIEW_NAV_ERR_NOT_FOUND: return 0x800C0005;
    case wxWEBVIEW_NAV_ERR_REQUEST: return 0x800C000C;
    default: return 0x800C000F;
  }
}

// kIdWeb names the web view; the rest name the controls made in the constructor.
enum { kIdWeb = 1004, kIdProgress = 1005, kIdNext = 1007, kIdPrevious = 1008, kIdCounter = 1015,
       kIdDelete = 1016, kIdPreferences = 1018 };

}  // namespace

ViewPanel::ViewPanel(wxFrame* frame, engine::CMurmexDoc& doc, engine::StartupState& startup,
                     ViewEnvironment environment)
    : wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(kWidth, kHeight)),
      frame_(frame),
      pageTimer_(this),
      idleTimer_(this) {
  reportAddress_ = environment.reportAddress;
  // Captures the document by reference, so it must outlive this panel and the resource handler
  // that keeps a copy of this function. With no check record, 0 is passed on.
  lastSuccessfulCheck_ = [&doc] {
    std::optional<store::CheckRecord> last = store::LastCheckRecord(doc.Db());
    return LastSuccessfulCheckText(last ? last->lastSuccess : 0);
  };
  webHost_ = environment.webHost;
  scriptRights_ = InstalledScriptRights(startup.testMode, platform::ProgramDirectory());
  // WxTray implements all three interfaces, so one object fills all three slots; they must be set
  // before the environment is moved into the logic below.
  environment.trayIcon = &tray_;
  environment.trayTimers = &tray_;
  environment.activity = &tray_;
  environment.postToUserInterface = PostToUserInterface;
  // Runs later, on demand, so logic_ exists by the time the whenIdle and close lambdas inside it
  // are called.
  environment.createUpdateDialog = [this, &doc, testMode = startup.testMode](const std::string& source) {
    SelfUpdateEnvironment update;
    update.runSettings = [testMode, &doc](const std::string& source) {
      return update::SystemRunSettings(source, testMode, doc.Host());
    };
    update.post = PostToUserInterface;
    update.document = [&doc] { return &doc; };
    update.whenIdle = [this](std::function<void()> task) { logic_->WhenIdle(std::move(task)); };
    update.closeMainWindow = [this] { Close(); };
    update.startProgram = platform::StartProgramIn;
    update.programFolder = platform::ProgramDirectory();
    return CreateSelfUpdateDialog(frame_, source, std::move(update));
  };
  // The panel is passed twice, once as the BrowserPane and once as the FrameHost.
  logic_ = std::make_unique<CMurmexView>(doc, startup, *this, *this, std::move(environment));
  // Until this call WxTray's timer and click handlers do nothing, because its announcer is still
  // null.
  tray_.Attach(&logic_->Tray());
  // The web view (and WebKit's processes) comes with the first page: an unattended run that ends
  // quietly or waits in the tray never starts them.
  delete_ = new CHoverButton(this, kIdDelete, "TRASH", W(platform::Text::kDeleteMessageTip));
  preferences_ = new CHoverButton(this, kIdPreferences, "SETTINGS", W(platform::Text::kEditPreferencesTip));
  previous_ = new CHoverButton(this, kIdPrevious, "PREV", W(platform::Text::kPreviousMessageTip));
  next_ = new CHoverButton(this, kIdNext, "NEXT", W(platform::Text::kNextMessageTip));
  // The counter starts with the text for 0 of 0.
  counter_ = new wxStaticText(this, kIdCounter, W(platform::ResString<platform::Text::kMessageCounter>(0, 0)), wxDefaultPosition,
                              wxSize(150, -1), wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
  progress_ = new wxGauge(this, kIdProgress, 100, wxDefaultPosition, wxSize(150, 12));
  progress_->Hide();
  // Must follow the creation of the counter and gauge, because it reads their sizes.
  PlaceControls();

  delete_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { logic_->DeleteMessage(); });
  preferences_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { logic_->OpenPreferences(""); });
  previous_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { logic_->PreviousMessage(); });
  next_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { logic_->NextMessage(); });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { logic_->OnPageTimer(); }, pageTimer_.GetId());
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { logic_->OnIdle(); }, idleTimer_.GetId());
  // Repeats every 60 seconds for the panel's whole life.
  idleTimer_.Start(60000);
}

ViewPanel::~ViewPanel() {
  pageTimer_.Stop();
  idleTimer_.Stop();
  // The web view outlives this panel's members (the toolkit destroys it with the window), so the
  // handlers that reach them go first.
  webkitConnections_.clear();
}

// Every caller that needs the page goes through here, so the web view exists exactly from the
// first such call.
wxWebView& ViewPanel::Web() {
  if (!web_) CreateWebView();
  return *web_;
}

// The resource handler is registered before Create, and the initial about:blank load is later
// ignored by OnLoaded.
void ViewPanel::CreateWebView() {
  web_ = wxWebView::New(wxWebViewBackendDefault);
  web_->RegisterHandler(wxSharedPtr<wxWebViewHandler>(new ResourceHandler(reportAddress_, lastSuccessfulCheck_)));
  web_->Create(this, kIdWeb, "about:blank", wxPoint(0, 0), wxSize(kWidth, 345));
  web_->MoveBeforeInTabOrder(delete_);  // the page comes first, as it is first on screen
  web_->EnableContextMenu(false);
  // callbacks_ is a member, so the address given to ConnectWebKit stays valid while the
  // connections live.
  callbacks_.scriptMessage = [this](const std::string& message) { OnScriptMessage(message); };
  callbacks_.progress = [this](long progress, long maximum) { logic_->OnProgressChange(progress, maximum); };
  // Posted to the panel: a call still waiting when the panel goes is dropped with it.
  callbacks_.newWindow = [this](const std::string& url) {
    CallAfter([this, url] { logic_->OnNewWindow(url); });
  };
  callbacks_.alert = [this](const wxString& message) {
    wxMessageBox(message, W(platform::Text::kAppTitle), wxOK, frame_);
  };
  callbacks_.confirm = [this](const wxString& message) {
    return wxMessageBox(message, W(platform::Text::kAppTitle), wxYES_NO, frame_) == wxYES;
  };
  // Kept so the destructor can disconnect them while the callbacks' targets still exist.
  webkitConnections_ = ConnectWebKit(web_, kScriptHandler, &callbacks_);
  // The new view has no user scripts yet, so they are installed here.
  ScriptValuesChanged();
  web_->Bind(wxEVT_WEBVIEW_LOADED, &ViewPanel::OnLoaded, this);
  web_->Bind(wxEVT_WEBVIEW_ERROR, &ViewPanel::OnError, this);
  web_->Bind(wxEVT_WEBVIEW_NEWWINDOW, &ViewPanel::OnNewWindow, this);
  web_->Bind(wxEVT_WEBVIEW_NAVIGATING, [this](wxWebViewEvent& event) {
    // A true answer from the logic cancels the navigation.
    if (logic_->OnNavigating(U8(event.GetURL()))) event.Veto();
  });
}

// The fixed layout: the page above, the buttons in a row of 40 pixels below it.
void ViewPanel::PlaceControls() {
  delete_->SetSize(3, 349, 32, 32);
  preferences_->SetSize(38, 349, 32, 32);
  previous_->SetSize(405, 349, 32, 32);
  next_->SetSize(440, 349, 32, 32);
  wxSize counter = counter_->GetSize();
  // Right-aligned so its right edge sits 20 pixels left of the previous button. With a 150x17
  // counter: x = 405-20-150 = 235, y = 345+(40-17)/2 = 356.
  counter_->SetPosition(wxPoint(405 - 20 - counter.x, 345 + (40 - counter.y) / 2));
  wxSize bar = progress_->GetSize();
  // Starts 20 pixels right of the preferences button, at x = 90; a 12-pixel bar gets y = 345+14 =
  // 359.
  progress_->SetPosition(wxPoint(38 + 32 + 20, 345 + (40 - bar.y) / 2));
}

void ViewPanel::OnLoaded(wxWebViewEvent& event) {
  // The blank start page is not one of the logic's pages.
  if (event.GetURL() == "about:blank") return;
  // The status is empty when there is no response or its code is 0.
  logic_->OnDocumentComplete(MainResourceStatus(web_));
}

void ViewPanel::OnError(wxWebViewEvent& event) {
  if (event.GetInt() == wxWEBVIEW_NAV_ERR_USER_CANCELLED) return;
  // true with no status: a failure the web view reported, known only by its code.
  logic_->OnNavigateError(true, std::nullopt, ResultCode(event.GetInt()));
}

// A link that targets a new window (window.open comes as a script message).
void ViewPanel::OnNewWindow(wxWebViewEvent& event) {
  // Called directly, unlike the WebKit "create" path, which is posted.
  logic_->OnNewWindow(U8(event.GetURL()));
}

void ViewPanel::OnScriptMessage(const std::string& message) {
  // The message must carry this panel's token, and the current page must hold script rights for
  // the call's name.
  ScriptCall call = ParseScriptMessage(message, scriptToken_);
  if (!AcceptScriptCall(call, U8(web_->GetCurrentURL()), scriptRights_)) {
    platform::Trace("view: refused a call of " + call.name + " from a page without script rights");
    return;
  }
  // Posted, so a page's call never runs inside the web view's own callback.
  CallAfter([this, call] {
    // Messages replacing window.open go to the same handler as new-window links.
    if (call.name == kNewWindowMessage)
      logic_->OnNewWindow(call.argument);
    else
      logic_->CallScript(call.name, call.argument);
  });
}

// Creates the web view first when there is none.
void ViewPanel::Navigate(const std::string& url) { Web().LoadURL(W(url)); }

void ViewPanel::ScriptValuesChanged() {
  if (!web_) return;  // a web view made later starts with the values of its time
  // User scripts run only at the start of the next document. The old ones are removed so the
  // values are not installed twice.
  ScriptValues values = logic_->CurrentScriptValues();
  web_->RemoveAllUserScripts();
  web_->AddUserScript(W(ExternalObjectScript(values, ScriptRightsFunction(scriptRights_), scriptToken_)),
                      wxWEBVIEW_INJECT_AT_DOCUMENT_START);
  web_->AddUserScript(W(PageGuardScript()), wxWEBVIEW_INJECT_AT_DOCUMENT_START);
  // The values reach only a page that may hold them.
  if (MayUseScriptObject(U8(web_->GetCurrentURL()), scriptRights_)) web_->RunScriptAsync(W(UpdateValuesScript(values)));
}

void ViewPanel::SetTitle(const std::string& title) { frame_->SetTitle(W(title)); }

void ViewPanel::ShowCounter(const std::string& text, bool visible) {
  counter_->SetLabel(W(text));
  counter_->Show(visible);
}

void ViewPanel::ShowProgress(int percent, bool visible) {
  SetProgress(percent);
  progress_->Show(visible);
}

// Keeps the gauge in its 0 to 100 range: 130 shows 100, and -5 shows 0.
void ViewPanel::SetProgress(int percent) { progress_->SetValue(std::clamp(percent, 0, 100)); }

void ViewPanel::EnableButtons(bool next, bool previous, bool remove, bool preferences) {
  next_->Enable(next);
  previous_->Enable(previous);
  delete_->Enable(remove);
  preferences_->Enable(preferences);
}

void ViewPanel::SetWaitCursor(bool wait) {
  // The pointer shows work going on; the window still answers, so not the plain watch.
  static const wxCursor working(wxCURSOR_ARROWWAIT);
  // busy_ keeps begin and end paired, so repeated calls with the same value do not nest busy
  // cursors.
  if (wait && !busy_) wxBeginBusyCursor(&working);
  if (!wait && busy_) wxEndBusyCursor();
  busy_ = wait;
}

void ViewPanel::ShowAndRaise() {
  // Makes sure the page exists before the window shows.
  Web();
  frame_->Show();
  // Restores a minimized window before raising it.
  frame_->Iconize(false);
  frame_->Raise();
}

void ViewPanel::Close() {
  wxFrame* frame = frame_;
  // Posted, so the close runs after the current event handler returns; only the frame pointer is
  // captured.
  CallAfter([frame] { frame->Close(); });
}

void ViewPanel::Post(ViewMessage message) {
  // The logic handles the message on a later turn of the event loop, never inside the call that
  // posted it.
  CallAfter([this, message] { logic_->OnPosted(message); });
}

// Single-shot: the logic must start it again for another tick.
void ViewPanel::StartPageTimer(int milliseconds) { pageTimer_.StartOnce(milliseconds); }
void ViewPanel::KillPageTimer() { pageTimer_.Stop(); }

void ViewPanel::ShowInformation(const std::string& text, const std::string& caption) {
  ShowMessageBox(frame_, text, caption, false);
}

void ViewPanel::ShowError(const std::string& text, const std::string& caption) {
  ShowMessageBox(frame_, text, caption, true);
}

bool ViewPanel::AskYesNo(const std::string& text, const std::string& caption) {
  return AskQuestion(frame_, text, caption);
}

std::optional<std::string> ViewPanel::ChooseRegistrationFile() {
  std::string filter = platform::ResString<platform::Text::kRegistrationFileFilter>();
  while (filter.ends_with("|")) filter.pop_back();  // the desktop's filter ends in "||"
  wxFileDialog dialog(frame_, wxFileSelectorPromptStr, wxEmptyString, "*.kelv", W(filter),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  // Cancel, or a closed dialog, gives nothing.
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return U8(dialog.GetPath());
}

void ViewPanel::ShowLicense() { ShowLicenseDialog(frame_); }

int ViewPanel::RunPreferences(const std::string& startPage, GeneralValues& general,
                              SubscriptionsPage& subscriptions, const std::function<bool()>& mayLeave) {
  // Built at each call, so the sheet gets the current last-check text.
  SheetEnvironment environment{platform::ProgramDirectory(), webHost_, lastSuccessfulCheck_()};
  return RunPreferencesSheet(frame_, startPage, general, subscriptions, mayLeave, environment);
}

// The address leaves this program, so no page rules apply to it.
void ViewPanel::OpenExternal(const std::string& url) { platform::ShellOpen(url); }

}  // namespace app

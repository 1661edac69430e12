/*
 * CMurmexView is the client's logic between the document, the browser pane and the frame: it
 * chooses which page shows, runs server operations through work_, and answers menu commands, page
 * scripts and requests from other instances. state_ drives the local pages: a busy page's load
 * completion starts the page timer, whose tick posts RunCheck or RefreshChannels, and a message's
 * LOADING page, once loaded, navigates to the message's own address. Commands refuse while Busy(),
 * and posted messages wait for the running operation with WhenIdle. The flags registerPending_,
 * offline_ and closing_ carry the opt-in, the offline state and the shutdown across these
 * callbacks.
 */
#include "app/message_view.h"

#include "app/local_pages.h"

#include <ctime>
#include <utility>

#include "platform/product.h"
#include "platform/res_string.h"
#include "platform/translation.h"
#include "platform/text.h"
#include "server/error_texts.h"
#include "server/proxy_error.h"
#include "store/message.h"

namespace app {

using platform::ResString;
using platform::Text;

namespace {

std::string AppTitle() { return ResString<Text::kAppTitle>(); }

// An HTTP status that makes a page an error (the success statuses other than 200 included).
bool IsErrorStatus(int status) { return status >= 201 && status <= 599; }

}  // namespace

// Wires the tray announcer to this view and registers as a document observer; the destructor
// undoes both.
CMurmexView::CMurmexView(engine::CMurmexDoc& doc, engine::StartupState& startup,
                         BrowserPane& pane, FrameHost& frame, ViewEnvironment environment)
    : doc_(doc),
      startup_(startup),
      pane_(pane),
      frame_(frame),
      environment_(std::move(environment)),
      work_(environment_.postToUserInterface) {
  // The tray's clock: the environment's when one is given, else the system time in seconds.
  auto now = environment_.now ? environment_.now : [] { return static_cast<int64_t>(std::time(nullptr)); };
  // A click on the icon or a notification opens the window once no server operation runs.
  tray_ = std::make_unique<TrayAnnouncer>(
      doc_, *environment_.trayIcon, *environment_.trayTimers, *environment_.activity, now,
      [this] { work_.WhenIdle([this] { OpenMessageWindow(); }); }, [this] { frame_.Close(); });
  tray_->SetBusy([this] { return Busy(); });
  if (AnnouncedMessage* announced = environment_.announced)
    tray_->SetAnnounced([announced](const std::string& id) { announced->Remember(id); });
  doc_.AddObserver(this);
}

CMurmexView::~CMurmexView() {
  tray_->RemoveTrayIcon();
  doc_.RemoveObserver(this);
}

// ---- start-up

void CMurmexView::OnInitialUpdate() {
  // From here on OnDocumentUpdate acts on hints; before this they are ignored.
  ready_ = true;
  optedIn_ = doc_.Settings().OptedIn();
  // Migrated preferences count as opted in; a user not yet opted in gets the local content loaded
  // and a registration pending, which the next channel refresh carries out first.
  if (environment_.migratedPreferences) {
    if (!optedIn_) {
      LoadLocalContent();
      registerPending_ = true;
    }
    optedIn_ = true;
  }
  if (!startup_.autoMode) {
    // TakeAnnouncement runs on every interactive start, so the stored announcement is forgotten
    // even when it is not opened.
    if (std::string announced = TakeAnnouncement();
        optedIn_ && !environment_.migratedPreferences && OpenAnnounced(announced))
      return;
    if (optedIn_) {
      ShowChannelsPage();
    } else {
      LoadLocalContent();
      doc_.SelectInitialMessage();
      ShowCurrentMessage();
    }
    return;
  }
  // An unattended run without opt-in makes no check: it ends at once and closes when nothing is
  // unread.
  if (!optedIn_) {
    LoadLocalContent();
    doc_.SelectInitialMessage();
    return EndUnattendedRun();
  }
  // Put off on a metered connection; with no network it first waits (on the worker) for one.
  auto make = [this](server::CancelToken cancel) { return doc_.UnattendedCheckOperation(cancel); };
  // The unattended check's outcome: a cancelled one neither ends the run nor reports anything.
  work_.Start(make, [this](const ServerOutcome& outcome) {
    if (closing_) return;
    // A launch by the user meanwhile opens the window next: the run neither ends nor announces,
    // and the window tells of a failure as a check the user started would.
    if (launchedDuringRun_) {
      // The failure is kept for OnApplicationActivated, which reports it once the window has
      // opened.
      if (outcome.kind == ServerOutcome::Kind::Failed) failureDuringRun_ = outcome.error;
      return;
    }
    // In unattended mode ReportServerError closes the frame.
    if (outcome.kind == ServerOutcome::Kind::Failed) return ReportServerError(outcome.error);  // ends the run
    if (outcome.kind == ServerOutcome::Kind::Done) EndUnattendedRun();
  });
}

// Returns the remembered id only when openAnnounced is set, but forgets it in every case where an
// announcement store exists.
std::string CMurmexView::TakeAnnouncement() {
  if (!environment_.announced) return {};
  std::string id = environment_.openAnnounced ? environment_.announced->Recall() : std::string();
  environment_.announced->Forget();  // the window shows: what was announced is seen now
  return id;
}

// The run that announced the message has just checked, so the window opens on it at once,
// without a check; false (and the usual start follows) when it is no longer listed.
bool CMurmexView::OpenAnnounced(const std::string& id) {
  if (id.empty()) return false;
  LoadLocalContent();
  if (!doc_.SelectMessage(id)) return false;
  ShowCurrentMessage();
  return true;
}

// Seeds and loads channels and messages and rebuilds the display list before the views are told.
void CMurmexView::LoadLocalContent() {
  doc_.SeedBuiltInContent();
  doc_.LoadChannels();
  doc_.ReloadMessages();
  doc_.RebuildDisplayList();
  doc_.UpdateAllViews(engine::HINT_GENERAL);
}

// Nothing unread: the run ends without a window. Otherwise the new messages are announced.
void CMurmexView::EndUnattendedRun() {
  if (doc_.UnreadCount() == 0) return frame_.Close();
  tray_->AnnounceNewMessages();
}

// ---- document and window events

void CMurmexView::OnDocumentUpdate(int hint) {
  if (!ready_) return;
  // The refresh is posted rather than handled here, so the next step runs from the frame's queue.
  if (hint == engine::HINT_CHANNELS_REFRESHED) {
    // Whether the refresh belonged to an unattended run is decided now: the run may have opened
    // the window by the time the posted message arrives, and must not start a second check then.
    refreshedUnattended_ = startup_.autoMode;
    return frame_.Post(ViewMessage::ChannelsRefreshed);
  }
  if (hint == engine::HINT_SHOW_CURRENT) return ShowCurrentMessage();
  // Every other hint updates the tray's unread state.
  tray_->OnUnreadChanged();
}

void CMurmexView::OnDocumentComplete(std::optional<int> status) {
  // An error status turns the loaded page into the error page.
  if (status && IsErrorStatus(*status)) return OnNavigateError(true, status, std::nullopt);
  switch (state_) {
    case DisplayState::Idle:
      frame_.ShowProgress(0, false);
      UpdateButtons();
      break;
    case DisplayState::Checking:
      // The checking page has loaded; the timer's tick posts the check itself.
      frame_.StartPageTimer(kPageTimerMs);
      break;
    // The LOADING page has loaded: state_ goes back to Idle before navigating, so the message
    // page's own completion takes the Idle branch, which hides the progress and updates the
    // buttons.
    case DisplayState::Loading: {
      frame_.ShowProgress(0, true);
      state_ = DisplayState::Idle;
      pane_.ScriptValuesChanged();
      pane_.Navigate(TranslatedPageAddress(doc_.CurrentMessage().Param("url"),
                                           environment_.programPath,
                                           platform::TranslationLanguage()));
      break;
    }
    case DisplayState::Channels:
      // The migration notice appears once the channels page has loaded.
      if (environment_.migratedPreferences) frame_.ShowInformation(ResString<Text::kMigrationNotice>(), ResString<Text::kMigrationTitle>());
      frame_.StartPageTimer(kPageTimerMs);
      break;
  }
}

void CMurmexView::OnProgressChange(long progress, long maximum) {
  // Percent of the maximum: 30 of 120 gives 25; a negative progress or a zero maximum is ignored.
  if (progress >= 0 && maximum > 0) frame_.SetProgress(static_cast<int>(progress * 100 / maximum));
}

// The text: an error HTTP status gives the invalid-code text with the status; otherwise a code
// (preferred) or a status goes through NavigationErrorText; neither gives the unknown-error text.
// MSGERROR.HTML reads it through the script values.
void CMurmexView::OnNavigateError(bool hasWindow, std::optional<int> status,
                                  std::optional<uint32_t> code) {
  if (!hasWindow) return;
  if (status && IsErrorStatus(*status))
    errorMessage_ = ResString<Text::kNavInvalidHttpCode>(*status);
  else if (status || code)
    errorMessage_ = server::NavigationErrorText(code ? *code : static_cast<uint32_t>(*status));
  else
    errorMessage_ = ResString<Text::kNavUnknownError>();
  ShowLocalPage("MSGERROR.HTML");
}

bool CMurmexView::OnNavigating(const std::string& url) {
  // Only the Cancel link is taken; true keeps the pane from loading it.
  if (url != kCancelAddress) return false;
  OnEscape();
  return true;
}

// True means Escape was handled here; false lets it go on to the focused control or the page.
bool CMurmexView::OnEscape() {
  if (Busy()) {
    work_.Cancel();
    return true;
  }
  // The busy page is up but its exchange has not started yet.
  if (state_ != DisplayState::Checking && state_ != DisplayState::Channels) return false;
  // Stopping the timer keeps the busy page from posting its operation after the cancel.
  frame_.KillPageTimer();
  state_ = DisplayState::Idle;
  ReturnAfterCancel();
  return true;
}

void CMurmexView::OnClosing() {
  closing_ = true;  // what the operation's end would show is never seen: nothing is shown
  // closing_ is set before this, so completion handlers that still run return at their closing_
  // check.
  work_.Finish();
}

bool CMurmexView::OnNewWindow(const std::string& url) {
  // Only http and https links open in the desktop's browser; any other address is left to the
  // pane.
  if (!url.starts_with("http://") && !url.starts_with("https://")) return false;
  frame_.OpenExternal(url);
  return true;
}

// The operation is posted, not run here, and state_ returns to Idle.
void CMurmexView::OnPageTimer() {
  frame_.KillPageTimer();
  if (state_ == DisplayState::Checking) frame_.Post(ViewMessage::RunCheck);
  if (state_ == DisplayState::Channels) frame_.Post(ViewMessage::RefreshChannels);
  state_ = DisplayState::Idle;
}

void CMurmexView::OnPosted(ViewMessage message) {
  if (closing_) return;
  // While an operation runs the message waits and is handled again once it ends; a closing view
  // drops it.
  if (Busy()) return work_.WhenIdle([this, message] { OnPosted(message); });
  switch (message) {
    case ViewMessage::RunCheck: return RunCheck();
    case ViewMessage::RefreshChannels: return RunRefreshChannels();
    case ViewMessage::ChannelsRefreshed: return OnChannelsRefreshed();
  }
}

// The result is the answer sent to a second instance: 1 in unattended mode, where this instance
// closes to give way, else 0 after showing the window.
int32_t CMurmexView::OnInstanceRequest() {
  if (startup_.autoMode) {
    frame_.Close();
    return 1;
  }
  frame_.ShowAndRaise();
  return 0;
}

void CMurmexView::OnApplicationActivated(const std::string& messageId) {
  auto select = [this, messageId] { return doc_.SelectMessage(messageId); };
  if (startup_.autoMode) {
    // As a click on the tray icon: the window opens once no server operation runs.
    launchedDuringRun_ = Busy();
    return work_.WhenIdle([this, select] {
      // Without a message named (or one no longer listed) the window opens as a tray click
      // opens it: on the first unread message.
      if (!select()) doc_.SelectInitialMessage();
      OpenMessageWindow();
      launchedDuringRun_ = false;
      // std::exchange clears the stored failure before it is reported, so it is reported once.
      if (failureDuringRun_) ReportServerError(*std::exchange(failureDuringRun_, std::nullopt));
    });
  }
  frame_.ShowAndRaise();
  // In the open window a named message is shown only when nothing runs and it is still listed.
  if (!Busy() && select()) ShowCurrentMessage();
}

void CMurmexView::OnIdle() {
  // Messages expire only while no server operation runs.
  if (!Busy()) doc_.ExpireMessages();
}

// ---- server work

void CMurmexView::RunCheck() {
  // Clears the earlier error so pages shown for this check do not carry it.
  errorMessage_.clear();
  frame_.SetWaitCursor(true);
  auto make = [this](server::CancelToken cancel) { return doc_.CheckOperation(cancel); };
  work_.Start(make, [this](const ServerOutcome& outcome) { OnCheckEnded(outcome); });
}

void CMurmexView::OnCheckEnded(const ServerOutcome& outcome) {
  frame_.SetWaitCursor(false);
  if (closing_) return;
  // A cancelled check goes back to the current message; a failure shows the offline page, and
  // offline_ then keeps it up.
  if (outcome.kind == ServerOutcome::Kind::Cancelled) return ReturnAfterCancel();
  if (outcome.kind == ServerOutcome::Kind::Failed) ReportServerError(outcome.error);
  if (offline_) return;
  doc_.SelectInitialMessage();
  ShowCurrentMessage();
}

void CMurmexView::RunRefreshChannels() {
  // No refresh while offline; GoOnline clears that state.
  if (offline_) return;
  errorMessage_.clear();
  frame_.SetWaitCursor(true);
  // With a registration pending, registration and refresh run as one sequence sharing the cancel
  // token.
  auto make = [this](server::CancelToken cancel) -> std::unique_ptr<engine::ServerOperation> {
    if (!registerPending_) return doc_.RefreshChannelsOperation(cancel);
    return std::make_unique<engine::OperationSequence>(std::vector<engine::OperationSequence::Maker>{
        [this, cancel] { return doc_.RegisterClientOperation(cancel); },
        [this, cancel] { return doc_.RefreshChannelsOperation(cancel); }});
  };
  work_.Start(make, [this](const ServerOutcome& outcome) { OnRefreshEnded(outcome); });
}

void CMurmexView::OnRefreshEnded(const ServerOutcome& outcome) {
  frame_.SetWaitCursor(false);
  // A finished refresh shows nothing here.
  if (closing_ || outcome.kind == ServerOutcome::Kind::Done) return;
  // A failed or cancelled opt-in marks the welcome message unread again.
  if (registerPending_) doc_.MarkUnread(store::WelcomeMessageId);
  if (outcome.kind == ServerOutcome::Kind::Failed) return ReportServerError(outcome.error);
  ReturnAfterCancel();
}

void CMurmexView::ReturnAfterCancel() {
  if (startup_.autoMode) return;  // only closing cancels an unattended run
  registerPending_ = false;       // the opt-in starts again from the welcome page
  // With no messages loaded, the local content is reloaded and the initial message chosen before
  // showing.
  if (doc_.Messages().messages.empty()) {
    if (doc_.Channels().empty()) doc_.LoadChannels();
    doc_.ReloadMessages();
    doc_.RebuildDisplayList();
    doc_.SelectInitialMessage();
    doc_.UpdateAllViews(engine::HINT_GENERAL);
  }
  ShowCurrentMessage();
}

// A pending registration completes the opt-in and opens the subscriptions; migrated preferences
// open them and check; otherwise only a refresh the user started goes on to a check.
void CMurmexView::OnChannelsRefreshed() {
  if (registerPending_) {
    AcceptOptIn();
    OpenPreferences("Subscriptions");
    registerPending_ = false;
  } else if (environment_.migratedPreferences) {
    OpenPreferences("Subscriptions");
    StartCheck();
  } else if (!refreshedUnattended_) {
    StartCheck();
  }
}

void CMurmexView::ReportServerError(const std::string& text) {
  if (startup_.autoMode) return frame_.Close();
  // The server's text is wrapped in the error text the offline page shows.
  errorMessage_ = ResString<Text::kServerErrorText>(text);
  ShowOfflinePage();
}

// Stores the opt-in, schedules the checks at the set frequency, removes the welcome message, then
// saves and reloads the messages.
void CMurmexView::AcceptOptIn() {
  doc_.Settings().Set(store::Setting::kUserOptIn, "1");
  if (environment_.registerScheduledCheck) environment_.registerScheduledCheck(doc_.Settings().CheckFrequency());
  doc_.RemoveMessage(store::WelcomeMessageId);
  doc_.UpdateAllViews(engine::HINT_GENERAL);
  doc_.SaveState();
  doc_.ReloadMessages();
}

// ---- pages

void CMurmexView::ShowLocalPage(const std::string& name) {
  pane_.ScriptValuesChanged();
  pane_.Navigate(LocalPageAddress(name, environment_.programPath));
}

// An empty id shows the empty page; an unknown message or one without an address changes nothing.
// LOADING.HTML comes first, and its completion in the Loading state navigates to the message's
// address.
void CMurmexView::ShowMessage(const std::string& id) {
  if (id.empty()) return ShowEmptyPage();
  const store::Message& message = store::Find(doc_.Messages(), id);
  if (message.IsEmpty() || message.id.empty() || message.Param("url").empty()) return;
  frame_.SetTitle(message.Param("title"));
  bool wasUnread = message.unread;
  doc_.MarkRead(id);
  // The tray is updated only when this message was unread until now.
  if (wasUnread) tray_->UpdateTray(false);  // puts the icon up too while others stay unread
  UpdateCounter();
  state_ = DisplayState::Loading;
  ShowLocalPage("LOADING.HTML");
}

void CMurmexView::ShowCurrentMessage() { ShowMessage(doc_.CurrentMessage().id); }

void CMurmexView::ShowEmptyPage() {
  frame_.SetTitle(AppTitle());
  UpdateCounter();
  UpdateButtons();
  state_ = DisplayState::Idle;
  // NOSUBS.HTML when there are no subscriptions, EMPTY.HTML otherwise.
  ShowLocalPage(doc_.Subscriptions().byKey.empty() ? "NOSUBS.HTML" : "EMPTY.HTML");
}

void CMurmexView::ShowBusyPage(DisplayState state, const char* page) {
  frame_.ShowCounter("", false);
  frame_.ShowProgress(0, false);
  DisableButtons();
  // state_ is set before navigating, so the page's completion finds it.
  state_ = state;
  ShowLocalPage(page);
}

void CMurmexView::StartCheck() {
  // Ignored while an operation runs.
  if (!Busy()) ShowBusyPage(DisplayState::Checking, "CHECKING.HTML");
}
void CMurmexView::ShowChannelsPage() { ShowBusyPage(DisplayState::Channels, "CHANNELS.HTML"); }

void CMurmexView::ShowOfflinePage() {
  // offline_ blocks checks and refreshes until GoOnline.
  offline_ = true;
  if (doc_.Channels().empty()) doc_.LoadChannels();
  ShowLocalPage("OFFLINE.HTML");
}

void CMurmexView::OpenMessageWindow() {
  // Once the window is open the run is no longer unattended: instance requests show the window,
  // and errors show pages instead of closing.
  startup_.autoMode = false;
  if (environment_.announced) environment_.announced->Forget();
  ShowCurrentMessage();
  frame_.ShowAndRaise();
}

void CMurmexView::UpdateCounter() {
  // The counter shows the one-based position and the list size: index 0 of 3 messages gives 1 and
  // 3.
  frame_.ShowCounter(ResString<Text::kMessageCounter>(doc_.CurrentIndex() + 1, static_cast<int>(doc_.DisplayList().size())), true);
}

void CMurmexView::UpdateButtons() { frame_.EnableButtons(CanStep(), CanStep(), CanDelete(), true); }

void CMurmexView::DisableButtons() { frame_.EnableButtons(false, false, false, false); }

// ---- commands

bool CMurmexView::CanCheck() const { return !Busy() && doc_.Settings().OptedIn() && !offline_; }
bool CMurmexView::CanImport() const { return !Busy() && doc_.Settings().OptedIn(); }
// Stepping needs at least two listed messages.
bool CMurmexView::CanStep() const { return !Busy() && doc_.DisplayList().size() >= 2; }
bool CMurmexView::CanUndo() const { return !Busy() && doc_.CanUndoDelete(); }
bool CMurmexView::CanOpenPreferences() const { return !Busy(); }

bool CMurmexView::CanDelete() const {
  // The welcome message cannot be deleted.
  return !Busy() && !doc_.DisplayList().empty() && doc_.CurrentMessage().id != store::WelcomeMessageId;
}

void CMurmexView::ImportRegistration() {
  if (Busy()) return;
  std::optional<std::string> path = frame_.ChooseRegistrationFile();
  if (!path) return;
  engine::ImportOutcome outcome = doc_.ImportRegistration(*path, true);
  // A file that is fine but could not be stored is not called corrupted: the store's cause is shown.
  if (outcome.status == engine::ImportOutcome::Status::StoreFailed)
    return frame_.ShowError(ResString<Text::kImportNotStored>(outcome.error),
                            ResString<Text::kImportFailedTitle>());
  // Any other failure is reported as an invalid file.
  if (!outcome.Stored()) return frame_.ShowError(ResString<Text::kImportInvalid>(), ResString<Text::kImportFailedTitle>());
  doc_.RebuildDisplayList();
  doc_.UpdateAllViews(engine::HINT_GENERAL);
  // A check follows the import only when the user answers Yes.
  if (frame_.AskYesNo(ResString<Text::kImportDoneQuestion>(), ResString<Text::kImportDoneTitle>())) StartCheck();
}

void CMurmexView::OpenPreferences(const std::string& requestedPage) {
  if (Busy()) return;
  std::string startPage = requestedPage;
  bool startCheck = false;
  // During the opt-in the user is subscribed automatically and a check follows whatever the
  // sheet's result, except a reset; an empty or "Subscriptions" start page becomes
  // DownloadSource().
  if (registerPending_) {
    doc_.AutoSubscribe();
    startCheck = true;
    if (startPage.empty() || startPage == "Subscriptions")
      startPage = DownloadSource();
  }
  // Migrated preferences subscribe the channel with that code on every opening.
  if (environment_.migratedPreferences) doc_.SubscribeChannel("VESK");

  store::Settings& settings = doc_.Settings();
  GeneralValues general = LoadGeneral(settings);
  SubscriptionsPage page(doc_.FilterCatalogue(), doc_.Subscriptions(), doc_.Db(),
                         settings.OptedIn());
  // A channel's code as the start page opens the Subscriptions page on that channel.
  if (StartPage(startPage) == SheetPage::Subscriptions) page.SelectChannelByCode(startPage);
  // Leaving the sheet while opted in without any topic subscription needs a Yes.
  auto mayLeave = [&] {
    if (!settings.OptedIn() || page.TopicSubscriptionCount() > 0) return true;
    return frame_.AskYesNo(ResString<Text::kNoSubscriptionsQuestion>(), ResString<Text::kNoSubscriptionsTitle>());
  };
  int result = frame_.RunPreferences(startPage, general, page, mayLeave);
  // A reset hands over to restartFresh and stops here: nothing is written, scheduled or checked.
  if (result == kSheetReset) {
    if (environment_.restartFresh) environment_.restartFresh();
    return;
  }
  // OK writes the general values; changed subscriptions replace the document's, are saved and
  // start a check. Any other result writes nothing.
  if (result == kSheetOk) {
    WriteGeneral(settings, general);
    if (page.Changed()) {
      doc_.ReplaceSubscriptions(page.WorkingCopy());
      doc_.SaveState();
      startCheck = true;
    }
  }
  // The schedule is registered again after each sheet that is not reset, while opted in.
  if (settings.OptedIn() && environment_.registerScheduledCheck)
    environment_.registerScheduledCheck(settings.CheckFrequency());
  if (startCheck) StartCheck();
}

void CMurmexView::ShowLicense() { frame_.ShowLicense(); }

void CMurmexView::DeleteMessage() {
  if (Busy()) return;
  // The document moves the selection; the page follows the new current message.
  doc_.DeleteCurrentMessage();
  ShowCurrentMessage();
}

void CMurmexView::NextMessage() {
  if (Busy()) return;
  doc_.StepMessage(+1);
  ShowCurrentMessage();
}

void CMurmexView::PreviousMessage() {
  if (Busy()) return;
  doc_.StepMessage(-1);
  ShowCurrentMessage();
}

void CMurmexView::Undo() {
  if (!Busy()) doc_.UndoDelete();
}

// ---- window.external

void CMurmexView::StartMessaging() {
  // Starts the opt-in from the welcome page: the channels page refreshes and then registers.
  registerPending_ = true;
  ShowChannelsPage();
}

void CMurmexView::EditSubscriptions(const std::string& code) {
  OpenPreferences(code.empty() ? "Subscriptions" : code);
}

void CMurmexView::GoOnline() {
  // Clears the offline state and refreshes the channels, which goes on to a check.
  offline_ = false;
  ShowChannelsPage();
}

void CMurmexView::DisplayMessage(const std::string& id) {
  if (!id.empty()) ShowMessage(id);
}

std::string CMurmexView::GetCurrentMsgId() const { return doc_.CurrentMessage().id; }

// The dialog is made once, for the first call's source; later calls show it again and start a
// new run only when the previous one was closed or cancelled.
void CMurmexView::DownloadUpdate(const std::string& source) {
  if (!updateDialog_) {
    // Without a factory for the dialog nothing happens.
    if (!environment_.createUpdateDialog) return;
    updateDialog_ = environment_.createUpdateDialog(source);
    updateDialog_->OnInitDialog();
  }
  updateDialog_->RestartUpdate();
  updateDialog_->Window().ShowDialog();
}

int32_t CMurmexView::AppVersion() const { return platform::ParseInt32(platform::kVersionText); }
std::string CMurmexView::AppVersionStr() const { return platform::kDisplayVersion; }

ScriptValues CMurmexView::CurrentScriptValues() const {
  // The values the pages read through the script, in ScriptValues' order.
  return {GetErrorMessage(), GetCurrentMsgId(), AppVersion(), AppVersionStr(), DownloadSource()};
}

std::string CMurmexView::DownloadSource() const {
  return environment_.sourceManufacturer ? environment_.sourceManufacturer() : platform::kProductChannel;
}

std::optional<std::string> CMurmexView::CallScript(const std::string& name,
                                                   const std::string& argument) {
  // A value's name returns its text; a command returns nothing.
  if (std::optional<ScriptValue> value = FindScriptValue(name)) return CurrentScriptValues().Text(*value);
  std::optional<ScriptCommand> command = FindScriptCommand(name);
  // A page's command waits for no server operation: it is refused while one runs.
  if (!command || Busy()) return std::nullopt;
  switch (*command) {
    case ScriptCommand::kNextMessage: NextMessage(); break;
    case ScriptCommand::kPrevMessage: PreviousMessage(); break;
    case ScriptCommand::kDeleteMessage: DeleteMessage(); break;
    case ScriptCommand::kShowSettings: OpenPreferences(""); break;
    case ScriptCommand::kStartMessaging: StartMessaging(); break;
    case ScriptCommand::kEditSubscriptions: EditSubscriptions(argument); break;
    case ScriptCommand::kDisplayLicense: ShowLicense(); break;
    case ScriptCommand::kGoOnline: GoOnline(); break;
    case ScriptCommand::kDisplayMessage: DisplayMessage(argument); break;
    case ScriptCommand::kDownloadUpdate: DownloadUpdate(argument); break;
  }
  return std::nullopt;
}

}  // namespace app

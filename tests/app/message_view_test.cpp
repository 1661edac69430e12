#include "app/message_view.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "app/local_pages.h"
#include "app/preferences_logic.h"
#include "store/catalogue.h"
#include "store/message_store.h"
#include "support/silent_tray.h"
#include "support/fake_server.h"
#include "support/stored_messages.h"
#include "support/temp_home.h"
#include "support/ui_queue.h"
#include "support/vendor_service.h"

namespace app {
namespace {

struct FakePane : BrowserPane {
  std::vector<std::string> urls;
  void Navigate(const std::string& url) override { urls.push_back(url); }
  void ScriptValuesChanged() override {}
  std::string Last() const { return urls.empty() ? "" : urls.back(); }
};

struct FakeFrame : FrameHost {
  std::string title, counter;
  bool counterVisible = true, progressVisible = false;
  int progress = -1;
  bool next = false, previous = false, remove = false, preferences = false;
  bool shown = false, closed = false, timer = false;
  std::deque<ViewMessage> posted;
  std::vector<std::string> boxes, external;
  bool answerYes = true;
  std::optional<std::string> file;

  void SetTitle(const std::string& t) override { title = t; }
  void ShowCounter(const std::string& t, bool v) override { counter = t, counterVisible = v; }
  void ShowProgress(int p, bool v) override { progress = p, progressVisible = v; }
  void SetProgress(int p) override { progress = p; }
  void EnableButtons(bool n, bool p, bool r, bool s) override { next = n, previous = p, remove = r, preferences = s; }
  void SetWaitCursor(bool) override {}
  void ShowAndRaise() override { shown = true; }
  void Close() override { closed = true; }
  void Post(ViewMessage m) override { posted.push_back(m); }
  void StartPageTimer(int) override { timer = true; }
  void KillPageTimer() override { timer = false; }
  void ShowInformation(const std::string& t, const std::string& c) override { boxes.push_back(c + ": " + t); }
  void ShowError(const std::string& t, const std::string& c) override { boxes.push_back(c + ": " + t); }
  bool AskYesNo(const std::string& t, const std::string& c) override {
    boxes.push_back(c + ": " + t);
    return answerYes;
  }
  std::optional<std::string> ChooseRegistrationFile() override { return file; }
  void ShowLicense() override { boxes.push_back("license"); }
  // The sheet: lets the test act on the pages, then ends with `sheetResult` once `mayLeave`
  // allows it (or Cancel when it never does).
  int sheetResult = kSheetOk;
  std::vector<std::string> sheetPages;
  std::function<void(GeneralValues&, SubscriptionsPage&)> onSheet;
  int RunPreferences(const std::string& start, GeneralValues& general, SubscriptionsPage& page,
                     const std::function<bool()>& mayLeave) override {
    sheetPages.push_back(start);
    if (onSheet) onSheet(general, page);
    return mayLeave() ? sheetResult : kSheetCancel;
  }
  void OpenExternal(const std::string& url) override { external.push_back(url); }
};

class ViewTest : public ::testing::Test {
 protected:
  ViewTest() : db_(home_.Path() + "/murmex.dat", false) {
    settings_.Set("USID", "u-1");
    environment_.database = &db_;
    environment_.settings = &settings_;
    environment_.startup = &startup_;
    environment_.now = [] { return int64_t{1'700'000'000}; };
    environment_.programDirectory = home_.Path() + "/program";
    environment_.appDataDirectory = home_.Path() + "/appdata";
    environment_.serverUrl = [] { return std::string("http://127.0.0.1:9/zelplex/vumo/rpc/vumo.php"); };
    viewEnvironment_.programPath = home_.Path() + "/program/vumoClient";
    viewEnvironment_.registerScheduledCheck = [this](int f) { registered_.push_back(f); };
    viewEnvironment_.trayIcon = &tray_;
    viewEnvironment_.trayTimers = &tray_;
    viewEnvironment_.activity = &tray_;
    viewEnvironment_.postToUserInterface = ui_.Poster();
  }

  engine::CMurmexDoc& Doc() {
    if (!doc_) doc_ = std::make_unique<engine::CMurmexDoc>(environment_);
    return *doc_;
  }
  CMurmexView& View() {
    if (!view_) view_ = std::make_unique<CMurmexView>(Doc(), startup_, pane_, frame_, viewEnvironment_);
    return *view_;
  }
  // Messages in the document: id, unread.
  void Messages(std::vector<std::pair<std::string, bool>> items) {
    std::vector<store::Message> messages;
    for (auto& [id, unread] : items) {
      store::Message m;
      m.id = id;
      m.unread = unread;
      m.params = {{"mfgr", "VESK"}, {"topic", "t"}, {"url", "http://x/" + id}, {"title", "T " + id}};
      messages.push_back(m);
    }
    ASSERT_TRUE(testing_support::StoreMessages(db_, messages));
    Doc().ReloadMessages();
    Doc().RebuildDisplayList();
  }
  // Runs the posted messages and the steps of the server work, as the window's event loop
  // would, until nothing is posted and no server operation runs.
  void Pump() {
    for (;;) {
      if (!frame_.posted.empty()) {
        ViewMessage m = frame_.posted.front();
        frame_.posted.pop_front();
        View().OnPosted(m);
      } else if (!View().Busy()) {
        return;
      } else {
        ASSERT_TRUE(ui_.RunUntil([this] { return !View().Busy() || !frame_.posted.empty(); }));
      }
    }
  }
  std::string Page(const std::string& name) { return "res://" + viewEnvironment_.programPath + "/" + name; }

  testing_support::TempHome home_;
  store::Database db_;
  store::Settings settings_;
  engine::StartupState startup_;
  engine::DocumentEnvironment environment_;
  testing_support::SilentTray tray_;
  testing_support::UiQueue ui_;
  ViewEnvironment viewEnvironment_;
  std::vector<int> registered_;
  FakePane pane_;
  FakeFrame frame_;
  std::unique_ptr<engine::CMurmexDoc> doc_;
  std::unique_ptr<CMurmexView> view_;
};

TEST_F(ViewTest, CommandsAreEnabledByTheListAndTheState) {
  settings_.Set("UserOptIn", "1");  // every stored message is loaded, not the welcome alone
  View();
  EXPECT_FALSE(View().CanStep());
  EXPECT_FALSE(View().CanDelete());
  Messages({{"a", true}});
  Doc().StepMessage(+1);
  EXPECT_FALSE(View().CanStep());
  EXPECT_TRUE(View().CanDelete());
  Messages({{store::WelcomeMessageId, true}});
  EXPECT_TRUE(View().CanStep());
  Doc().StepMessage(+1);
  EXPECT_EQ(Doc().CurrentMessage().id, store::WelcomeMessageId);
  EXPECT_FALSE(View().CanDelete());  // the welcome message is never deleted
  settings_.Set("UserOptIn", "0");
  EXPECT_FALSE(View().CanCheck());
  EXPECT_FALSE(View().CanImport());
  settings_.Set("UserOptIn", "1");
  EXPECT_TRUE(View().CanCheck());
  EXPECT_TRUE(View().CanImport());
  View().ShowOfflinePage();
  EXPECT_FALSE(View().CanCheck());
  EXPECT_EQ(pane_.Last(), Page("OFFLINE.HTML"));
  EXPECT_FALSE(View().CanUndo());
}

TEST_F(ViewTest, ShowingAMessageGoesThroughTheLoadingPage) {
  settings_.Set("UserOptIn", "1");
  View().OnInitialUpdate();  // ready (the channels page comes first for an opted-in user)
  Messages({{"a", true}, {"b", true}});
  Doc().SelectMessage("b");
  View().ShowCurrentMessage();
  EXPECT_EQ(View().State(), DisplayState::Loading);
  EXPECT_EQ(pane_.Last(), Page("LOADING.HTML"));
  EXPECT_EQ(frame_.title, "T b");
  EXPECT_FALSE(store::Find(Doc().Messages(), "b").unread);
  EXPECT_EQ(frame_.counter, "Message 2 of 2");

  View().OnDocumentComplete();  // the loading page: now the message itself
  EXPECT_EQ(pane_.Last(), "http://x/b");
  EXPECT_EQ(View().State(), DisplayState::Idle);
  EXPECT_TRUE(frame_.progressVisible);
  View().OnProgressChange(30, 0);  // no maximum: unchanged
  View().OnProgressChange(-1, 100);
  View().OnProgressChange(50, 200);
  EXPECT_EQ(frame_.progress, 25);
  View().OnDocumentComplete();  // the message page
  EXPECT_FALSE(frame_.progressVisible);
  EXPECT_TRUE(frame_.next && frame_.previous && frame_.remove && frame_.preferences);

  View().DisplayMessage("");  // nothing
  EXPECT_EQ(pane_.Last(), "http://x/b");
  View().DisplayMessage("missing");
  EXPECT_EQ(pane_.Last(), "http://x/b");
}

TEST_F(ViewTest, BusyPagesArmThePageTimerThatStartsTheServerWork) {
  View().OnInitialUpdate();
  frame_.progressVisible = true;
  View().StartCheck();
  EXPECT_EQ(View().State(), DisplayState::Checking);
  EXPECT_FALSE(frame_.counterVisible);
  EXPECT_FALSE(frame_.progressVisible);
  EXPECT_FALSE(frame_.next || frame_.previous || frame_.remove || frame_.preferences);
  View().OnProgressChange(100, 100);  // the checking page's own load moves the bar, hidden
  EXPECT_FALSE(frame_.progressVisible);
  View().OnDocumentComplete();
  EXPECT_TRUE(frame_.timer);
  View().OnPageTimer();
  EXPECT_FALSE(frame_.timer);
  EXPECT_EQ(View().State(), DisplayState::Idle);
  EXPECT_EQ(frame_.posted, std::deque<ViewMessage>{ViewMessage::RunCheck});
  frame_.posted.clear();

  viewEnvironment_.migratedPreferences = true;
  view_.reset();
  View().ShowChannelsPage();
  View().OnDocumentComplete();
  ASSERT_EQ(frame_.boxes.size(), 1u);
  EXPECT_EQ(frame_.boxes[0].substr(0, 33), "Vesk Assist Preferences Imported:");
  View().OnPageTimer();
  EXPECT_EQ(frame_.posted, std::deque<ViewMessage>{ViewMessage::RefreshChannels});
}

TEST_F(ViewTest, AServerFailureShowsTheOfflinePageOrEndsAnUnattendedRun) {
  settings_.Set("UserOptIn", "1");
  View().OnInitialUpdate();  // opted in: the channels page first
  EXPECT_EQ(pane_.Last(), Page("CHANNELS.HTML"));
  View().OnPosted(ViewMessage::RefreshChannels);  // nothing listens on port 9
  Pump();
  EXPECT_TRUE(View().Offline());
  EXPECT_EQ(pane_.Last(), Page("OFFLINE.HTML"));
  EXPECT_EQ(View().GetErrorMessage(),
            "Unable to send request: A connection with the server could not be established (error 12029)");
  View().OnPosted(ViewMessage::RefreshChannels);  // while offline: nothing
  EXPECT_EQ(pane_.urls.size(), 2u);
  View().GoOnline();
  EXPECT_FALSE(View().Offline());
  EXPECT_EQ(pane_.Last(), Page("CHANNELS.HTML"));

  view_.reset();
  frame_ = FakeFrame{};
  startup_.autoMode = true;
  View().OnInitialUpdate();
  Pump();
  EXPECT_TRUE(frame_.closed);
  EXPECT_FALSE(frame_.shown);
}

TEST_F(ViewTest, AnUnattendedRunWithNothingUnreadEndsQuietly) {
  settings_.Set("UserOptIn", "1");
  startup_.autoMode = true;
  testing_support::VendorService service(testing_support::DemoScenario());
  std::string url = service.RpcUrl();
  environment_.serverUrl = [url] { return url; };
  settings_.Set("AutomaticUpdates", "0");
  View().OnInitialUpdate();
  Pump();
  EXPECT_TRUE(frame_.closed);
  EXPECT_TRUE(pane_.urls.empty());

  // With something unread the window opens on it.
  view_.reset();
  doc_.reset();
  frame_ = FakeFrame{};
  startup_.autoMode = true;
  settings_.Set("AutomaticUpdates", "1");
  View().OnInitialUpdate();
  Pump();
  EXPECT_FALSE(frame_.closed);
  EXPECT_TRUE(frame_.shown);
  EXPECT_FALSE(startup_.autoMode);
  EXPECT_EQ(pane_.Last(), Page("LOADING.HTML"));
}

TEST_F(ViewTest, OptingInRegistersRefreshesSubscribesAndChecks) {
  testing_support::VendorService service(testing_support::DemoScenario());
  std::string url = service.RpcUrl();
  environment_.serverUrl = [url] { return url; };
  settings_.Set("OriginalManufacturer", "VESK");
  View().OnInitialUpdate();
  EXPECT_EQ(Doc().CurrentMessage().id, store::WelcomeMessageId);
  EXPECT_FALSE(View().CanDelete());

  View().StartMessaging();
  EXPECT_TRUE(View().RegisterPending());
  View().OnDocumentComplete();
  View().OnPageTimer();
  Pump();  // register, refresh, then the refreshed catalogue continues the opt-in
  EXPECT_FALSE(View().RegisterPending());
  EXPECT_EQ(settings_.Get("UserOptIn"), "1");
  EXPECT_EQ(registered_, (std::vector<int>{0, 0}));  // accepting, then the preferences' close
  EXPECT_TRUE(store::Find(Doc().Messages(), store::WelcomeMessageId).IsEmpty());
  EXPECT_EQ(store::SubscribedTopicCount(Doc().Subscriptions(), "VESK"), 2);  // the visible topics
  EXPECT_EQ(View().State(), DisplayState::Checking);
  View().OnDocumentComplete();
  View().OnPageTimer();
  Pump();  // the check
  EXPECT_FALSE(Doc().DisplayList().empty());
  EXPECT_EQ(View().State(), DisplayState::Loading);
  EXPECT_NE(service.RequestsJson().find("registerNewClient"), std::string::npos);
}

TEST_F(ViewTest, DeleteUndoNextAndPrevious) {
  settings_.Set("UserOptIn", "1");
  View().OnInitialUpdate();
  Messages({{"a", true}, {"b", true}, {"c", true}});
  Doc().SelectMessage("c");
  View().DeleteMessage();  // the last: the previous one becomes current
  EXPECT_EQ(View().GetCurrentMsgId(), "b");
  EXPECT_EQ(frame_.title, "T b");
  EXPECT_TRUE(View().CanUndo());
  View().Undo();
  EXPECT_EQ(View().GetCurrentMsgId(), "c");
  View().NextMessage();
  EXPECT_EQ(View().GetCurrentMsgId(), "a");
  View().PreviousMessage();
  EXPECT_EQ(View().GetCurrentMsgId(), "c");
  View().CallScript("DeleteMessage", "");
  View().CallScript("DeleteMessage", "");
  View().CallScript("DeleteMessage", "");
  EXPECT_EQ(View().GetCurrentMsgId(), "");
  EXPECT_EQ(pane_.Last(), Page("NOSUBS.HTML"));  // empty list, no subscriptions
  EXPECT_EQ(frame_.counter, "Message 0 of 0");
  EXPECT_FALSE(frame_.next || frame_.previous || frame_.remove);
}

TEST_F(ViewTest, NavigationErrorsAndNewWindows) {
  View();
  struct {
    std::optional<int> status;
    std::optional<uint32_t> code;
    const char* text;
  } cases[] = {
      {201, std::nullopt, "Received invalid HTTP code 201 from server"},
      {599, std::nullopt, "Received invalid HTTP code 599 from server"},
      {200, std::nullopt, "Unknown error 000000c8 (error 200)"},
      {600, std::nullopt, "Unknown error 00000258 (error 600)"},
      {std::nullopt, 0x800C0005, "The requested resource was not found (error -2146697211)"},
      {std::nullopt, std::nullopt, "Unknown error"},
  };
  for (const auto& c : cases) {
    View().OnNavigateError(true, c.status, c.code);
    EXPECT_EQ(View().GetErrorMessage(), c.text);
    EXPECT_EQ(pane_.Last(), Page("MSGERROR.HTML"));
  }
  size_t navigations = pane_.urls.size();
  View().OnNavigateError(false, 404, std::nullopt);  // no window: ignored
  EXPECT_EQ(pane_.urls.size(), navigations);

  // A page that loads with an error status is an error page; 200 and 600 are not.
  View().OnDocumentComplete(404);
  EXPECT_EQ(View().GetErrorMessage(), "Received invalid HTTP code 404 from server");
  EXPECT_EQ(pane_.urls.size(), navigations + 1);
  for (int status : {200, 600}) {
    View().OnDocumentComplete(status);
    EXPECT_EQ(pane_.urls.size(), navigations + 1) << status;
  }

  EXPECT_TRUE(View().OnNewWindow("https://vesk.example/x"));
  EXPECT_TRUE(View().OnNewWindow("http://vesk.example/y"));
  EXPECT_FALSE(View().OnNewWindow("HTTPS://vesk.example/z"));
  EXPECT_FALSE(View().OnNewWindow("mailto:a@b"));
  EXPECT_EQ(frame_.external, (std::vector<std::string>{"https://vesk.example/x", "http://vesk.example/y"}));
}

TEST_F(ViewTest, LocalPagesBesideTheProgramWin) {
  std::string program = home_.Path() + "/program/vumoClient";
  EXPECT_EQ(LocalPageAddress("EMPTY.HTML", program), "res://" + program + "/EMPTY.HTML");
  testing_support::WriteFile(home_.Path() + "/program/messages/EMPTY.HTML", "<p>ours</p>");
  EXPECT_EQ(LocalPageAddress("EMPTY.HTML", program), "file://" + home_.Path() + "/program/messages/EMPTY.HTML");
  auto page = ResourcePage("res:///opt/vumo/vumoClient/MSGERROR.HTML", {"http://web/vumo/report_msg.php", "", ""});
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("'http://web/vumo/report_msg.php' + '?msgid='"), std::string::npos);
  for (const char* name : {"LOADING.HTML", "CHECKING.HTML", "CHANNELS.HTML", "EMPTY.HTML",
                           "NOSUBS.HTML", "OFFLINE.HTML"})
    EXPECT_TRUE(ResourcePage(std::string("res:///p/") + name, {})) << name;
  EXPECT_FALSE(ResourcePage("res:///p/OTHER.HTML", {}));
}

TEST(LocalPages, TheOfflinePageShowsTheLastSuccessfulCheck) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(LastSuccessfulCheckText(0), "never");
  EXPECT_EQ(LastSuccessfulCheckText(1700000000), "2023-11-14 22:13");
  auto page = ResourcePage("res:///p/OFFLINE.HTML", {"", LastSuccessfulCheckText(1700000000), ""});
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("<p id=\"lastcheck\">Last successful check: 2023-11-14 22:13</p>"),
            std::string::npos);
  // The line comes after the page's own texts.
  EXPECT_LT(page->find("Details:"), page->find("Last successful check:"));
}

// A page the installation put beside the program in English is shown in the texts' language when
// that version is there too; nothing else changes.
TEST(LocalPages, InstalledPagesInTheTextsLanguage) {
  testing_support::TempHome home;
  std::string program = home.Path() + "/p/vumoClient";
  std::string english = "file://" + home.Path() + "/p/messages/id/EN/welcome.htm";
  std::string german = "file://" + home.Path() + "/p/messages/id/DE/welcome.htm";
  testing_support::WriteFile(home.Path() + "/p/messages/id/DE/welcome.htm", "<p>Hallo</p>");
  struct Case {
    std::string url, language, shown;
  } cases[] = {
      {english, "de", german},
      {english, "", english},
      {english, "fr", english},                               // no French page
      {"https://web/EN/welcome.htm", "de", "https://web/EN/welcome.htm"},
      {"file://" + home.Path() + "/other/EN/welcome.htm", "de", "file://" + home.Path() + "/other/EN/welcome.htm"},
      {"file://" + home.Path() + "/p/messages/id/EN/../EN/welcome.htm", "de",
       "file://" + home.Path() + "/p/messages/id/EN/../EN/welcome.htm"},
  };
  for (const Case& c : cases) EXPECT_EQ(TranslatedPageAddress(c.url, program, c.language), c.shown) << c.url;
}

// Every built-in page has its German version, chosen by the texts' language; a language without
// pages gets the English ones.
TEST(LocalPages, TranslatedPagesAreChosenByLanguage) {
  for (const char* name : {"LOADING.HTML", "CHECKING.HTML", "CHANNELS.HTML", "EMPTY.HTML",
                           "NOSUBS.HTML", "OFFLINE.HTML", "MSGERROR.HTML"}) {
    std::string url = std::string("res:///p/") + name;
    auto english = ResourcePage(url, {"", "", ""});
    auto german = ResourcePage(url, {"", "", "de"});
    auto other = ResourcePage(url, {"", "", "fr"});
    ASSERT_TRUE(english && german && other) << name;
    EXPECT_NE(german->find("<html lang=\"de\""), std::string::npos) << name;
    EXPECT_EQ(*other, *english) << name;
  }
  auto offline = ResourcePage("res:///p/OFFLINE.HTML", {"", "2023-11-14 22:13", "de"});
  EXPECT_NE(offline->find("Letzte erfolgreiche Prüfung: 2023-11-14 22:13"), std::string::npos);
}

TEST_F(ViewTest, InstanceRequestsAndScriptMembers) {
  startup_.autoMode = true;
  EXPECT_EQ(View().OnInstanceRequest(), 1);
  EXPECT_TRUE(frame_.closed);
  startup_.autoMode = false;
  EXPECT_EQ(View().OnInstanceRequest(), 0);
  EXPECT_TRUE(frame_.shown);

  EXPECT_EQ(View().CallScript("AppVersion", ""), "120");
  EXPECT_EQ(View().CallScript("AppVersionStr", ""), "1.20");
  EXPECT_EQ(View().CallScript("CurrentMsgId", ""), "");
  EXPECT_EQ(View().CallScript("DownloadSource", ""), "QORV");
  EXPECT_EQ(View().CallScript("NoSuchMember", ""), std::nullopt);
  View().CallScript("DisplayLicense", "");
  EXPECT_EQ(frame_.boxes.back(), "license");
}

// Messages in the store, as a run that ended left them: id, unread, deleted.
void Store(store::Database& db, std::vector<std::tuple<std::string, bool, bool>> items) {
  std::vector<store::Message> messages;
  for (auto& [id, unread, deleted] : items) {
    store::Message m;
    m.id = id;
    m.unread = unread;
    m.deleted = deleted;
    m.params = {{"mfgr", "VESK"}, {"topic", "t"}, {"url", "http://x/" + id}, {"title", "T " + id}};
    messages.push_back(m);
  }
  ASSERT_TRUE(testing_support::StoreMessages(db, messages));
  ASSERT_TRUE(db.CommitAndRelock());
}

TEST_F(ViewTest, AStartByActivationOpensOnTheAnnouncedMessageWhileItIsListed) {
  settings_.Set("UserOptIn", "1");
  Store(db_, {{"a", true, false}, {"b", true, false}, {"c", false, false}, {"d", true, true}});
  AnnouncedMessage announced(home_.Path() + "/state/announced-message");
  viewEnvironment_.announced = &announced;
  struct {
    bool activated;
    std::string remembered, opened;  // opened "": the usual start, the catalogue and a check
  } cases[] = {
      {true, "b", "b"},  {true, "c", "c"},     // read since: still listed
      {true, "d", ""},   {true, "gone", ""},   // deleted, or no longer stored
      {true, "", ""},    {false, "b", ""},     // nothing announced; started otherwise
  };
  for (const auto& c : cases) {
    std::string shown = c.remembered + (c.activated ? " activated" : " started");
    view_.reset();
    doc_.reset();
    pane_ = FakePane{};
    frame_ = FakeFrame{};
    viewEnvironment_.openAnnounced = c.activated;
    if (c.remembered.empty()) announced.Forget();
    else announced.Remember(c.remembered);
    View().OnInitialUpdate();
    if (c.opened.empty()) {
      EXPECT_EQ(pane_.Last(), Page("CHANNELS.HTML")) << shown;
    } else {
      // At once, without asking the server: the run that announced it has just checked.
      EXPECT_EQ(pane_.urls, std::vector<std::string>{Page("LOADING.HTML")}) << shown;
      EXPECT_EQ(Doc().CurrentMessage().id, c.opened) << shown;
      EXPECT_EQ(frame_.title, "T " + c.opened) << shown;
      EXPECT_FALSE(store::Find(Doc().Messages(), c.opened).unread) << shown;
      EXPECT_FALSE(View().Busy() || frame_.timer || !frame_.posted.empty()) << shown;
    }
    EXPECT_EQ(announced.Recall(), "") << shown;  // the window shows: nothing is left to follow
  }
}

TEST_F(ViewTest, AnActivationWhileRunningOpensTheWindowAsTheTrayIconDoes) {
  AnnouncedMessage announced(home_.Path() + "/state/announced-message");
  viewEnvironment_.announced = &announced;
  settings_.Set("UserOptIn", "1");
  Messages({{"a", true}, {"b", true}, {"c", false}});
  Doc().SelectMessage("a");
  announced.Remember("a");

  // Unattended, waiting in the tray: the window opens, on the message the action names.
  startup_.autoMode = true;
  View().OnApplicationActivated("c");
  EXPECT_TRUE(frame_.shown);
  EXPECT_FALSE(startup_.autoMode);
  EXPECT_EQ(Doc().CurrentMessage().id, "c");
  EXPECT_EQ(frame_.title, "T c");
  EXPECT_EQ(announced.Recall(), "");

  // The window shows already: it is raised; a listed message is shown, another changes nothing.
  for (const char* id : {"", "gone"}) {
    frame_.shown = false;
    size_t navigations = pane_.urls.size();
    View().OnApplicationActivated(id);
    EXPECT_TRUE(frame_.shown) << id;
    EXPECT_EQ(pane_.urls.size(), navigations) << id;
    EXPECT_EQ(Doc().CurrentMessage().id, "c") << id;
  }
  View().OnApplicationActivated("b");
  EXPECT_EQ(Doc().CurrentMessage().id, "b");
  EXPECT_EQ(frame_.title, "T b");
  EXPECT_FALSE(store::Find(Doc().Messages(), "b").unread);
}

TEST_F(ViewTest, ImportingARegistrationFile) {
  settings_.Set("UserOptIn", "1");
  View().OnInitialUpdate();
  frame_.file = home_.Path() + "/bad.kelv";
  testing_support::WriteFile(*frame_.file, "not a registration file\n");
  View().ImportRegistration();
  EXPECT_EQ(frame_.boxes.back(),
            "Import failed: The registration file you selected was invalid or corrupted.  It was not imported.");
  frame_.file = home_.Path() + "/good.kelv";
  testing_support::WriteFile(*frame_.file, ">beginmfgrinfo\nmfgr:VESK\n>endmfgrinfo\n>beginrecord\nMFGR:VESK\n>endrecord\n");
  // A good file on a full disk is not called corrupted: the box names the store's cause.
  int pages = std::stoi(db_.Query("PRAGMA page_count")[0]["page_count"]);
  db_.Query("PRAGMA max_page_count = " + std::to_string(pages));
  View().ImportRegistration();
  EXPECT_EQ(frame_.boxes.back(), "Import failed: The registration file could not be stored (database or disk is "
                                 "full).  It was not imported.");
  db_.Query("PRAGMA max_page_count = 1000000");
  frame_.answerYes = true;
  View().ImportRegistration();
  EXPECT_EQ(frame_.boxes.back(),
            "Import successful: The data from your registration file was imported.\n\nWould you like "
            "to check for new messages now?");
  EXPECT_EQ(View().State(), DisplayState::Checking);
}

TEST_F(ViewTest, ThePreferencesSheetWritesItsPagesOnOkOnly) {
  settings_.Set("UserOptIn", "1");
  settings_.Set("UpdateFrequency", "5");
  View().OnInitialUpdate();
  frame_.sheetResult = kSheetCancel;
  frame_.onSheet = [](GeneralValues& general, SubscriptionsPage&) { general.sound = 0; };
  View().OpenPreferences("AppAbout");
  EXPECT_EQ(settings_.Get("PlayNewMessageSound"), "1");  // Cancel writes nothing
  EXPECT_EQ(registered_, std::vector<int>{0});           // frequency 5 registers daily
  EXPECT_EQ(frame_.boxes.back().substr(0, 31), "Continue without subscriptions?");

  frame_.sheetResult = kSheetOk;
  frame_.answerYes = true;
  frame_.onSheet = [](GeneralValues& general, SubscriptionsPage&) {
    general.sound = 0;
    general.remind = 0;
    general.remindInterval = 4;
  };
  View().OpenPreferences("");
  EXPECT_EQ(settings_.Get("PlayNewMessageSound"), "0");
  EXPECT_EQ(settings_.Get("MessageRemindInterval"), "0");  // remind unchecked
  EXPECT_NE(View().State(), DisplayState::Checking);       // subscriptions untouched: no check

  bool restarted = false;
  viewEnvironment_.restartFresh = [&] { restarted = true; };
  view_.reset();
  frame_.sheetResult = kSheetReset;
  frame_.onSheet = nullptr;
  View().OpenPreferences("");
  EXPECT_TRUE(restarted);
}

TEST_F(ViewTest, AChannelCodeAsStartPageOpensTheSubscriptionsOnThatChannel) {
  settings_.Set("UserOptIn", "1");
  View().OnInitialUpdate();
  for (const char* code : {"QORV", "VESK"}) {
    store::Channel channel(code);
    channel.params = {{"channel_title", std::string(code) + " title"}};
    store::Topic topic(code);
    topic.params = {{"mfgr", code}, {"topic", "news"}, {"topic_title", "News"}};
    channel.topics.push_back(topic);
    ASSERT_TRUE(store::SaveChannel(db_, channel));
  }
  Doc().LoadChannels();
  std::string selected;
  frame_.sheetResult = kSheetCancel;
  frame_.onSheet = [&](GeneralValues&, SubscriptionsPage& page) {
    selected = page.SelectedChannel() < 0 ? "" : page.Channels()[page.SelectedChannel()].code;
  };
  View().EditSubscriptions("VESK");
  EXPECT_EQ(frame_.sheetPages.back(), "VESK");
  EXPECT_EQ(selected, "VESK");
  View().EditSubscriptions("QORV");
  EXPECT_EQ(selected, "QORV");
}

// A server that holds its replies until the test releases them: what the window does while a
// check waits on the worker thread.
class ViewDuringServerWorkTest : public ViewTest {
 protected:
  ViewDuringServerWorkTest() {
    environment_.openServer = server_.Opener();
    settings_.Set("UserOptIn", "1");
    settings_.Set("AutomaticUpdates", "0");
    store::Channel channel("VESK");
    channel.params = {{"channel_title", "Vesk"}};
    store::Topic topic("VESK");
    topic.params = {{"mfgr", "VESK"}, {"topic", "t"}};
    channel.topics.push_back(topic);
    server_.catalogue = {channel};
    server_.offers["VESK"] = {testing_support::FakeServer::Offer("new", "VESK", "t")};
  }
  // An opted-in window showing message "b" of "a", "b", "c", subscribed to VESK's topic.
  void ShowMessageB() {
    View().OnInitialUpdate();
    for (store::Channel channel : server_.catalogue) ASSERT_TRUE(store::SaveChannel(db_, channel));
    Doc().LoadChannels();
    store::Subscriptions subscriptions;
    store::TopicSubscription sub;
    sub.mfgr = "VESK";
    sub.topic = "t";
    store::Add(subscriptions, sub);
    Doc().ReplaceSubscriptions(std::move(subscriptions));
    Messages({{"a", true}, {"b", true}, {"c", false}});
    Doc().SelectMessage("b");
    View().ShowCurrentMessage();
    View().OnDocumentComplete();
  }
  // The busy page shown: its timer posts the server work, which starts; the server holds it.
  void StartTheHeldWork() {
    server_.Hold();
    View().OnDocumentComplete();
    View().OnPageTimer();
    View().OnPosted(frame_.posted.front());
    frame_.posted.pop_front();
    ASSERT_TRUE(View().Busy());
  }
  // Starts a check from the menu and waits until its request is held by the server.
  void CheckUntilTheRequestWaits() {
    size_t before = server_.Requests().size();
    View().StartCheck();
    StartTheHeldWork();
    ASSERT_TRUE(server_.WaitForRequests(before + 1));
  }

  testing_support::FakeServer server_;
};

TEST_F(ViewDuringServerWorkTest, CommandsAreRefusedAndActivationsWaitUntilTheCheckEnds) {
  ShowMessageB();
  CheckUntilTheRequestWaits();
  EXPECT_FALSE(View().CanCheck() || View().CanImport() || View().CanStep() || View().CanDelete() ||
               View().CanUndo() || View().CanOpenPreferences());

  // Commands, page scripts and the timers' work do nothing to the working set.
  size_t navigations = pane_.urls.size();
  View().NextMessage();
  View().DeleteMessage();
  View().CallScript("NextMessage", "");
  View().CallScript("DisplayMessage", "a");
  View().CallScript("ShowSettings", "");
  View().OpenPreferences("");
  frame_.file = home_.Path() + "/none.kelv";
  View().ImportRegistration();
  View().OnIdle();
  EXPECT_EQ(Doc().CurrentIndex(), 1);
  EXPECT_EQ(Doc().DisplayList().size(), 3u);
  EXPECT_EQ(pane_.urls.size(), navigations);
  EXPECT_TRUE(frame_.sheetPages.empty());
  EXPECT_TRUE(frame_.boxes.empty());
  EXPECT_EQ(View().CallScript("CurrentMsgId", ""), "b");  // the page's getters still answer

  // A click on the tray icon or on a notification opens the window once the check has ended.
  startup_.autoMode = true;
  View().Tray().OnActivated();
  EXPECT_FALSE(frame_.shown);
  EXPECT_TRUE(startup_.autoMode);

  server_.Release();
  Pump();
  EXPECT_FALSE(View().Busy());
  EXPECT_TRUE(frame_.shown);
  EXPECT_FALSE(startup_.autoMode);
  EXPECT_FALSE(store::Find(Doc().Messages(), "new").IsEmpty());  // the check's offer arrived
  EXPECT_EQ(View().State(), DisplayState::Loading);
  EXPECT_TRUE(View().CanStep());
}

// A launch while the unattended check runs is the user's: when the check ends the window opens,
// also with nothing unread, instead of the run ending quietly or announcing in the tray.
TEST_F(ViewDuringServerWorkTest, ALaunchDuringTheUnattendedCheckOpensTheWindowEvenWithNothingUnread) {
  startup_.autoMode = true;
  server_.Hold();
  View().OnInitialUpdate();  // the unattended check: its catalogue request waits
  ASSERT_TRUE(server_.WaitForRequests(1));
  View().OnApplicationActivated("");
  EXPECT_FALSE(frame_.shown);
  server_.Release();
  Pump();
  EXPECT_EQ(Doc().UnreadCount(), 0);
  EXPECT_FALSE(frame_.closed);
  EXPECT_TRUE(frame_.shown);
  EXPECT_FALSE(startup_.autoMode);
}

// When that check fails, the window that opens tells of it as after a check the user started.
TEST_F(ViewDuringServerWorkTest, ALaunchDuringAFailingUnattendedCheckOpensTheWindowOnTheError) {
  startup_.autoMode = true;
  server_.Hold();
  server_.failure = "The server is busy.";
  View().OnInitialUpdate();
  ASSERT_TRUE(server_.WaitForRequests(1));
  View().OnApplicationActivated("");
  server_.Release();
  Pump();
  EXPECT_FALSE(frame_.closed);
  EXPECT_TRUE(frame_.shown);
  EXPECT_EQ(pane_.Last(), Page("OFFLINE.HTML"));
  EXPECT_NE(View().GetErrorMessage().find("The server is busy."), std::string::npos)
      << View().GetErrorMessage();
}

TEST_F(ViewDuringServerWorkTest, AnActivationDuringTheUnattendedCheckOpensTheWindowWhenItEnds) {
  ShowMessageB();
  // The check reloads the list; the window opens on the message the activation names, or with
  // none named, on the first unread one listed, as a click on the tray icon opens it: the check's
  // new message (not "b", read and shown before).
  struct {
    const char* named;
    const char* opens;
  } cases[] = {{"a", "a"}, {"", "new"}};
  for (const auto& [named, opens] : cases) {
    frame_.shown = false;
    startup_.autoMode = true;
    CheckUntilTheRequestWaits();
    View().OnApplicationActivated(named);
    EXPECT_FALSE(frame_.shown);
    EXPECT_EQ(Doc().CurrentIndex(), 1) << named;  // the working set belongs to the check
    server_.Release();
    Pump();
    EXPECT_TRUE(frame_.shown);
    EXPECT_FALSE(startup_.autoMode);
    EXPECT_EQ(Doc().CurrentMessage().id, opens) << "named '" << named << "'";
    EXPECT_EQ(pane_.Last(), Page("LOADING.HTML"));
    Doc().SelectMessage("b");
    Doc().MarkUnread(opens);
  }
}

TEST_F(ViewDuringServerWorkTest, EscapeOrTheCancelLinkEndsTheWaitOnTheMessageShownBefore) {
  ShowMessageB();
  EXPECT_FALSE(View().OnEscape());  // nothing to cancel
  EXPECT_FALSE(View().OnNavigating("http://x/a"));

  for (bool byLink : {false, true}) {
    CheckUntilTheRequestWaits();
    if (byLink)
      EXPECT_TRUE(View().OnNavigating(kCancelAddress));
    else
      EXPECT_TRUE(View().OnEscape());
    Pump();  // the request ends cancelled although the server still holds it
    EXPECT_FALSE(View().Busy());
    EXPECT_FALSE(View().Offline());
    EXPECT_EQ(View().GetErrorMessage(), "");
    EXPECT_EQ(Doc().CurrentMessage().id, "b");
    EXPECT_EQ(pane_.Last(), Page("LOADING.HTML"));
    EXPECT_TRUE(store::Find(Doc().Messages(), "new").IsEmpty());
    View().OnDocumentComplete();
    server_.Release();
  }

  // Escape on the checking page before its exchange started: no request at all.
  size_t requests = server_.Requests().size();
  View().StartCheck();
  View().OnDocumentComplete();
  EXPECT_TRUE(View().OnEscape());
  EXPECT_FALSE(frame_.timer);
  EXPECT_EQ(pane_.Last(), Page("LOADING.HTML"));
  EXPECT_EQ(server_.Requests().size(), requests);

  // The next check works.
  View().StartCheck();
  View().OnDocumentComplete();
  View().OnPageTimer();
  Pump();
  EXPECT_FALSE(store::Find(Doc().Messages(), "new").IsEmpty());
}

TEST_F(ViewDuringServerWorkTest, ClosingDuringACheckEndsItBeforeTheDocumentIsSaved) {
  ShowMessageB();
  Doc().SelectMessage("a");  // "a", unread: a cancel that showed it would mark it read
  CheckUntilTheRequestWaits();
  size_t navigations = pane_.urls.size();
  View().OnClosing();  // returns once the cancelled check has ended
  EXPECT_FALSE(View().Busy());
  EXPECT_EQ(pane_.urls.size(), navigations);  // nothing shown on the way out
  EXPECT_TRUE(store::Find(Doc().Messages(), "a").unread);
  EXPECT_FALSE(View().OnEscape());
  EXPECT_TRUE(Doc().OnCloseDocument());
  EXPECT_EQ(db_.Query("PRAGMA integrity_check")[0]["integrity_check"], "ok");
}

TEST_F(ViewDuringServerWorkTest, CancellingTheOptInReturnsToTheWelcomePage) {
  settings_.Set("UserOptIn", "0");
  settings_.Set("OriginalManufacturer", "VESK");
  View().OnInitialUpdate();
  View().StartMessaging();
  StartTheHeldWork();
  ASSERT_TRUE(server_.WaitForRequests(1));
  EXPECT_EQ(server_.Requests().front(), "registerNewClient");
  View().OnEscape();
  Pump();
  EXPECT_FALSE(View().RegisterPending());
  EXPECT_EQ(settings_.Get("UserOptIn"), "0");
  EXPECT_EQ(Doc().CurrentMessage().id, store::WelcomeMessageId);
  EXPECT_EQ(pane_.Last(), Page("LOADING.HTML"));
  server_.Release();
}

// The unattended run waits for a network on the worker: the window's thread goes on, and closing
// ends the wait at once. Nothing is asked of the server.
TEST_F(ViewDuringServerWorkTest, TheUnattendedRunWaitsForTheNetworkOffTheWindowsThread) {
  server_.reachable = false;
  environment_.unattendedNetwork = [this](const std::string&) {
    engine::NetworkConditions conditions;  // the real clock, the full two minutes
    conditions.reachable = [this] { return server_.reachable; };
    return conditions;
  };
  startup_.autoMode = true;
  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  View().OnInitialUpdate();
  EXPECT_TRUE(View().Busy());
  View().OnClosing();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(View().Busy());
  EXPECT_TRUE(server_.Requests().empty());
}

// On a metered connection the unattended run ends without a check; the user's check runs.
TEST_F(ViewDuringServerWorkTest, OnAMeteredConnectionOnlyTheUnattendedRunIsPutOff) {
  environment_.unattendedNetwork = [](const std::string&) {
    engine::NetworkConditions conditions;
    conditions.metered = [] { return true; };
    return conditions;
  };
  startup_.autoMode = true;
  View().OnInitialUpdate();
  Pump();
  EXPECT_TRUE(frame_.closed);
  EXPECT_FALSE(frame_.shown);
  EXPECT_TRUE(server_.Requests().empty());

  view_.reset();
  frame_ = FakeFrame{};
  startup_.autoMode = false;
  ShowMessageB();
  View().StartCheck();
  View().OnDocumentComplete();
  View().OnPageTimer();
  Pump();
  EXPECT_EQ(server_.Requests(), std::vector<std::string>{"getOffersForRecords VESK"});
}

}  // namespace
}  // namespace app

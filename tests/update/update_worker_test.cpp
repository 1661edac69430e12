/*
 * Runs UpdateWorker on real threads against a local vendor service and raw HTTP servers, and
 * checks what the user would see and what stays on disk. WorkerRun starts Run on its own thread,
 * hands the worker the poster of a UI queue, and while Wait pumps that queue it records each
 * notification together with the worker's status and progress at that moment. Each run ends either
 * with UpdateReady, answered with SetDone, or with UpdateFinished, answered with SetStop; a
 * cancelled run ends with neither. The fixture serves one update entry per case and inspects the
 * temporary folder afterwards for the files left and their permissions.
 */
#include "update/update_worker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/res_string.h"
#include "support/raw_http_server.h"
#include "support/temp_home.h"
#include "support/ui_queue.h"
#include "support/vendor_service.h"
#include "update/update_request.h"

namespace update {
namespace {

namespace fs = std::filesystem;
using testing_support::UiQueue;

// One run of the worker on its own thread, with a handler that behaves as the dialog does: it
// records each notification with the status and progress it shows, takes a ready download
// over (done) and lets go of a finished run (stop).
struct WorkerRun {
  // One notification and what the worker showed when it was handled.
  struct Seen {
    Notification notification;
    std::string status;
    int progress;
  };

  WorkerRun(const std::string& url, const std::string& tempFolder, const std::string& anchor,
      bool connected = true) {
    // connectionAvailable is a callback, so a test can make the worker see no connection without
    // touching the network.
    UpdateRunSettings settings;
    settings.url = url;
    settings.userAgent = "VUMO test";
    settings.tempFolder = tempFolder;
    settings.extraAnchorFile = anchor;
    settings.connectionAvailable = [connected] { return connected; };
    // The handler calls back into this WorkerRun, so the object must stay in place for as long as
    // the worker can notify.
    worker = std::make_shared<UpdateWorker>(std::map<std::string, std::string>{{"srce", "QORV"}},
                                            settings, ui.Poster(),
                                            [this](Notification n) { Handle(n); });
    // The thread holds its own shared_ptr, so the worker lives until Run returns even if the test
    // drops its copy. ended is only set after Run has returned.
    thread = std::thread([w = worker, this] {
      w->Run();
      ended = true;
    });
  }
  // SetStop lets a run that is still going end, so the join can return; Detach is called again
  // even when Handle has already called it.
  ~WorkerRun() {
    worker->SetStop();
    worker->Detach();
    thread.join();
  }

  void Handle(Notification n) {
    // Status and Progress are read while the notification is handled, so each entry shows what the
    // dialog would display at that moment.
    seen.push_back({n, worker->Status(), worker->Progress()});
    // The test's hook runs only for status changes, after the entry has been recorded.
    if (onStatus && n == Notification::StatusChanged) onStatus(*worker);
    if (n == Notification::UpdateReady) {
      // Accepting the download means marking it done, which is how a test can then read
      // DownloadedFile and Verified.
      worker->SetDone();
      worker->Detach();
    } else if (n == Notification::UpdateFinished) {
      worker->SetStop();
      worker->Detach();
    }
  }
  // Pumps the UI queue, where posted notifications are handled, until the worker thread has
  // finished Run.
  bool Wait() {
    return ui.RunUntil([&] { return ended.load(); });
  }
  bool Got(Notification n) const {
    for (const Seen& s : seen)
      if (s.notification == n) return true;
    return false;
  }
  // Gives an empty string when nothing was seen, so a failure message can always print it.
  std::string LastStatus() const { return seen.empty() ? "" : seen.back().status; }

  UiQueue ui;
  std::shared_ptr<UpdateWorker> worker;
  std::thread thread;
  std::atomic<bool> ended{false};
  std::vector<Seen> seen;
  std::function<void(UpdateWorker&)> onStatus;
};

// Builds the full "cannot download" status around the table text of one reason, the form a refused
// download's final status takes.
std::string Bad(platform::Text reason) {
  return platform::ResString<platform::Text::kUpdateCannotDownload>(platform::TableText(reason));
}

class UpdateWorkerTest : public ::testing::Test {
 protected:
  // One vendor service for the whole suite; each test replaces the update it serves with Serve.
  static void SetUpTestSuite() { service_ = new testing_support::VendorService(testing_support::DemoScenario()); }
  static void TearDownTestSuite() { delete service_; }

  // Serves an update entry (JSON), with a small file to name in it.
  void Serve(const std::string& updateJson) {
    // Every entry can name small.bin, a 1000-byte file, whatever size the entry itself announces.
    service_->ServeUpdate(updateJson, home_.Path(), {{"small.bin", std::string(1000, 'x')}});
  }
  // The update path for source "QORV" on the shared service.
  std::string Url() const { return "http://" + service_->HostPort() + UpdatePath("QORV"); }
  std::string Temp() {
    // Kept inside the per-test home, so each test starts with an empty temporary folder.
    std::string folder = home_.Path() + "/tmp";
    fs::create_directories(folder);
    return folder;
  }
  // The files the runs left in the temporary folder, and whether any of them may be run.
  std::vector<fs::path> Left() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(Temp())) files.push_back(entry.path());
    return files;
  }
  // True as soon as any left file has an execute bit for owner, group or others.
  bool AnyRunnable() {
    for (const fs::path& file : Left())
      if ((fs::status(file).permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                             fs::perms::others_exec)) != fs::perms::none)
        return true;
    return false;
  }

  // A new home for each test, so the files left by one test never reach another.
  testing_support::TempHome home_;
  static testing_support::VendorService* service_;
};
testing_support::VendorService* UpdateWorkerTest::service_ = nullptr;

TEST_F(UpdateWorkerTest, AVerifiedDownloadIsHandedOverAsAPrivateProgram) {
  // 600000 bytes lies inside the accepted size window of 512000 to 5242880.
  Serve(R"({"installer": "maker", "size": 600000})");
  WorkerRun run(Url(), Temp(), service_->CaFile());
  ASSERT_TRUE(run.Wait());
  ASSERT_TRUE(run.Got(Notification::UpdateReady)) << run.LastStatus();
  EXPECT_FALSE(run.Got(Notification::UpdateFinished));
  EXPECT_TRUE(run.worker->Verified());
  // The run ends at 100 while the status is still "verifying", so verifying adds no progress of
  // its own.
  EXPECT_EQ(run.worker->Progress(), 100);
  EXPECT_EQ(run.LastStatus(), platform::ResString<platform::Text::kUpdateVerifying>());

  // The statuses in order, the bar moving by 80 during the download and never backwards.
  std::vector<std::string> opening;
  // The first six notifications are three while the libraries are checked and three while
  // connecting.
  for (size_t i = 0; i < 6; ++i) opening.push_back(run.seen[i].status);
  EXPECT_EQ(opening, (std::vector<std::string>{platform::ResString<platform::Text::kUpdateCheckingLibraries>(), platform::ResString<platform::Text::kUpdateCheckingLibraries>(),
                                               platform::ResString<platform::Text::kUpdateCheckingLibraries>(), platform::ResString<platform::Text::kUpdateConnecting>(),
                                               platform::ResString<platform::Text::kUpdateConnecting>(), platform::ResString<platform::Text::kUpdateConnecting>()}));
  // last makes sure progress never drops; before is the progress at the last "checking" status and
  // after the progress at the last download block.
  int last = 0, before = -1, after = -1;
  for (const WorkerRun::Seen& s : run.seen) {
    EXPECT_GE(s.progress, last);
    last = s.progress;
    if (s.status == platform::ResString<platform::Text::kUpdateChecking>()) before = s.progress;
    if (s.status.starts_with("Downloading update")) after = s.progress;
  }
  // The download moves the bar from 15 to 95, 80 points, whatever the file size.
  EXPECT_EQ(before, 15);
  EXPECT_EQ(after, 95);
  bool finalBlock = false;
  // 600000 bytes divided by 1024 is 585.9375, shown with one decimal as 585.9KB for both the
  // amount received and the total.
  for (const WorkerRun::Seen& s : run.seen) finalBlock |= s.status == "Downloading update (585.9KB of 585.9KB).";
  EXPECT_TRUE(finalBlock);

  std::string program = run.worker->DownloadedFile();
  ASSERT_FALSE(program.empty());
  // The program is written into the configured temporary folder under a name starting with "UPD".
  EXPECT_EQ(fs::path(program).parent_path(), fs::path(Temp()));
  EXPECT_TRUE(fs::path(program).filename().string().starts_with("UPD"));
  // The permission bits are exactly owner read, write and execute (0700), with nothing for group
  // or others.
  EXPECT_EQ(fs::status(program).permissions() & fs::perms::all, fs::perms::owner_all);
  std::ifstream in(program, std::ios::binary);
  std::string head(9, '\0');
  in.read(head.data(), 9);
  // The file starts with the signed program's own text, so the content was taken out of the
  // envelope rather than copied whole.
  EXPECT_EQ(head, "#!/bin/sh");
  // Besides the program only the envelope as received is left, and it cannot be run.
  EXPECT_EQ(Left().size(), 2u);
}

TEST_F(UpdateWorkerTest, TheAnnouncedSizeMustLieInsideTheWindow) {
  struct Case {
    std::string update;
    bool accepted;
  } cases[] = {
      {R"({"file": "small.bin", "content_length": 511999})", false},
      {R"({"file": "small.bin", "content_length": 5242881})", false},
      {R"({"installer": "maker", "size": 512000})", true},
      {R"({"installer": "maker", "size": 5242880})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    Serve(c.update);
    WorkerRun run(Url(), Temp(), service_->CaFile());
    ASSERT_TRUE(run.Wait());
    EXPECT_EQ(run.Got(Notification::UpdateReady), c.accepted) << run.LastStatus();
    if (!c.accepted) {
      // The announced length decides: small.bin itself is only 1000 bytes, yet the refusal names
      // the size.
      EXPECT_EQ(run.LastStatus(), Bad(platform::Text::kUpdateInvalidSize));
      EXPECT_TRUE(run.Got(Notification::UpdateFinished));
    }
  }
}

TEST_F(UpdateWorkerTest, RefusedAnswersEndTheRunWithTheirText) {
  struct Case {
    std::string update;
    std::string status;
  } cases[] = {
      {R"({"status": 404})", platform::ResString<platform::Text::kUpdateCannotDownload>(platform::ResString<platform::Text::kUpdateBadHttpCode>(404))},
      {R"({"status": 500})", platform::ResString<platform::Text::kUpdateCannotDownload>(platform::ResString<platform::Text::kUpdateBadHttpCode>(500))},
      {R"({"file": "small.bin", "content_length": null})", Bad(platform::Text::kUpdateInvalidResponse)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    Serve(c.update);
    WorkerRun run(Url(), Temp(), service_->CaFile());
    ASSERT_TRUE(run.Wait());
    EXPECT_EQ(run.LastStatus(), c.status);
    EXPECT_TRUE(run.Got(Notification::UpdateFinished));
    EXPECT_FALSE(run.Got(Notification::UpdateReady));
  }
  // None of these refusals leaves a file behind.
  EXPECT_TRUE(Left().empty());
}

TEST_F(UpdateWorkerTest, OnlyTheMakersIntactSignatureIsAccepted) {
  struct Case {
    std::string installer;
    std::string status;
  } cases[] = {
      {"other", platform::ResString<platform::Text::kUpdateBadSignature>()},
      {"unsigned", platform::ResString<platform::Text::kUpdateNotSigned>()},
      {"truncated", platform::ResString<platform::Text::kUpdateNotSigned>()},
      {"tampered", platform::ResString<platform::Text::kUpdateBadSignature>()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installer);
    Serve(R"({"installer": ")" + c.installer + R"("})");
    WorkerRun run(Url(), Temp(), service_->CaFile());
    ASSERT_TRUE(run.Wait());
    EXPECT_EQ(run.LastStatus(), c.status);
    EXPECT_FALSE(run.Got(Notification::UpdateReady));
    EXPECT_FALSE(run.worker->Verified());
    EXPECT_EQ(run.worker->DownloadedFile(), "");
  }
  // No refused installer is left with an execute bit.
  EXPECT_FALSE(AnyRunnable());
  // The maker's own envelope is refused too when its anchor is not trusted.
  Serve(R"({"installer": "maker"})");
  // An empty anchor means the test root is not trusted, so even the maker's envelope fails its
  // check.
  WorkerRun untrusted(Url(), Temp(), "");
  ASSERT_TRUE(untrusted.Wait());
  EXPECT_EQ(untrusted.LastStatus(), platform::ResString<platform::Text::kUpdateBadSignature>());
  EXPECT_FALSE(AnyRunnable());
}

TEST_F(UpdateWorkerTest, CancelStopsBetweenBlocksWithoutAWord) {
  Serve(R"({"installer": "maker", "size": 2000000})");
  WorkerRun run(Url(), Temp(), service_->CaFile());
  // Sets the stop flag from inside the first download status; the worker must notice it before it
  // writes the next block.
  run.onStatus = [](UpdateWorker& worker) {
    if (worker.Status().starts_with("Downloading update")) worker.SetStop();
  };
  ASSERT_TRUE(run.Wait());
  // A cancelled run sends neither UpdateFinished nor UpdateReady.
  EXPECT_FALSE(run.Got(Notification::UpdateFinished));
  EXPECT_FALSE(run.Got(Notification::UpdateReady));
  int blocks = 0;
  for (const WorkerRun::Seen& s : run.seen) blocks += s.status.starts_with("Downloading update");
  // Exactly one download status is seen, so no second block was reported after the stop.
  EXPECT_EQ(blocks, 1);
  // The partial download stays where it was, not runnable.
  ASSERT_EQ(Left().size(), 1u);
  EXPECT_EQ(Left()[0].extension(), ".tmp");
  // The partial file holds exactly one block, so the first block is written before its status is
  // shown.
  EXPECT_EQ(fs::file_size(Left()[0]), UpdateWorker::kBlockBytes);
  EXPECT_FALSE(AnyRunnable());
}

TEST_F(UpdateWorkerTest, TransportFailuresAreReportedWithTheSystemText) {
  {
    // With the connection callback false the run ends with the "no connection" text.
    WorkerRun offline(Url(), Temp(), "", false);
    ASSERT_TRUE(offline.Wait());
    EXPECT_EQ(offline.LastStatus(), platform::ResString<platform::Text::kUpdateNoConnection>());
    EXPECT_TRUE(offline.Got(Notification::UpdateFinished));
  }
  {
    // Nothing listens on the port any more.
    int port = testing_support::RawHttpServer("").Port();
    WorkerRun refused("http://127.0.0.1:" + std::to_string(port) + "/vumo/update.php", Temp(), "");
    ASSERT_TRUE(refused.Wait());
    // The system's error text follows the fixed opening line; only its start and an error number
    // are checked.
    EXPECT_TRUE(refused.LastStatus().starts_with("Unable to connect to the server:\n")) << refused.LastStatus();
    EXPECT_NE(refused.LastStatus().find("(error 120"), std::string::npos) << refused.LastStatus();
  }
  {
    // A server that ends the body short of its announced length.
    testing_support::RawHttpServer shortBody(
        "HTTP/1.1 200 OK\r\nContent-Length: 600000\r\nConnection: close\r\n\r\n" + std::string(10000, 'x'));
    WorkerRun cut(shortBody.Url("/vumo/update.php"), Temp(), "");
    ASSERT_TRUE(cut.Wait());
    EXPECT_TRUE(cut.LastStatus().starts_with("Error downloading update:\n")) << cut.LastStatus();
    EXPECT_FALSE(AnyRunnable());
  }
}

TEST_F(UpdateWorkerTest, ARedirectThatCannotBeFollowedIsABadCode) {
  // An empty Location cannot be followed, so the 302 itself ends up as the HTTP code in the
  // status.
  testing_support::RawHttpServer stuck("HTTP/1.1 302 Found\r\nLocation: \r\nContent-Length: 400000\r\n"
                                       "Connection: close\r\n\r\n" + std::string(400000, 'x'));
  WorkerRun run(stuck.Url("/vumo/update.php"), Temp(), "");
  ASSERT_TRUE(run.Wait());
  EXPECT_EQ(run.LastStatus(), platform::ResString<platform::Text::kUpdateCannotDownload>(platform::ResString<platform::Text::kUpdateBadHttpCode>(302)));
}

TEST_F(UpdateWorkerTest, RedirectsAreFollowed) {
  Serve(R"({"installer": "maker"})");
  // The redirect points at the service's real update URL, which serves the maker's envelope.
  testing_support::RawHttpServer redirect(testing_support::HttpReply(
      "302 Found", "", true, "Location: " + Url() + "\r\n"));
  WorkerRun run(redirect.Url("/vumo/update.php"), Temp(), service_->CaFile());
  ASSERT_TRUE(run.Wait());
  EXPECT_TRUE(run.Got(Notification::UpdateReady)) << run.LastStatus();
}

TEST_F(UpdateWorkerTest, TheRequestCarriesPlatformVersionAndEncodedSource) {
  // A 404 ends the run early; only the request the service received is checked.
  Serve(R"({"status": 404})");
  WorkerRun run("http://" + service_->HostPort() + UpdatePath("Q R&V/+"), Temp(), "");
  ASSERT_TRUE(run.Wait());
  std::string requests = service_->RequestsJson();
  EXPECT_NE(requests.find(R"("PLAT": "linux")"), std::string::npos) << requests;
  EXPECT_NE(requests.find(R"("VERS": "0120")"), std::string::npos);
  // The service records the decoded query, so "Q R&V/+" arriving whole shows the encoding
  // round-trips.
  EXPECT_NE(requests.find(R"("SRCE": "Q R&V/+")"), std::string::npos);
}

}  // namespace
}  // namespace update

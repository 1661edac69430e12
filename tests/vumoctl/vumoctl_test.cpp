#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/folders.h"
#include "platform/registry.h"
#include "store/database.h"
#include "store/settings.h"
#include "store/subscriptions.h"
#include "support/vendor_service.h"
#include "support/run_program.h"
#include "support/temp_home.h"

namespace {

using testing_support::RunProgram;

TEST(VumoctlEval, PrintsTheValueOrTheFilterError) {
  testing_support::TempHome home;
  setenv("LC_ALL", "C", 1);
  // The reg-val-data case reads this value back through the filter's registry path form.
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine,
                             "SOFTWARE\\Quorvane Technologies\\VUMO Client", "InstallPath",
                             platform::RegistryValue::String("/opt/vumo"));
  // Each case gives arguments, exit code, standard output and standard error. eq compares without
  // regard to case ("Abc" against "aBC" gives 1), and an empty expression prints an empty line.
  // "--" makes the next argument the expression even if it looks like an option. --field takes
  // NAME=VALUE split at the first '=', so MODL gets "Z=1", and an unset field yields empty text.
  // The long root name is rejected, and errors exit 2 with the message on standard error.
  struct {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"eval", "(and 1 (eq \"Abc\" \"aBC\"))"}, 0, "1\n", ""},
      {{"eval", ""}, 0, "\n", ""},
      {{"eval", "--", "--field"}, 0, "--field\n", ""},
      {{"eval", "--field", "SERN=AB 12", "--field=MODL=Z=1", "(concat (field SERN) / (field MODL))"},
       0, "AB 12/Z=1\n", ""},
      {{"eval", "(field SERN)"}, 0, "\n", ""},
      {{"eval", "(reg-val-data \"HKLM\\\\SOFTWARE\\\\Quorvane Technologies\\\\VUMO Client\" "
                "InstallPath)"},
       0, "/opt/vumo\n", ""},
      {{"eval", "(reg-key-exists \"HKEY_LOCAL_MACHINE\\\\SOFTWARE\")"}, 2, "",
       "Unrecognized root key HKEY\n"},
      {{"eval", "(and 1"}, 2, "", "Malformed s-expression.  Missing closing parenthesis?\n"},
      {{"eval", "(header LANG)"}, 0, "ENU\n", ""},
      {{"eval", "(header vers)"}, 0, "0120\n", ""},
      {{"eval", "(header)"}, 2, "", "Exactly one parameter required for header\n"},
  };
  for (const auto& c : cases) {
    auto result = RunProgram(VUMOCTL_PATH, c.args);
    // The expression is the last argument, so it labels each failure.
    std::string shown = c.args.back();
    EXPECT_EQ(result.exitCode, c.code) << shown;
    EXPECT_EQ(result.out, c.out) << shown;
    EXPECT_EQ(result.err, c.err) << shown;
  }
}

TEST(VumoctlEval, WrongUsagePrintsTheUsage) {
  // A missing or extra expression, --field without '=' or without a value, an unknown option, no
  // command and an unknown command all exit 64, with the usage on standard error and nothing on
  // standard output.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"eval"}, {"eval", "a", "b"}, {"eval", "--field", "noequals", "x"},
        {"eval", "--bogus", "x"}, {"eval", "--field"}, {}, {"unknown"}}) {
    auto result = RunProgram(VUMOCTL_PATH, args);
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_NE(result.err.find("usage: vumoctl"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

// The store in the temporary home, opened for a moment the way the client would.
void WithStore(const testing_support::TempHome& home, const std::function<void(store::Database&)>& work) {
  // The folder is created first because the store file lives in it and a fresh home may not have
  // it yet.
  platform::CreateDirectories(home.AppData());
  store::Database db(home.AppData() + "/murmex.dat", false);
  // Work runs while the store is open, which is how the tests below make every command find it in
  // use.
  work(db);
  db.CommitAndRelock();
}

// The user opted in and subscribed to the Vesk channel's `topics`.
void OptInToVesk(const testing_support::TempHome& home, const std::vector<std::string>& topics) {
  WithStore(home, [&](store::Database& db) {
    store::Settings settings;
    store::LoadSettings(db, settings);
    // Only the opt-in is set here; the update frequency stays whatever the store held before.
    settings.Set("UserOptIn", "1");
    EXPECT_TRUE(store::SaveSettings(settings, db));
    store::Subscriptions subs;
    // Topics are added in the order given; the check output later shows them in catalogue order
    // instead.
    for (const std::string& topic : topics) store::Add(subs, store::TopicSubscription{.mfgr = "VESK", .topic = topic});
    EXPECT_TRUE(store::SaveSubscriptions(db, subs));
  });
}

TEST(VumoctlStore, ImportCheckAndListAgainstTheStandInService) {
  testing_support::TempHome home;
  setenv("LC_ALL", "C", 1);
  testing_support::VendorService service(testing_support::DemoScenario());
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine,
                             "SOFTWARE\\Quorvane Technologies\\VUMO Client", "TestHost",
                             platform::RegistryValue::String(service.HostPort()));

  // Before the opt-in a check exits 0 and says so on standard output, and the service's request
  // log shows no offers were asked for.
  auto notOptedIn = RunProgram(VUMOCTL_PATH, {"check", "--test"});
  EXPECT_EQ(notOptedIn.exitCode, 0);
  EXPECT_EQ(notOptedIn.out, "The user has not opted in to receive messages: no server was contacted.\n");
  EXPECT_EQ(service.RequestsJson().find("getOffersForRecords"), std::string::npos);

  std::string kelv = home.Path() + "/aero.kelv";
  // One manufacturer section and one record, so the import reports 1 record and no messages.
  testing_support::WriteFile(kelv, ">beginmfgrinfo\nmfgr:VESK\n>endmfgrinfo\n>beginrecord\nMFGR:VESK\n"
                                   "MODL:Aero 15\nSERN:SN-1\n>endrecord\n");
  auto imported = RunProgram(VUMOCTL_PATH, {"import", kelv});
  EXPECT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(imported.out, "Imported " + kelv + ": 1 records and 0 messages stored.\n");
  // The same file again is refused with exit 1, so a file is marked once its import has been
  // stored.
  auto again = RunProgram(VUMOCTL_PATH, {"import", kelv});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("was imported before"), std::string::npos);

  OptInToVesk(home, {"support", "offers"});

  // The check reports each channel with its topics and offer counts, here 3 received and 3 stored
  // for VESK, then the unread count.
  auto check = RunProgram(VUMOCTL_PATH, {"check", "--test"});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_NE(check.out.find("QORV: topics vumo; "), std::string::npos) << check.out;
  // Topics in catalogue order, which is by title.
  EXPECT_NE(check.out.find("VESK: topics offers, support; 3 offers received, 3 stored\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("unread messages: "), std::string::npos);

  auto list = RunProgram(VUMOCTL_PATH, {"messages"});
  EXPECT_EQ(list.exitCode, 0);
  // The listing is tab-separated, with a header row naming the columns.
  EXPECT_TRUE(list.out.starts_with("id\tchannel\ttopic\tadded\tstate\torder\ttitle\turl\n"));
  EXPECT_NE(list.out.find("\tVESK\tsupport\t"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("-- Message from Test Server"), std::string::npos);

  // A later import keeps the subscriptions it found.
  std::string second = home.Path() + "/second.kelv";
  testing_support::WriteFile(second, ">beginmfgrinfo\nmfgr:VESK\n>endmfgrinfo\n>beginrecord\nMFGR:VESK\n"
                                     "MODL:Aero 17\nSERN:SN-2\n>endrecord\n");
  // The second import must leave the two topics subscribed by OptInToVesk in place; the count is
  // read straight from the store.
  EXPECT_EQ(RunProgram(VUMOCTL_PATH, {"import", second}).exitCode, 0);
  WithStore(home, [](store::Database& db) {
    store::Subscriptions subs;
    store::LoadSubscriptions(db, subs);
    EXPECT_EQ(store::SubscribedTopicCount(subs, "VESK"), 2);
  });

  // While another process holds the store, every command says so without guessing which.
  WithStore(home, [](store::Database&) {
    auto locked = RunProgram(VUMOCTL_PATH, {"messages"});
    EXPECT_EQ(locked.exitCode, 4);
    // The message adds the store's own error text in parentheses after the advice.
    EXPECT_EQ(locked.err,
              "vumoctl: the message store is in use by another process; try again when it has "
              "finished (Unable to lock database file: database is locked)\n");
  });
}

TEST(VumoctlStore, AServerErrorEndsTheCheckWithCodeThree) {
  testing_support::TempHome home;
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine,
                             "SOFTWARE\\Quorvane Technologies\\VUMO Client", "TestHost",
                             platform::RegistryValue::String("127.0.0.1:9"));
  WithStore(home, [](store::Database& db) {
    store::Settings settings;
    store::LoadSettings(db, settings);
    settings.Set("UserOptIn", "1");
    EXPECT_TRUE(store::SaveSettings(settings, db));
  });
  auto check = RunProgram(VUMOCTL_PATH, {"check", "--test"});
  EXPECT_EQ(check.exitCode, 3);
  EXPECT_EQ(check.err,
            "vumoctl: Unable to send request: A connection with the server could not be "
            "established (error 12029) (code -2)\n");
}

// Ctrl+C while the server keeps the check waiting: the exchange ends at once, the command exits
// 130, and the store holds what the earlier check stored, undamaged.
TEST(VumoctlStore, CtrlCDuringACheckCancelsItCleanly) {
  testing_support::TempHome home;
  testing_support::VendorService service(testing_support::DemoScenario());
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine,
                             "SOFTWARE\\Quorvane Technologies\\VUMO Client", "TestHost",
                             platform::RegistryValue::String(service.HostPort()));
  OptInToVesk(home, {"offers", "support"});
  // A first, quick check fills the store; its message ids are the snapshot the interrupted check
  // must leave untouched.
  ASSERT_EQ(RunProgram(VUMOCTL_PATH, {"check", "--test"}).exitCode, 0);
  std::string stored;
  // group_concat joins every msgid into one string, compared as a whole after the interrupt.
  WithStore(home, [&](store::Database& db) { stored = db.Query("SELECT group_concat(msgid) AS ids FROM Message")[0]["ids"]; });
  ASSERT_FALSE(stored.empty());

  std::string slow = home.Path() + "/slow";
  std::filesystem::copy(testing_support::DemoScenario(), slow, std::filesystem::copy_options::recursive);
  // The changed scenario delays the reply to the VESK request by 30 s, so the check is still
  // waiting when it is interrupted.
  testing_support::WriteFile(slow + "/behaviour.json", R"({"getOffersForRecords": {"mfgr": "VESK", "delay": 30}})");
  service.LoadScenario(slow);
  auto asked = [&service] {  // the requests that named the Vesk channel so far
    std::string log = service.RequestsJson();
    size_t count = 0;
    // Counts each quoted VESK in the request log, searching on from one past each hit.
    for (size_t at = log.find("\"VESK\""); at != std::string::npos; at = log.find("\"VESK\"", at + 1)) ++count;
    return count;
  };
  size_t before = asked();
  auto started = std::chrono::steady_clock::now();
  // SIGINT is passed as this child's stop signal, the same signal Ctrl+C sends.
  testing_support::ChildProcess check({VUMOCTL_PATH, "check", "--test"}, {}, SIGINT);
  // Polls every 20 ms, for at most 10 s, until a new request names VESK, so the interrupt lands
  // while that request waits.
  while (asked() == before && std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GT(asked(), before);  // the Vesk request waits for its reply now
  check.Stop();
  // 130 is the usual exit code of a program ended by SIGINT, 128 + 2.
  EXPECT_EQ(check.Exited(std::chrono::seconds(5)), 130);
  // Under 20 s in all shows the exchange ended without waiting out the 30 s delay.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));  // not the 30 s reply
  WithStore(home, [&](store::Database& db) {
    // The store passes SQLite's integrity check and holds exactly the message ids from before the
    // interrupt.
    EXPECT_EQ(db.Query("PRAGMA integrity_check")[0]["integrity_check"], "ok");
    EXPECT_EQ(db.Query("SELECT group_concat(msgid) AS ids FROM Message")[0]["ids"], stored);
  });
}

// A small file system of its own mounted on a folder, so that it can be filled up. Only root can
// mount one, and some containers forbid it even to root.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const char* options) : folder_(folder) {
    platform::CreateDirectories(folder);
    // Only root may mount, and a refused mount leaves mounted_ false, which the tests turn into a
    // skip.
    mounted_ = geteuid() == 0 && mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH unmounts lazily, so it succeeds even while files on the mount are still open.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  // Takes all the room that is left.
  void Fill() {
    // The filler file sits inside the mounted folder, so it uses up that file system's room only.
    int fd = open(Filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string block(4096, 'f');
    // Writes 4 KiB blocks until a write stops making progress, which on the tmpfs comes at its
    // size limit.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  }
  // Removing the filler gives all the room back for the next command.
  void Free() { std::filesystem::remove(Filler()); }

 private:
  std::string Filler() const { return folder_ + "/filler"; }
  std::string folder_;
  bool mounted_ = false;
};

TEST(VumoctlStore, AStoreThatCannotBeOpenedIsReportedWithItsCause) {
  testing_support::TempHome home;
  // A folder at the store's path makes opening fail; the tool exits 4 and appends the system's
  // reason.
  platform::CreateDirectories(home.AppData() + "/murmex.dat");  // a folder where the file belongs
  auto result = RunProgram(VUMOCTL_PATH, {"messages"});
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_EQ(result.err,
            "vumoctl: the message store cannot be opened: unable to open database file (Is a "
            "directory)\n");

  testing_support::TempHome fresh;
  // nr_inodes=1 caps how many files the tmpfs may hold, so creating the store file fails with "No
  // space left on device".
  SmallDisk disk(fresh.AppData(), "size=1m,nr_inodes=1");  // no room for even an empty file
  if (!disk.Mounted()) GTEST_SKIP() << "no small file system can be mounted here";
  result = RunProgram(VUMOCTL_PATH, {"messages"});
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_EQ(result.err,
            "vumoctl: the message store cannot be opened: unable to open database file (No space "
            "left on device)\n");
}

// The user's case: on a full disk neither an import nor a check claims to have stored anything;
// the registration file stays unmarked and is imported whole once there is room.
TEST(VumoctlStore, OnAFullDiskNothingIsClaimedAndTheFileStays) {
  testing_support::TempHome home;
  setenv("LC_ALL", "C", 1);
  // A 1 MiB tmpfs over the application data folder, filled completely below.
  SmallDisk disk(home.AppData(), "size=1m");
  if (!disk.Mounted()) GTEST_SKIP() << "no small file system can be mounted here";
  testing_support::VendorService service(testing_support::DemoScenario());
  platform::SetRegistryValue(platform::RegistryRoot::LocalMachine,
                             "SOFTWARE\\Quorvane Technologies\\VUMO Client", "TestHost",
                             platform::RegistryValue::String(service.HostPort()));
  // The opt-in is stored before the disk is filled, so both commands below get past it.
  OptInToVesk(home, {"support"});
  std::string records;
  // 150 records with only manufacturer and serial, which make an import that needs room in the
  // store.
  for (int i = 0; i < 150; ++i)
    records += ">beginrecord\nMFGR:VESK\nSERN:SN-" + std::to_string(i) + "\n>endrecord\n";
  std::string kelv = home.Path() + "/many.kelv";
  testing_support::WriteFile(kelv, ">beginmfgrinfo\nmfgr:VESK\n>endmfgrinfo\n" + records);

  // From here no write to the store can succeed.
  disk.Fill();
  // Both commands must exit 1 with the store's error, and print neither a stored count nor an
  // unread count.
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"import", kelv},
       "vumoctl: nothing of " + kelv +
           " was imported: the message store could not be written: database or disk is full\n"},
      {{"check", "--test"},
       "vumoctl: The message store could not be written: database or disk is full\n"},
  };
  for (const auto& c : cases) {
    auto result = RunProgram(VUMOCTL_PATH, c.args);
    EXPECT_EQ(result.exitCode, 1) << c.args[0];
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out.find("stored"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("unread messages"), std::string::npos) << result.out;
  }
  // The registration file is still there after the failed import.
  EXPECT_TRUE(std::filesystem::exists(kelv));

  disk.Free();
  // Once there is room the same file imports in full, all 150 records, so the failed attempt did
  // not mark it; a marked file is refused with exit 1, as the second import in
  // ImportCheckAndListAgainstTheStandInService shows.
  auto imported = RunProgram(VUMOCTL_PATH, {"import", kelv});
  EXPECT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(imported.out, "Imported " + kelv + ": 150 records and 0 messages stored.\n");
}

}  // namespace

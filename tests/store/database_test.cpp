/*
 * Tests for Database, the SQLite connection beneath the store. It opens a file by name in the
 * application data folder or at a full path, holds a lock that keeps other processes out even for
 * reading, and CommitAndRelock commits and takes the lock again. Query returns rows as maps from
 * column name to text; Write and Transaction return a WriteResult carrying SQLite's error text,
 * and a Transaction commits what was pending before it, then keeps all of its own writes or none.
 * Lock and crash tests use a second process through RunInChild or fork, and the last tests check
 * that every repository's save reports a full store and remakes tables taken away.
 */
#include "store/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "platform/text_format.h"
#include "store/catalogue.h"
#include "store/loaded_files.h"
#include "store/message_store.h"
#include "store/registration_records.h"
#include "store/subscriptions.h"
#include "store_fixture.h"

namespace store {
namespace {

using testing_support::TempHome;
using testing_support::TraceCapture;

TEST(DatabaseOpen, FreshProfileCreatesFoldersAndFileAndTakesTheLock) {
  TempHome home;
  // With true the name is taken within the application data folder, whose missing folders are
  // made.
  Database db("murmex.dat", true);
  EXPECT_TRUE(db.IsOpen());
  EXPECT_EQ(db.Directory(), home.AppData());
  EXPECT_EQ(db.FileName(), "murmex.dat");
  EXPECT_TRUE(std::filesystem::exists(home.AppData() + "/murmex.dat"));
}

TEST(DatabaseOpen, ASecondProcessGetsTheLockError) {
  TempHome home;
  Database db(home.Path() + "/shared.dat", false);
  // RunInChild runs the lambda in another process and hands back its string, so the lock is seen
  // from outside this process.
  std::string error = RunInChild([&] {
    try {
      Database second(home.Path() + "/shared.dat", false);
      return std::string("opened");
    } catch (const StorageException& e) {
      return std::string(e.what());
    }
  });
  // The message is "Unable to lock database file: " followed by SQLite's own cause.
  EXPECT_EQ(error, "Unable to lock database file: database is locked");
  std::string known = RunInChild([&] {
    try {
      Database second(home.Path() + "/shared.dat", false);
    } catch (const StorageException& e) {
      // InUse tells a file held by another process apart from other failures; Cause holds SQLite's
      // text alone.
      return std::to_string(e.InUse()) + " " + e.Cause();
    }
    return std::string("opened");
  });
  EXPECT_EQ(known, "1 database is locked");

  // The lock keeps out readers too, not only writers.
  std::string read = RunInChild([&] {
    // A plain read-only SQLite connection, outside Database, still gets SQLITE_BUSY from the lock.
    sqlite3* raw = nullptr;
    sqlite3_open_v2((home.Path() + "/shared.dat").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    int rc = sqlite3_exec(raw, "SELECT * FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    return std::to_string(rc);
  });
  EXPECT_EQ(read, std::to_string(SQLITE_BUSY));
}

TEST(DatabaseLock, AFailedRelockIsTakenAgainAtTheNextCommit) {
  TempHome home;
  std::string path = home.Path() + "/relock.dat";
  Database db(path, false);
  db.Query("CREATE TABLE T ( v TEXT )");
  // Committing by hand leaves the connection in autocommit with no lock held; CommitAndRelock must
  // take the lock again from that state.
  db.Query("COMMIT");  // as after a re-lock that failed: autocommit, no lock held
  db.CommitAndRelock();
  std::string read = RunInChild([&] {
    try {
      Database other(path, false);
      return std::string("opened");
    } catch (const StorageException&) {
      return std::string("locked");
    }
  });
  EXPECT_EQ(read, "locked");
}

TEST(DatabaseOpen, WithoutAnApplicationDataFolderRunsWithoutAConnection) {
  TempHome home;
  // A regular file where a folder is needed makes the application data folder impossible to
  // create.
  testing_support::WriteFile(home.Path() + "/file", "x");
  setenv("XDG_DATA_HOME", (home.Path() + "/file/below").c_str(), 1);
  Database db("murmex.dat", true);
  EXPECT_FALSE(db.IsOpen());
  int rc = 1234;
  // Without a connection Query returns no rows and leaves rc untouched, so 1234 is still there
  // afterwards.
  EXPECT_TRUE(db.Query("SELECT 1 AS one", &rc).empty());
  EXPECT_EQ(rc, 1234);
  db.CommitAndRelock();  // harmless without a connection
}

TEST(DatabaseOpen, AFileThatCannotBeOpenedThrowsTheLockErrorNamingTheCause) {
  TempHome home;
  struct {
    std::string path, cause;
  } cases[] = {
      {home.Path() + "/missing/folder/x.dat",
       "unable to open database file (No such file or directory)"},
      {home.Path(), "unable to open database file (Is a directory)"},
  };
  // Each path is one SQLite cannot open; the system's error text follows in parentheses, and InUse
  // is false since no other process holds the file.
  for (const auto& c : cases) {
    try {
      Database db(c.path, false);
      ADD_FAILURE() << c.path << " opened";
    } catch (const StorageException& e) {
      EXPECT_FALSE(e.InUse()) << c.path;
      EXPECT_EQ(e.Cause(), c.cause);
      EXPECT_EQ(e.what(), "Unable to lock database file: " + c.cause);
    }
  }
}

TEST(DatabaseOpen, InstanceIsOneObjectInTheApplicationDataFolder) {
  TempHome home;
  // Instance hands back the same object every time, opened on murmex.dat in the application data
  // folder.
  Database& first = Database::Instance();
  EXPECT_EQ(&first, &Database::Instance());
  EXPECT_EQ(first.Path(), home.AppData() + "/murmex.dat");
}

TEST(DatabaseCrash, AKilledWriterLeavesExactlyTheLastCommittedState) {
  TempHome home;
  std::string path = home.Path() + "/crash.dat";
  // The child writes one byte to the pipe once its uncommitted changes are in place, so the parent
  // kills it at that point and not before.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    Database db(path, false);
    db.Query("CREATE TABLE T ( n INTEGER, text TEXT )");
    for (int i = 0; i < 100; ++i) db.Query(platform::Format("INSERT INTO T VALUES (%d,'kept')", i));
    db.CommitAndRelock();
    // A tiny cache forces the uncommitted pages into the file itself, so the next opener has to
    // roll them back from the journal.
    db.Query("PRAGMA cache_size=8");
    // 20000 rows of 200 characters cannot fit an 8-page cache, so pages of the open transaction
    // spill into the file.
    for (int i = 0; i < 20000; ++i)
      db.Query(platform::Format("INSERT INTO T VALUES (%d,'%s')", i, std::string(200, 'u')));
    db.Query("UPDATE T SET text='changed'");
    ssize_t ignored = write(ready[1], "r", 1);
    (void)ignored;
    // The child waits here for the SIGKILL, so it never commits or closes the connection.
    pause();
    _exit(0);
  }
  close(ready[1]);
  char signal = 0;
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  close(ready[0]);
  // A journal left on disk shows uncommitted writes reached the file before the kill.
  EXPECT_TRUE(std::filesystem::exists(path + "-journal"));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);

  // Opening rolls the journal back: only the 100 committed rows, all 'kept', remain, and the
  // integrity check passes.
  Database db(path, false);
  QueryResult rows = db.Query("SELECT COUNT(*) AS n, MIN(text) AS lo, MAX(text) AS hi FROM T");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["n"], "100");
  EXPECT_EQ(rows[0]["lo"], "kept");
  EXPECT_EQ(rows[0]["hi"], "kept");
  EXPECT_EQ(db.Query("PRAGMA integrity_check")[0]["integrity_check"], "ok");
}

class DatabaseTest : public StoreTest {};

TEST_F(DatabaseTest, NextIdIsOneMoreThanTheLargestValue) {
  db().Query("CREATE TABLE T ( id INTEGER )");
  // An empty table gives "1"; otherwise MAX + 1, so 41 and 7 give "42". A missing table gives the
  // empty string and traces one line.
  EXPECT_EQ(db().NextId("id", "T"), "1");
  db().Query("INSERT INTO T VALUES (41); INSERT INTO T VALUES (7)");
  EXPECT_EQ(db().NextId("id", "T"), "42");
  TraceCapture trace;
  EXPECT_EQ(db().NextId("id", "Missing"), "");
  EXPECT_EQ(trace.Lines().size(), 1u);
}

TEST_F(DatabaseTest, FailingStatementKeepsEarlierRowsAndReportsTheCode) {
  TraceCapture trace;
  int rc = 0;
  // Two statements in one call: the first one's rows are kept though the second fails, rc is
  // nonzero and the failure is traced once.
  QueryResult rows = db().Query("SELECT 1 AS a, NULL AS b; SELECT * FROM Missing", &rc);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["a"], "1");
  EXPECT_EQ(rows[0]["b"], "");  // NULL reads as the empty text
  EXPECT_NE(rc, 0);
  ASSERT_EQ(trace.Lines().size(), 1u);
  EXPECT_NE(trace.Lines()[0].find("no such table: Missing"), std::string::npos);
}

TEST_F(DatabaseTest, OnlyCommittedWritesSurviveClosing) {
  db().Query("CREATE TABLE T ( v TEXT ); INSERT INTO T VALUES ('committed')");
  db().CommitAndRelock();
  db().Query("INSERT INTO T VALUES ('lost')");
  Reopen(false);  // closing without a commit rolls the open transaction back
  EXPECT_EQ(Scalar("SELECT group_concat(v) AS v FROM T", "v"), "committed");
}

TEST_F(DatabaseTest, DestroyFileDropsTheFileAndUncommittedChanges) {
  db().Query("CREATE TABLE T ( v TEXT )");
  // DestroyFile closes the connection and deletes the file, so the uncommitted table is gone and
  // later queries find no connection.
  db().DestroyFile();
  EXPECT_FALSE(db().IsOpen());
  EXPECT_FALSE(std::filesystem::exists(path()));
  EXPECT_TRUE(db().Query("SELECT 1 AS one").empty());
}

TEST_F(DatabaseTest, AFullStoreFailsWritesWithSQLitesTextAndKeepsTheLock) {
  db().Query("CREATE TABLE T ( v TEXT )");
  // After Fill a 20000-character value no longer fits, so the insert fails with SQLite's own text.
  Fill();
  TraceCapture trace;
  WriteResult full = db().Write("INSERT INTO T VALUES ('" + std::string(20000, 'x') + "')");
  EXPECT_FALSE(full);
  EXPECT_EQ(full.Error(), "database or disk is full");
  // LastFailure keeps the text of the most recent failed write.
  EXPECT_EQ(db().LastFailure().Error(), "database or disk is full");
  // The failed write does not give up the lock: another process still cannot open the file.
  EXPECT_EQ(RunInChild([&] {
              try {
                Database other(path(), false);
                return std::string("opened");
              } catch (const StorageException&) {
                return std::string("locked");
              }
            }),
            "locked");
}

// A transaction of its own commits what was pending before it, then its writes all or none.
TEST_F(DatabaseTest, ATransactionStoresAllOfItsWritesOrNone) {
  struct {
    const char* name;
    bool full;
    std::string failing;
  } cases[] = {
      {"a failing statement", false, "INSERT INTO Missing VALUES (1)"},
      {"a full store", true, "INSERT INTO T VALUES ('" + std::string(20000, 'x') + "')"},
  };
  for (const auto& c : cases) {
    db().Query("DROP TABLE IF EXISTS T; CREATE TABLE T ( v TEXT )");
    Reopen();
    // 'pending' is written outside the transaction, so the transaction must commit it first and
    // then roll back only its own 'part'.
    ASSERT_TRUE(db().Write("INSERT INTO T VALUES ('pending')"));
    if (c.full) Fill();
    WriteResult result = db().Transaction([&] {
      WriteResult first = db().Write("INSERT INTO T VALUES ('part')");
      return first ? db().Write(c.failing) : first;
    });
    EXPECT_FALSE(result) << c.name;
    // After a failed transaction the connection is back in a transaction, so this write succeeds
    // and is then lost by the uncommitted Reopen(false).
    ASSERT_TRUE(db().Write("INSERT INTO T VALUES ('after')")) << c.name;  // still in a transaction
    Reopen(false);
    EXPECT_EQ(Scalar("SELECT group_concat(v) AS v FROM T", "v"), "pending") << c.name;
  }
  EXPECT_TRUE(db().Transaction([&] { return db().Write("INSERT INTO T VALUES ('whole')"); }));
  Reopen(false);
  // A transaction that succeeds keeps its write alongside the 'pending' committed before.
  EXPECT_EQ(Scalar("SELECT group_concat(v) AS v FROM T", "v"), "pending,whole");
}

// Every repository's write answers a full store with SQLite's text instead of going on silently.
TEST_F(DatabaseTest, RepositoryWritesReportAFullStore) {
  std::string big(20000, 'x');
  // The tables and settings are made and committed before Fill, so only each save's own writes
  // meet the full store.
  ASSERT_TRUE(EnsureMessageTables(db()) && EnsureRegistrationTables(db()) &&
              EnsureChannelTables(db()) && EnsureTopicTables(db()) &&
              EnsureSubscriptionTables(db()) && EnsureLoadedFilesTable(db()));
  Settings empty;
  ASSERT_TRUE(SaveSettings(empty, db()));
  ASSERT_TRUE(db().CommitAndRelock());
  Fill();
  Message message;
  message.id = "m1";
  message.dirty = true;
  message.params = {{"mfgr", "VESK"}, {"topic", "t"}, {"added", "2011-03-07"}, {"title", big}};
  MessageList list;
  // Merge puts the dirty message into the list that SaveDirty is to write.
  Merge(list, message, 0);
  RegRecord record = RegRecordFromFields({{"MFGR", "VESK"}, {"SERN", big}});
  Settings settings;
  settings.Set("Notes", big);
  Subscriptions subs;
  Add(subs, TopicSubscription{.mfgr = big, .topic = "t"});
  Channel channel("VESK");
  channel.params["channel_title"] = big;
  struct {
    const char* name;
    std::function<WriteResult()> write;
  } cases[] = {
      {"SaveMessage", [&] { return SaveMessage(db(), message); }},
      {"SaveDirty", [&] { return SaveDirty(db(), list); }},
      {"SaveRegRecord", [&] { return SaveRegRecord(db(), record); }},
      {"SaveSettings", [&] { return SaveSettings(settings, db()); }},
      {"SaveSubscriptions", [&] { return SaveSubscriptions(db(), subs); }},
      {"SaveChannel", [&] { return SaveChannel(db(), channel); }},
      {"RecordLoadedFile", [&] { return RecordLoadedFile(db(), big, 1); }},
  };
  // Each save is given a value too big for the full store and must return SQLite's text rather
  // than report success.
  for (const auto& c : cases) EXPECT_EQ(c.write().Error(), "database or disk is full") << c.name;
  // A failed save leaves the dirty flags set, so the messages are still written by a later save.
  EXPECT_TRUE(message.dirty);  // still to be written
  EXPECT_TRUE(list.messages[0].dirty);
}

// Saves skip making their tables once made; whatever takes a table or index away makes the next
// save make it again.
TEST_F(DatabaseTest, TablesTakenAwayAreMadeAgainByTheNextSave) {
  struct {
    const char* name;
    std::function<void()> takeAway;
  } cases[] = {
      {"dropped", [&] { ASSERT_TRUE(db().Write("DROP TABLE MessageParam")); }},
      {"renamed", [&] { ASSERT_TRUE(db().Write("ALTER TABLE Message RENAME TO Old")); }},
      {"index dropped", [&] { ASSERT_TRUE(db().Write("DROP INDEX MessageParam_msgid")); }},
      {"made in a transaction rolled back",
       [&] {
         // The tables are dropped and committed, then made again inside a transaction that rolls
         // back, so they are gone although EnsureMessageTables reported success; the next save
         // must not take them as made.
         ASSERT_TRUE(db().Write("DROP TABLE Message; DROP TABLE MessageParam"));
         ASSERT_TRUE(db().CommitAndRelock());
         EXPECT_FALSE(db().Transaction([&] {
           EXPECT_TRUE(EnsureMessageTables(db()));
           return db().Write("INSERT INTO Missing VALUES (1)");
         }));
       }},
  };
  // Names of the Message tables and index in sqlite_master, sorted and joined with commas.
  auto schema = [&] {
    return Scalar("SELECT group_concat(name) AS n FROM (SELECT name FROM sqlite_master WHERE name "
                  "LIKE 'Message%' ORDER BY name)",
                  "n");
  };
  for (const auto& c : cases) {
    Message message;
    message.id = c.name;
    message.params = {{"mfgr", "VESK"}, {"topic", "t"}, {"added", "2011-03-07"}, {"title", "x"}};
    // The first save makes the tables; after the case takes one away, the second save must make it
    // again and the message must load back.
    ASSERT_TRUE(SaveMessage(db(), message)) << c.name;
    c.takeAway();
    EXPECT_TRUE(SaveMessage(db(), message)) << c.name;
    EXPECT_EQ(schema(), "Message,MessageParam,MessageParam_msgid") << c.name;
    EXPECT_EQ(LoadMessage(db(), c.name).Param("title"), "x") << c.name;
  }
}

TEST(SqlQuote, DoublesSingleQuotesOnly) {
  // Each single quote is doubled, double quotes are left as they are, and no surrounding quotes
  // are added.
  EXPECT_EQ(SqlQuote("O'Brien"), "O''Brien");
  EXPECT_EQ(SqlQuote("''"), "''''");
  EXPECT_EQ(SqlQuote("plain \"text\""), "plain \"text\"");
}

}  // namespace
}  // namespace store

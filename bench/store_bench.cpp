// Saving and loading messages through the message store, next to the fastest way SQLite can
// take the same rows: prepared statements in one transaction. Prints the ratio of the two.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/date_time.h"
#include "ratio_reporter.h"
#include "store/database.h"
#include "store/message_store.h"

namespace {

// Each run writes or loads this many messages.
constexpr int kMessages = 10000;
// These eight names are stored as MessageParam rows. "endtime" is overwritten later with a number.
const char* const kParams[] = {"url",     "title",  "endtime", "message_filter",
                               "summary", "expiry", "kind",    "note"};

// The process id in the name keeps runs that happen at the same time off each other's file.
std::string BenchFile() {
  auto name = "vumo-bench-" + std::to_string(getpid()) + ".dat";
  return (std::filesystem::temp_directory_path() / name).string();
}

// The rollback journal is removed too, so a leftover journal is not rolled back into the next new
// file.
void RemoveFile(const std::string& path) {
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-journal");
}

// Every message is dirty and unread, so SaveDirty writes all of them. Each has 11 params: mfgr,
// topic, added and the eight in kParams. The apostrophe in the values tests SQL quoting.
store::MessageList NewMessages() {
  store::MessageList list;
  for (int i = 0; i < kMessages; ++i) {
    store::Message m;
    m.id = "msg-" + std::to_string(i) + "-0f9e7c3a-5d1b-4a2c-9e8f";
    m.dirty = m.unread = true;
    m.params = {{"mfgr", "VESK"}, {"topic", "support"}, {"added", "2026-12-01"}};
    for (const char* name : kParams)
      m.params[name] = std::string(name) + " value for message " + std::to_string(i) + " it's";
    m.params["endtime"] = "2000000000";
    list.messages.push_back(std::move(m));
    // The index is 1-based: message 0 maps to 1, and message 9999 maps to 10000.
    list.index[list.messages.back().id] = i + 1;
  }
  return list;
}

// An empty store with its tables, committed, opened by `db`.
void PrepareStore(store::Database& db) {
  store::EnsureMessageTables(db);
  // The commit makes the tables exist in the file before the connection closes.
  db.CommitAndRelock();
}

// A new store file with empty tables at `path`, closed.
void NewStoreFile(const std::string& path) {
  // Removing the file first makes every run start from empty tables.
  RemoveFile(path);
  store::Database db(path, false);
  PrepareStore(db);
}

// Only SaveDirty and its commit are timed. Building the file and the list, and closing the
// connection, happen while the timer is paused.
void BM_SaveDirty(benchmark::State& state) {
  std::string path = BenchFile();
  for (auto _ : state) {
    state.PauseTiming();
    NewStoreFile(path);
    store::MessageList list = NewMessages();
    {
      store::Database db(path, false);
      state.ResumeTiming();
      store::SaveDirty(db, list);
      db.CommitAndRelock();
      // Pausing here, before the block ends, keeps the connection's close out of the timing. The
      // timer is resumed afterwards because each iteration must end with it running.
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  RemoveFile(path);
}

// Errors and result rows are ignored.
void Exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Writes the same rows straight through SQLite: two prepared statements in one exclusive
// transaction. Preparing the statements is timed as well.
void BM_PreparedLimit(benchmark::State& state) {
  std::string path = BenchFile();
  for (auto _ : state) {
    state.PauseTiming();
    NewStoreFile(path);
    store::MessageList list = NewMessages();
    sqlite3* db = nullptr;
    // The file is opened read-write without create, so it must exist; NewStoreFile has just made
    // it.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    state.ResumeTiming();
    Exec(db, "BEGIN EXCLUSIVE");
    sqlite3_stmt *message = nullptr, *param = nullptr;
    sqlite3_prepare_v2(db,
                       "REPLACE INTO Message (msgid,mfgr,topic,added,deleted,read,msgorder) "
                       "VALUES (?,?,?,?,?,?,?)",
                       -1, &message, nullptr);
    sqlite3_prepare_v2(db, "REPLACE INTO MessageParam (msgid,param,value) VALUES (?,?,?)", -1,
                       &param, nullptr);
    int order = 1;
    for (store::Message& m : list.messages) {
      // SQLITE_STATIC is enough because every bound string lives in the list until after the step.
      // The params lookups find existing keys, so nothing is inserted into the map.
      sqlite3_bind_text(message, 1, m.id.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(message, 2, m.params["mfgr"].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(message, 3, m.params["topic"].c_str(), -1, SQLITE_STATIC);
      // The added date is stored as an integer time, or -1 when it cannot be read.
      sqlite3_bind_int64(message, 4, platform::ParseLocalDateTime(m.params["added"]).value_or(-1));
      sqlite3_bind_int(message, 5, 0);
      sqlite3_bind_int(message, 6, 0);
      sqlite3_bind_int(message, 7, order++);
      // Reset after each step lets the statement run again with new bindings.
      sqlite3_step(message);
      sqlite3_reset(message);
      // The eight remaining params give 10,000 × 8 = 80,000 MessageParam rows next to 10,000
      // Message rows.
      for (const auto& [name, value] : m.params) {
        // These three are already stored as Message columns.
        if (name == "mfgr" || name == "topic" || name == "added") continue;
        sqlite3_bind_text(param, 1, m.id.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(param, 2, name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(param, 3, value.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(param);
        sqlite3_reset(param);
      }
    }
    sqlite3_finalize(message);
    sqlite3_finalize(param);
    Exec(db, "COMMIT");
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  RemoveFile(path);
}

// Loading every message, the first time (the store reads its tables, `fresh`) and again (from the
// copy of them it keeps while nothing else changes them).
void LoadMessages(benchmark::State& state, bool fresh) {
  std::string path = BenchFile();
  RemoveFile(path);
  auto db = std::make_unique<store::Database>(path, false);
  PrepareStore(*db);
  store::MessageList list = NewMessages();
  store::SaveDirty(*db, list);
  db->CommitAndRelock();
  store::Settings settings;
  settings.Set("UserOptIn", "1");
  store::MessageList loaded;
  store::LoadMessages(*db, loaded, "", settings);
  for (auto _ : state) {
    // Each fresh iteration opens a new connection outside the timing, so only the reading of the
    // tables is measured.
    if (fresh) {
      state.PauseTiming();
      db.reset();  // a new connection keeps no copy yet
      db = std::make_unique<store::Database>(path, false);
      state.ResumeTiming();
    }
    store::LoadMessages(*db, loaded, "", settings);
    if (loaded.messages.size() != kMessages) state.SkipWithError("messages lost");
  }
  // The connection is closed before the file is deleted.
  db.reset();
  RemoveFile(path);
}

void BM_LoadMessagesFirst(benchmark::State& state) { LoadMessages(state, true); }
void BM_LoadMessagesAgain(benchmark::State& state) { LoadMessages(state, false); }

// Fixed iteration counts add "/iterations:N" to the names that main looks up.
BENCHMARK(BM_SaveDirty)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PreparedLimit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadMessagesFirst)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadMessagesAgain)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double store = reporter.Time("BM_SaveDirty/iterations:5");
  double limit = reporter.Time("BM_PreparedLimit/iterations:5");
  double first = reporter.Time("BM_LoadMessagesFirst/iterations:3");
  double again = reporter.Time("BM_LoadMessagesAgain/iterations:3");
  // The summary is printed only when both write times were recorded; the load times are printed as
  // they are.
  if (store > 0 && limit > 0)
    std::printf(
        "%d messages: store write path %.1f ms, prepared-statement limit %.1f ms, ratio %.2fx "
        "(goal: within 1.5x); LoadMessages %.1f ms reading the tables, %.1f ms again\n",
        kMessages, store, limit, store / limit, first, again);
  benchmark::Shutdown();
  return 0;
}

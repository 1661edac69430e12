#pragma once
// A temporary home with an open, locked database file in it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "store/database.h"
#include "support/temp_home.h"

namespace store {

// Runs `child` in a forked process; returns what it wrote to the pipe before exiting.
template <typename Child>
std::string RunInChild(Child child) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string out = child();
    ssize_t ignored = write(fds[1], out.data(), out.size());
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return text;
}

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : path_(home_.Path() + "/test.dat"), db_(std::make_unique<Database>(path_, false)) {}

  Database& db() { return *db_; }
  const std::string& path() const { return path_; }

  // Commits (unless told not to), closes and opens the file again, as a restart would.
  void Reopen(bool commit = true) {
    if (commit) db_->CommitAndRelock();
    db_.reset();
    db_ = std::make_unique<Database>(path_, false);
  }

  // From now on every write that needs more than `morePages` further pages fails with SQLite's
  // "database or disk is full", as on a full disk. The limit holds for this connection only.
  void Fill(int morePages = 0) {
    int pages = std::stoi(Scalar("PRAGMA page_count", "page_count"));
    db_->Query("PRAGMA max_page_count = " + std::to_string(pages + morePages));
  }

  // The value of the first column named `column` of a query's first row.
  std::string Scalar(const std::string& sql, const std::string& column) {
    QueryResult rows = db_->Query(sql);
    return rows.empty() ? "<no row>" : rows[0][column];
  }

 private:
  testing_support::TempHome home_;
  std::string path_;
  std::unique_ptr<Database> db_;
};

}  // namespace store

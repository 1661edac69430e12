#include "store/statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/text_format.h"
#include "store_fixture.h"

namespace store {
namespace {

using testing_support::TraceCapture;

class StatementTest : public StoreTest {
 protected:
  // Every row of the table as "type:value" pairs, in the order of their row ids.
  std::string Rows(const std::string& table) {
    std::string text;
    for (Row& row : db().Query("SELECT typeof(t) AS tt, t, typeof(n) AS tn, n FROM " + table +
                               " ORDER BY rowid"))
      text += row["tt"] + ":" + row["t"] + " " + row["tn"] + ":" + row["n"] + "\n";
    return text;
  }
};

// A bound value is stored as the quoted literal that used to be written into the SQL text was:
// text up to its first NUL, numbers as numbers, and text that reads as a number turned into one
// by an INTEGER column.
TEST_F(StatementTest, BoundValuesAreStoredAsTheirLiteralsWere) {
  db().Query("CREATE TABLE Literal ( t TEXT, n INTEGER ); CREATE TABLE Bound ( t TEXT, n INTEGER )");
  struct Case {
    std::string text;     // goes into t quoted, into n quoted
    int64_t number;       // goes into n as a number in a second row
  } cases[] = {
      {"O'Brien", 0},
      {"", -1},
      {std::string("before\0after", 12), INT64_MIN},
      {"007", INT64_MAX},
      {"12abc", 42},
      {" 5 ", -2147483648LL},
      {"1e3", 2147483648LL},
      {"Grüße — ✓", 7},
  };
  for (const Case& c : cases) {
    db().Query(platform::Format("INSERT INTO Literal (t,n) VALUES ('%s','%s')", SqlQuote(c.text),
                                SqlQuote(c.text)));
    db().Query(platform::Format("INSERT INTO Literal (t,n) VALUES ('%s',%lld)", SqlQuote(c.text),
                                static_cast<long long>(c.number)));
    ASSERT_TRUE(Statement(db(), "INSERT INTO Bound (t,n) VALUES (?,?)").Bind(c.text).Bind(c.text).Run());
    ASSERT_TRUE(Statement(db(), "INSERT INTO Bound (t,n) VALUES (?,?)").Bind(c.text).Bind(c.number).Run());
  }
  EXPECT_EQ(Rows("Bound"), Rows("Literal"));

  // Read back as Query's callers read them: NULL as "", numbers from their text, clamped to 32 bits.
  db().Query("INSERT INTO Bound (t,n) VALUES (NULL, 4294967306); INSERT INTO Bound VALUES ('x', 2.75)");
  Statement rows(db(), "SELECT t,n FROM Bound WHERE t IS NULL OR t='x' ORDER BY rowid");
  ASSERT_TRUE(rows.Next());
  EXPECT_EQ(rows.Text(0), "");
  EXPECT_EQ(rows.Int64(1), 4294967306);
  EXPECT_EQ(rows.Int32(1), INT32_MAX);
  ASSERT_TRUE(rows.Next());
  EXPECT_EQ(rows.Int64(1), 2);
  EXPECT_FALSE(rows.Next());
  EXPECT_EQ(rows.ResultCode(), 0);
}

// A failing statement leaves the trace line it left when its values were written into its text,
// and its failure with SQLite's text.
TEST_F(StatementTest, AFailureIsTracedWithTheValuesWrittenIn) {
  db().Query("CREATE TABLE T ( t TEXT, n INTEGER )");
  db().CommitAndRelock();
  Fill();
  std::string big(20000, 'x');
  TraceCapture trace;
  WriteResult full = Statement(db(), "INSERT INTO T (t,n) VALUES (?,?)").Bind(big + "'s").Bind(-5).Run();
  EXPECT_EQ(full.Error(), "database or disk is full");
  EXPECT_EQ(db().LastFailure().Error(), "database or disk is full");

  Statement missing(db(), "SELECT a FROM Missing WHERE a=? AND b=?");
  missing.Bind("it's").Bind(int64_t{3});
  EXPECT_FALSE(missing.Next());
  EXPECT_NE(missing.ResultCode(), 0);
  EXPECT_EQ(db().LastFailure().Error(), "no such table: Missing");

  EXPECT_EQ(trace.Lines(),
            (std::vector<std::string>{
                "SQL error: database or disk is full in: INSERT INTO T (t,n) VALUES ('" + big +
                    "''s',-5)",
                "SQL error: no such table: Missing in: SELECT a FROM Missing WHERE a='it''s' AND b=3"}));
  EXPECT_TRUE(Statement(db(), "SELECT 1").Next());  // the connection goes on
}

// A statement given back half-read holds no lock: with the connection out of its transaction (a
// re-lock that failed), another process can write at once.
TEST_F(StatementTest, AStatementLeftHalfReadHoldsNoLock) {
  db().Query("CREATE TABLE T ( n INTEGER ); INSERT INTO T VALUES (1); INSERT INTO T VALUES (2)");
  db().Query("COMMIT");  // autocommit: every statement takes and drops its own lock
  {
    Statement rows(db(), "SELECT n FROM T");
    ASSERT_TRUE(rows.Next());
  }
  std::string other = RunInChild([&] {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    int rc = sqlite3_exec(raw, "BEGIN EXCLUSIVE; INSERT INTO T VALUES (3); COMMIT", nullptr,
                          nullptr, nullptr);
    sqlite3_close(raw);
    return std::to_string(rc);
  });
  EXPECT_EQ(other, "0");
  EXPECT_TRUE(db().CommitAndRelock());
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM T", "n"), "3");
}

// Closing finalizes every kept statement, so the file's lock goes with the connection: another
// process can open the file once the connection closed, and after DestroyFile a new file at the
// same place opens.
TEST_F(StatementTest, ClosingLetsGoOfTheFile) {
  std::string other = path() + ".other";
  auto second = std::make_unique<Database>(other, false);
  second->Query("CREATE TABLE T ( n INTEGER )");
  ASSERT_TRUE(Statement(*second, "INSERT INTO T VALUES (?)").Bind(int64_t{1}).Run());
  EXPECT_TRUE(Statement(*second, "SELECT n FROM T").Next());
  ASSERT_TRUE(second->CommitAndRelock());
  second.reset();
  auto opens = [](const std::string& file) {
    return RunInChild([&] {
      try {
        Database db(file, false);
        return std::string("opened");
      } catch (const StorageException& e) {
        return std::string(e.what());
      }
    });
  };
  EXPECT_EQ(opens(other), "opened");

  db().Query("CREATE TABLE T ( n INTEGER )");
  ASSERT_TRUE(Statement(db(), "INSERT INTO T VALUES (?)").Bind(int64_t{1}).Run());
  db().DestroyFile();
  EXPECT_FALSE(std::filesystem::exists(path()));
  EXPECT_EQ(opens(path()), "opened");
}

// A statement run again while an earlier use of it still steps through its rows gets a statement
// of its own; both read what they should.
TEST_F(StatementTest, AStatementRunInsideItsOwnRowsReadsRightly) {
  db().Query("CREATE TABLE T ( n INTEGER ); INSERT INTO T VALUES (1); INSERT INTO T VALUES (2)");
  std::vector<std::string> pairs;
  Statement outer(db(), "SELECT n FROM T WHERE n >= ? ORDER BY n");
  outer.Bind(int64_t{1});
  while (outer.Next()) {
    Statement inner(db(), "SELECT n FROM T WHERE n >= ? ORDER BY n");
    inner.Bind(outer.Int64(0));
    while (inner.Next()) pairs.push_back(outer.Text(0) + inner.Text(0));
  }
  EXPECT_EQ(pairs, (std::vector<std::string>{"11", "12", "22"}));
}

}  // namespace
}  // namespace store

/*
 * Tests for the check log. RecordCheck appends a CheckRecord, fills in its lastSuccess from the
 * newest successful check and commits at once; LastCheckRecord and FirstCheckStart read the log
 * back, and CheckSummary turns one record into a line of text. The log keeps only the newest
 * kCheckLogSize entries, yet the last success stays known after its own entry is dropped.
 */
#include <gtest/gtest.h>

#include "store/check_log.h"
#include "store_fixture.h"

namespace store {
namespace {

// Each check ends two seconds after it starts, so lastSuccess is the success's end time: a success
// started at 200 gives 202.
CheckRecord Check(int64_t started, const char* outcome) {
  CheckRecord record;
  record.started = started;
  record.ended = started + 2;
  record.outcome = outcome;
  return record;
}

class CheckLogTest : public StoreTest {};

TEST_F(CheckLogTest, KeepsTheLastSuccessThroughFailuresAndIsCommittedAtOnce) {
  EXPECT_FALSE(LastCheckRecord(db()));
  EXPECT_EQ(FirstCheckStart(db()), 0);
  CheckRecord failed = Check(100, CheckRecord::kServerError);
  ASSERT_TRUE(RecordCheck(db(), failed));
  EXPECT_EQ(failed.lastSuccess, 0);  // none yet
  CheckRecord ok = Check(200, CheckRecord::kOk);
  ASSERT_TRUE(RecordCheck(db(), ok));
  EXPECT_EQ(ok.lastSuccess, 202);
  // Neither a cancelled check nor a store error counts as a success, so lastSuccess stays 202.
  for (const char* outcome : {CheckRecord::kCancelled, CheckRecord::kStoreError}) {
    CheckRecord later = Check(300, outcome);
    ASSERT_TRUE(RecordCheck(db(), later));
    EXPECT_EQ(later.lastSuccess, 202) << outcome;
  }
  // Reopen(false) closes without a commit, so the records can only survive if RecordCheck
  // committed them.
  Reopen(false);  // committed at once: nothing is lost when the process ends
  std::optional<CheckRecord> last = LastCheckRecord(db());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->outcome, "store error");
  EXPECT_EQ(last->lastSuccess, 202);
  EXPECT_EQ(FirstCheckStart(db()), 100);
}

TEST_F(CheckLogTest, KeepsOnlyTheNewestChecks) {
  for (int64_t i = 0; i < kCheckLogSize + 5; ++i) {
    // With kCheckLogSize + 5 checks started at 0, 1, 2 and so on, the five oldest are dropped and
    // the first start is 5; the only success, started at 3, ended at 5.
    CheckRecord record = Check(i, i == 3 ? CheckRecord::kOk : CheckRecord::kServerError);
    ASSERT_TRUE(RecordCheck(db(), record));
  }
  EXPECT_EQ(FirstCheckStart(db()), 5);
  EXPECT_EQ(LastCheckRecord(db())->lastSuccess, 5);  // carried on after its own entry went
}

TEST(CheckSummary, CountsAndOutcome) {
  CheckRecord record = Check(0, CheckRecord::kOk);
  record.channels = 1;
  record.received = 3;
  record.stored = 2;
  record.dropped = 1;
  record.expired = 1;
  EXPECT_EQ(CheckSummary(record),
            "channels asked 1, offers received 3, stored 2, dropped by a filter 1, expired 1; ok");
  record.outcome = CheckRecord::kServerError;
  record.errorCode = -4;
  record.errorText = "offline";
  // After the semicolon come the outcome, the error code in parentheses and the error text.
  EXPECT_EQ(CheckSummary(record).substr(CheckSummary(record).find(';')),
            "; server error (-4): offline");
}

}  // namespace
}  // namespace store

#pragma once
// The record of the client's checks, in a table of the client's own ("vumo_check_log"): when
// each check started and ended, how it ended, what it counted and when a check last succeeded.
// Kept for support ("is the client still checking, what went wrong?"); nothing else reads it.
// User-interface thread only, like the database.
#include <cstdint>
#include <optional>
#include <string>

#include "store/database.h"

namespace store {

struct CheckRecord {
  // How a check ended.
  static constexpr const char* kOk = "ok";
  static constexpr const char* kServerError = "server error";
  static constexpr const char* kCancelled = "cancelled";
  static constexpr const char* kStoreError = "store error";

  int64_t started = 0;  // seconds since 1970, UTC
  int64_t ended = 0;
  std::string outcome;
  int32_t errorCode = 0;  // the server error's code; 0 when none
  std::string errorText;
  std::string endpoint;
  int64_t channels = 0;  // channels asked
  int64_t received = 0;  // offers received
  int64_t stored = 0;    // offers stored (their filter kept them)
  int64_t dropped = 0;   // offers their filter dropped
  int64_t expired = 0;   // stored offers that had ended before they arrived
  int64_t lastSuccess = 0;  // the end of the latest check that succeeded, this one included; 0: none

  bool Succeeded() const { return outcome == kOk; }
};

// What a check counted and how it ended, as the log and vumoctl status show it:
// "channels asked 1, offers received 3, stored 2, dropped by a filter 1, expired 1; ok", or
// "...; server error (9): busy".
std::string CheckSummary(const CheckRecord& record);

// The number of checks the log keeps; older ones are removed as new ones are recorded.
inline constexpr int kCheckLogSize = 100;

// Appends `record` and commits it at once (nothing pending is part of it). Its lastSuccess is
// set from the log: its own end when it succeeded, else the latest recorded success.
WriteResult RecordCheck(Database& db, CheckRecord& record);
// Appends `record` as RecordCheck does, to be committed with what is pending.
WriteResult AppendCheckRecord(Database& db, CheckRecord& record);

// The latest recorded check; nothing when no check was recorded (or the log cannot be read).
std::optional<CheckRecord> LastCheckRecord(Database& db);

// The start of the oldest check the log keeps; 0 when it keeps none.
int64_t FirstCheckStart(Database& db);

}  // namespace store

/*
 * Gathers the client's state from the settings, the subscriptions, the message store, the check
 * log and the scheduler into one StatusReport, then renders it for `vumoctl status` as plain text
 * or as a single JSON object. RunStatus checks the arguments, opens the store through OpenStore,
 * calls ReadStatus once and prints one rendering. Its exit code follows Stale(). Both renderers
 * index kFrequencyNames by report.frequency, so that value must stay within 0..3. Stale() compares
 * against the `now` captured in the report, so the text, the JSON and the exit code all agree.
 */
#include "vumoctl/status_command.h"

#include <ostream>

#include "platform/date_time.h"
#include "platform/text.h"
#include "store/database.h"
#include "store/message_store.h"
#include "store/settings.h"
#include "store/subscriptions.h"
#include "vumoctl/eval_command.h"
#include "vumoctl/json_text.h"
#include "vumoctl/store_access.h"

namespace vumoctl {
namespace {

// Seconds in one day; the staleness limits and the day count in the warning are multiples of it.
constexpr int64_t kDay = 86400;
// Indexed by StatusReport::frequency, so the order must follow its encoding (0 daily, 1 weekly, 2
// monthly, 3 manual), as the limits in StaleAfter do.
const char* const kFrequencyNames[] = {"daily", "weekly", "monthly", "manual"};

// A zero time means the event never happened, so a missing last success prints as "never".
std::string LocalTime(int64_t time) {
  return time == 0 ? "never" : platform::FormatLocalTime(time, "%Y-%m-%d %H:%M:%S %Z");
}

// Integer division truncates: 172800 seconds gives "2 days", and 100000 seconds gives "1 days".
std::string Days(int64_t seconds) { return std::to_string(seconds / kDay) + " days"; }

// When no runner is found, frequency 3 (manual) explains why; any other frequency reports that
// nothing is registered.
std::string NextRunText(const schedule::NextRun& next, int frequency) {
  using Via = schedule::NextRun::Via;
  if (next.via == Via::kNone)
    return frequency == 3 ? "none (checks are manual)" : "none (no timer or launcher is registered)";
  // A run without a known time still prints its detail, for example "unknown (detail)".
  return (next.at ? LocalTime(*next.at) : std::string("unknown")) + " (" + next.detail + ")";
}

// Called only when Stale() holds. For weekly checks it reads "more than 14 days (weekly checks)".
std::string WarningText(const StatusReport& report) {
  return "warning: no check has succeeded for more than " + Days(report.StaleAfter()) + " (" +
         kFrequencyNames[report.frequency] + " checks)";
}

// Counts are written as bare numbers, and strings and times go through JsonString and JsonTime;
// the key "offers_received" comes from the field `received`.
std::string CheckJson(const store::CheckRecord& check) {
  return "{\"started\": " + JsonTime(check.started) + ", \"ended\": " + JsonTime(check.ended) +
         ", \"outcome\": " + JsonString(check.outcome) +
         ", \"error_code\": " + std::to_string(check.errorCode) +
         ", \"error_text\": " + JsonString(check.errorText) +
         ", \"endpoint\": " + JsonString(check.endpoint) +
         ", \"channels\": " + std::to_string(check.channels) +
         ", \"offers_received\": " + std::to_string(check.received) +
         ", \"stored\": " + std::to_string(check.stored) +
         ", \"dropped\": " + std::to_string(check.dropped) +
         ", \"expired\": " + std::to_string(check.expired) + "}";
}

std::string NextRunJson(const schedule::NextRun& next) {
  // Looked up by the underlying integer of Via, so the names must stay in the order of its values,
  // with kNone first.
  static const char* const kVia[] = {"none", "systemd timer", "vumoScheduler"};
  return "{\"by\": " + JsonString(kVia[static_cast<int>(next.via)]) +
         ", \"at\": " + JsonTime(next.at) + ", \"detail\": " + JsonString(next.detail) + "}";
}

StatusReport ReadStatus(store::Database& db) {
  StatusReport report;
  const store::Settings& settings = store::Settings::Instance();
  report.optedIn = settings.OptedIn();
  report.frequency = settings.CheckFrequency();
  store::Subscriptions subscriptions;
  store::LoadSubscriptions(db, subscriptions);
  // Groups topics under their manufacturer code; the std::map orders channels by code, and topics
  // keep the iteration order of byKey.
  for (const auto& [key, subscription] : subscriptions.byKey)
    report.subscriptions[subscription.mfgr].push_back(subscription.topic);
  // When the message tables cannot be ensured, both counts stay zero and the rest of the report is
  // still filled.
  if (store::EnsureMessageTables(db))
    for (const store::Message& message : store::LoadEveryMessage(db)) {
      if (message.deleted || !store::HasUrl(message)) continue;  // as the window's list
      ++report.total;
      if (message.unread) ++report.unread;
    }
  report.lastCheck = store::LastCheckRecord(db);
  report.firstRecorded = store::FirstCheckStart(db);
  report.nextRun = schedule::FindNextRun();
  // Captured last, so Stale() compares against one fixed moment rather than the live clock.
  report.now = platform::Now();
  return report;
}

}  // namespace

int64_t StatusReport::StaleAfter() const {
  // One limit per frequency: daily 2 days, weekly 14, monthly 62 and manual 14. A weekly client
  // whose last success was 15 days ago is stale.
  static const int64_t kLimits[] = {2 * kDay, 14 * kDay, 62 * kDay, 14 * kDay};
  return kLimits[frequency];
}

bool StatusReport::Stale() const {
  // A client that has not opted in, or has no logged check, is never stale.
  if (!optedIn || !lastCheck) return false;
  // With no success at all, the age counts from the oldest logged check. For a daily client whose
  // first check was 3 days ago, 259200 > 172800, so it is stale; when both times are 0 it is not.
  int64_t since = lastCheck->lastSuccess != 0 ? lastCheck->lastSuccess : firstRecorded;
  return since != 0 && now - since > StaleAfter();
}

std::string StatusText(const StatusReport& report) {
  std::string text = std::string("opted in: ") + (report.optedIn ? "yes" : "no") + "\n";
  // With no channels this prints "subscriptions: none" on the same line.
  text += "subscriptions:" + std::string(report.subscriptions.empty() ? " none\n" : "\n");
  for (const auto& [channel, topics] : report.subscriptions) {
    text += "  " + channel + ":";
    for (const std::string& topic : topics) text += " " + topic;
    text += "\n";
  }
  text += "messages: " + std::to_string(report.unread) + " unread of " +
          std::to_string(report.total) + "\n";
  text += "check frequency: " + std::string(kFrequencyNames[report.frequency]) + "\n";
  if (report.lastCheck) {
    text += "last check: " + LocalTime(report.lastCheck->started) + ": " +
            store::CheckSummary(*report.lastCheck) + "\n";
    text += "last successful check: " + LocalTime(report.lastCheck->lastSuccess) + "\n";
  } else {
    text += "last check: never\nlast successful check: never\n";
  }
  text += "next scheduled run: " + NextRunText(report.nextRun, report.frequency) + "\n";
  if (report.Stale()) text += WarningText(report) + "\n";
  return text;
}

std::string StatusJson(const StatusReport& report) {
  std::string subscriptions;
  for (const auto& [channel, topics] : report.subscriptions) {
    std::string list;
    // Each JsonString result is at least a pair of quotes, so `list` is non-empty after the first
    // topic and a separator precedes every later one.
    for (const std::string& topic : topics) list += (list.empty() ? "" : ", ") + JsonString(topic);
    subscriptions += (subscriptions.empty() ? "" : ", ") + JsonString(channel) + ": [" + list + "]";
  }
  const std::optional<store::CheckRecord>& last = report.lastCheck;
  return "{\"opted_in\": " + std::string(report.optedIn ? "true" : "false") +
         ", \"subscriptions\": {" + subscriptions + "}" +
         ", \"messages\": {\"unread\": " + std::to_string(report.unread) +
         ", \"total\": " + std::to_string(report.total) + "}" +
         ", \"check_frequency\": " + JsonString(kFrequencyNames[report.frequency]) +
         ", \"last_check\": " + (last ? CheckJson(*last) : "null") +
         ", \"last_successful_check\": " + JsonTime(last ? last->lastSuccess : 0) +
         ", \"next_run\": " + NextRunJson(report.nextRun) +
         ", \"stale\": " + (report.Stale() ? "true" : "false") +
         ", \"warning\": " + (report.Stale() ? JsonString(WarningText(report)) : "null") + "}\n";
}

int RunStatus(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Only exactly one argument equal to "--json" selects JSON; any other non-empty list, including
  // "--json" given twice, is a usage error.
  bool json = args.size() == 1 && args[0] == "--json";
  if (!args.empty() && !json) {
    err << "usage: vumoctl status [--json]\n";
    return kExitUsage;
  }
  store::Database* db = OpenStore(err);
  if (!db) return kExitStoreUnavailable;
  StatusReport report = ReadStatus(*db);
  out << (json ? StatusJson(report) : StatusText(report));
  // A stale client exits with kExitStale (5) even though the full report has been printed.
  return report.Stale() ? kExitStale : kExitOk;
}

}  // namespace vumoctl

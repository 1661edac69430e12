/*
 * Wraps a server check so that, however it ends, the store gets one check record and the program's
 * log gets one line. The first Advance marks the document as recording. When the wrapped check
 * ends or throws, the record is built from the document's last check and from the failure. A
 * failure caught in Send is rethrown by the next Advance, so the recording always happens on the
 * document's thread. A success may be appended earlier through AppendSuccess, inside the check's
 * transaction.
 */
#include "engine/recorded_check.h"

#include <utility>

#include "engine/murmex_doc.h"
#include "platform/date_time.h"
#include "platform/trace.h"
#include "server/cancellation.h"

namespace engine {
namespace {

// The counts of the channels the check asked.
void Count(const std::vector<ChannelCheck>& channels, store::CheckRecord& record) {
  // Sums across all channels: two channels that received 3 and 5 offers give received 8. The
  // dropped total counts the entries of each channel's dropped list.
  record.channels = static_cast<int64_t>(channels.size());
  record.received = record.stored = record.dropped = record.expired = 0;
  for (const ChannelCheck& channel : channels) {
    record.received += static_cast<int64_t>(channel.offersReceived);
    record.stored += static_cast<int64_t>(channel.offersStored);
    record.dropped += static_cast<int64_t>(channel.dropped.size());
    record.expired += static_cast<int64_t>(channel.offersExpired);
  }
}

// The outcome, error code and text of how the check ended.
void Describe(std::exception_ptr failure, store::CheckRecord& record) {
  // Resets first, because a record can be completed twice (by AppendSuccess, then by Record after
  // a failure), and only the last failure passed may show.
  record.outcome = store::CheckRecord::kOk;
  record.errorCode = 0;
  record.errorText.clear();
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const server::CancelledError& e) {
    record.outcome = store::CheckRecord::kCancelled;
    record.errorCode = e.Code();
  } catch (const StoreWriteError& e) {
    record.outcome = store::CheckRecord::kStoreError;
    record.errorCode = e.Code();
    record.errorText = e.what();
  } catch (const server::ProxyError& e) {
    record.outcome = store::CheckRecord::kServerError;
    record.errorCode = e.Code();
    record.errorText = e.what();
  } catch (const std::exception& e) {
    record.outcome = store::CheckRecord::kStoreError;
    record.errorText = e.what();
  }
}

}  // namespace

// The duration is ended minus started: a record started at 100 and ended at 130 prints "(30 s)".
std::string CheckLogLine(const store::CheckRecord& record) {
  return "check at " + platform::UtcTimeText(record.started) + " (" +
         std::to_string(record.ended - record.started) + " s) with " + record.endpoint + ": " +
         store::CheckSummary(record);
}

RecordedCheck::RecordedCheck(CMurmexDoc& doc, std::unique_ptr<ServerOperation> check)
    : doc_(doc), check_(std::move(check)) {}

RecordedCheck::~RecordedCheck() {
  // Clears the document's pointer only if it still names this wrapper, so the document never keeps
  // pointing at a destroyed check.
  if (doc_.recording_ == this) doc_.recording_ = nullptr;
}

bool RecordedCheck::Advance() {
  if (!started_) {
    started_ = true;
    record_.started = doc_.environment_.now();
    doc_.lastCheck_.clear();  // a check that fails before its first channel counts nothing
    doc_.recording_ = this;
  }
  try {
    // A failure kept by Send surfaces inside this try, so it is settled, recorded and rethrown
    // exactly like a failure of the wrapped check's own Advance.
    if (std::exception_ptr failure = std::exchange(sendFailure_, nullptr))
      std::rethrow_exception(failure);
    if (check_->Advance()) return true;
  } catch (...) {
    check_->Settle();
    Record(std::current_exception());
    throw;
  }
  Record(nullptr);
  return false;
}

void RecordedCheck::Send() {
  try {
    check_->Send();
  } catch (...) {
    sendFailure_ = std::current_exception();
  }
}

void RecordedCheck::Complete(std::exception_ptr failure) {
  record_.ended = doc_.environment_.now();
  record_.endpoint = doc_.environment_.serverUrl ? doc_.environment_.serverUrl() : std::string();
  Count(doc_.LastCheck(), record_);
  Describe(failure, record_);
}

store::WriteResult RecordedCheck::AppendSuccess() {
  Complete(nullptr);
  store::WriteResult written = store::AppendCheckRecord(doc_.Db(), record_);
  // Remembered so that Record, after a success, only logs and does not store the same record a
  // second time.
  appended_ = written.Ok();
  return written;
}

void RecordedCheck::Record(std::exception_ptr failure) {
  if (doc_.recording_ == this) doc_.recording_ = nullptr;
  // A check that failed after its record was appended was rolled back, record and all.
  bool appended = std::exchange(appended_, false) && !failure;
  if (!appended) Complete(failure);
  // Recording commits what a check that ended early kept of its channels, as the next save would.
  store::WriteResult written = appended ? store::WriteResult() : store::RecordCheck(doc_.Db(), record_);
  platform::Log(record_.Succeeded() ? platform::LogLevel::kNotice : platform::LogLevel::kWarning,
                CheckLogLine(record_));
  if (!written) platform::Trace("the check could not be recorded: " + written.Error());
}

}  // namespace engine

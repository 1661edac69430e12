/*
 * Drives one update run on the worker thread and keeps the state the dialog reads. Run chains
 * CheckInternet, Connect and Download, and each of them ends the chain through Fail. Verify runs
 * only once Download has committed the envelope. Conclude sends the closing notification and then
 * blocks until the dialog sets done or stop, or detaches. Status and progress live under lock_,
 * while the events and notification tickets live under eventLock_, with eventChanged_ waking every
 * waiter. Each notification goes through post_, so the handler runs on the user-interface thread
 * while Send waits.
 */
#include "update/update_worker.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_text.h"
#include "platform/res_string.h"
#include "platform/temp_file.h"
#include "platform/text_format.h"
#include "server/error_texts.h"
#include "update/http_download.h"
#include "update/signature.h"

namespace update {
namespace {

using platform::ResString;
using platform::Text;

// The ending of the temporary download, and what replaces it: the envelope as received, then
// the program taken out of it once verified.
constexpr const char* kTemporaryEnding = ".tmp";
constexpr const char* kEnvelopeEnding = ".p7m";
constexpr const char* kProgramEnding = ".run";

std::string ErrorText(int code) { return server::SystemErrorText(code); }

}  // namespace

UpdateWorker::UpdateWorker(std::map<std::string, std::string> parameters,
                           UpdateRunSettings settings, PostToUserInterface post,
                           NotificationHandler handler)
    : parameters_(std::move(parameters)),
      settings_(std::move(settings)),
      post_(std::move(post)),
      handler_(std::move(handler)) {}

UpdateWorker::~UpdateWorker() = default;

// ---- shared state

std::string UpdateWorker::Status() const {
  std::lock_guard guard(lock_);
  return status_;
}

int UpdateWorker::Progress() const {
  std::lock_guard guard(lock_);
  return progress_;
}

void UpdateWorker::SetStatus(const std::string& text, int add) {
  std::lock_guard guard(lock_);
  status_ = text;
  progress_ += add;
}

void UpdateWorker::SetProgress(int percent) {
  std::lock_guard guard(lock_);
  progress_ = percent;
}

std::string UpdateWorker::DownloadedFile() const {
  std::lock_guard guard(lock_);
  return downloadedFile_;
}

bool UpdateWorker::Verified() const {
  std::lock_guard guard(lock_);
  return verified_;
}

// One helper serves all three events: the member pointer picks the flag, and notify_all wakes both
// Send's wait and Conclude's wait, each of which re-checks its own condition.
void UpdateWorker::Raise(bool UpdateWorker::*event) {
  std::lock_guard guard(eventLock_);
  this->*event = true;
  eventChanged_.notify_all();
}

void UpdateWorker::SetStop() { Raise(&UpdateWorker::stop_); }
void UpdateWorker::SetDone() { Raise(&UpdateWorker::done_); }
void UpdateWorker::Detach() { Raise(&UpdateWorker::detached_); }

bool UpdateWorker::Stopped() const {
  std::lock_guard guard(eventLock_);
  return stop_;
}

// ---- notifications

void UpdateWorker::Send(Notification notification) {
  // Tickets count up from 1, one per notification; once detached, nothing is posted and the call
  // returns at once.
  std::unique_lock guard(eventLock_);
  if (detached_) return;
  uint64_t ticket = ++sent_;
  // The lock is not held while posting, so Deliver can take eventLock_ however soon post_ runs the
  // task.
  guard.unlock();
  // shared_from_this keeps the worker alive until the posted task has run, so the worker must be
  // owned by a std::shared_ptr when Send is called.
  post_([self = shared_from_this(), notification, ticket] { self->Deliver(notification, ticket); });
  guard.lock();
  // Returns once Deliver has recorded this ticket or a later one, or as soon as Detach is raised.
  eventChanged_.wait(guard, [&] { return detached_ || handled_ >= ticket; });
}

void UpdateWorker::Deliver(Notification notification, uint64_t ticket) {
  {
    std::lock_guard guard(eventLock_);
    // The lock is released before the handler runs because the handler may call Detach, which
    // takes eventLock_ through Raise.
    if (detached_) return;
  }
  handler_(notification);  // may detach the run
  std::lock_guard guard(eventLock_);
  // max keeps handled_ from moving back if tasks finish out of order; an earlier ticket counts as
  // handled once a later one is.
  handled_ = std::max(handled_, ticket);
  eventChanged_.notify_all();
}

void UpdateWorker::Report(const std::string& text, int add) {
  SetStatus(text, add);
  Send(Notification::StatusChanged);
}

void UpdateWorker::Finish() { Send(Notification::UpdateFinished); }

void UpdateWorker::Fail(const std::string& text) {
  Report(text, 0);
  Finish();
}

// ---- the run

void UpdateWorker::Run() {
  // Each step's result and a fresh stop check gate the next step; a false return means the step
  // has already reported its failure.
  if (CheckInternet() && !Stopped() && Connect() && !Stopped()) Download();
  // envelopePath_ is set only at the end of a download that reached the envelope, so a failed or
  // stopped download skips verification.
  if (!Stopped() && !envelopePath_.empty()) Verify();
  Conclude();
}

bool UpdateWorker::CheckInternet() {
  Report(ResString<Text::kUpdateCheckingLibraries>(), 0);
  // Progress sums to 100 over a full run: 2 + 3 here, 5 + 5 in Connect, up to 80 over the download
  // and 5 after verification, so a completed download shows 95 before verifying.
  Report(ResString<Text::kUpdateCheckingLibraries>(), 2);
  // A run without a connection check counts as having no connection.
  if (!settings_.connectionAvailable || !settings_.connectionAvailable()) {
    Fail(ResString<Text::kUpdateNoConnection>());
    return false;
  }
  Report(ResString<Text::kUpdateCheckingLibraries>(), 3);
  return true;
}

bool UpdateWorker::Connect() {
  Report(ResString<Text::kUpdateConnecting>(), 0);
  request_ = std::make_unique<HttpDownload>(settings_.url, settings_.userAgent,
                                            [this] { return Stopped(); });
  if (!request_->Opened()) {
    Fail(ResString<Text::kUpdateNoConnection>());
    return false;
  }
  // The connection itself is made when the request is sent.
  Report(ResString<Text::kUpdateConnecting>(), 5);
  Report(ResString<Text::kUpdateConnecting>(), 5);
  return true;
}

void UpdateWorker::Download() {
  Report(ResString<Text::kUpdateChecking>(), 0);
  if (!request_->Send()) {
    // A send that fails because the run was stopped reports nothing.
    if (!Stopped()) Fail(ResString<Text::kUpdateCannotConnect>(ErrorText(request_->ErrorCode())));
    return;
  }
  std::optional<long> status = request_->Status();
  if (!status) return Fail(ResString<Text::kUpdateCannotDownload>(ErrorText(request_->ErrorCode())));
  if (*status != 200)
    return Fail(ResString<Text::kUpdateCannotDownload>(ResString<Text::kUpdateBadHttpCode>(static_cast<int>(*status))));
  std::optional<uint64_t> length = request_->ContentLength();
  if (!length) return Fail(ResString<Text::kUpdateCannotDownload>(ResString<Text::kUpdateInvalidResponse>()));
  if (*length < kMinimumSize || *length > kMaximumSize)
    return Fail(ResString<Text::kUpdateCannotDownload>(ResString<Text::kUpdateInvalidSize>()));

  // Measures the folder with a name of the template's length and refuses with ENAMETOOLONG when it
  // passes kMaxPathCharacters.
  if ((settings_.tempFolder + "/UPDXXXXXX" + kTemporaryEnding).size() > kMaxPathCharacters)
    return Fail(ResString<Text::kUpdateDownloadError>(ErrorText(ENAMETOOLONG)));
  // Mode 0600: never runnable. A download that does not get to the envelope stays where it is.
  platform::TempFile download(settings_.tempFolder, "UPD", kTemporaryEnding);
  if (!download.Valid()) return Fail(ResString<Text::kUpdateDownloadError>(ErrorText(download.Error())));

  char block[kBlockBytes];
  uint64_t written = 0;
  int shown = 0;
  while (written < *length) {
    if (Stopped()) {
      download.Keep();
      return;
    }
    // Each read asks for at most the bytes still due, so no more than the announced length is ever
    // written.
    long got = request_->Read(block, static_cast<size_t>(std::min<uint64_t>(kBlockBytes, *length - written)));
    if (got < 0) {
      download.Keep();
      if (!Stopped()) Fail(ResString<Text::kUpdateDownloadError>(ErrorText(request_->ErrorCode())));
      return;
    }
    // A read of 0 ends the loop early; what has arrived is still committed and left to the
    // signature check.
    if (got == 0) break;
    if (!platform::WriteAll(download.Fd(), std::string_view(block, static_cast<size_t>(got)))) {
      // errno is taken before Keep, which could change it.
      int error = errno;
      download.Keep();
      return Fail(ResString<Text::kUpdateDownloadError>(ErrorText(error)));
    }
    written += static_cast<uint64_t>(got);
    // Only the growth since the last report is added, so the download's share ends at 80; with a
    // length of 1000000, 13 blocks (53248 bytes) show 4 percent.
    int percent = static_cast<int>(written * 80 / *length);
    Report(ResString<Text::kUpdateProgress>(written / 1024.0, *length / 1024.0), percent - shown);
    shown = percent;
  }
  request_.reset();  // the connection is not needed any more
  const std::string& path = download.Path();
  // Dropping the last 4 characters removes ".tmp", so "UPDab12cd.tmp" becomes "UPDab12cd.p7m".
  std::string envelope = path.substr(0, path.size() - 4) + kEnvelopeEnding;
  // A nonzero result is an error code, and the temporary file is then kept.
  if (int error = download.CommitTo(envelope); error != 0) {
    download.Keep();
    return Fail(ResString<Text::kUpdateDownloadError>(ErrorText(error)));
  }
  envelopePath_ = envelope;
}

void UpdateWorker::Verify() {
  Report(ResString<Text::kUpdateVerifying>(), 0);
  // errno is cleared so that a failed read which sets none reports EIO.
  errno = 0;
  // Reading one byte past the maximum lets the next line catch an envelope larger than the limit.
  std::optional<std::string> envelope = platform::ReadFilePrefix(envelopePath_, kMaximumSize + 1);
  if (!envelope) return Fail(ResString<Text::kUpdateDownloadError>(ErrorText(errno ? errno : EIO)));
  if (envelope->size() > kMaximumSize) return Fail(ResString<Text::kUpdateDownloadError>(ErrorText(EFBIG)));
  SignatureCheck check = VerifyUpdateEnvelope(*envelope, settings_.extraAnchorFile);
  // A stop during verification drops the result without any notification.
  if (Stopped()) return;
  switch (check.result) {
    case SignatureCheck::Result::NotSigned:
      return Fail(ResString<Text::kUpdateNotSigned>());
    case SignatureCheck::Result::Invalid:
      return Fail(ResString<Text::kUpdateBadSignature>());
    case SignatureCheck::Result::Unknown:
      return Fail(ResString<Text::kUpdateSignatureError>(static_cast<unsigned>(check.code)));
    case SignatureCheck::Result::Verified:
      break;
  }
  std::string program = envelopePath_.substr(0, envelopePath_.size() - 4) + kProgramEnding;
  // Unlike the 0600 download, the program is written runnable (0700), and only from verified
  // content.
  if (int failure = platform::WriteNewFile(program, check.content, 0700); failure != 0)
    return Fail(ResString<Text::kUpdateDownloadError>(ErrorText(failure)));
  {
    std::lock_guard guard(lock_);
    // The file name is published before verified_, so whoever sees Verified() true also finds
    // DownloadedFile() set.
    downloadedFile_ = program;
  }
  Report(ResString<Text::kUpdateVerifying>(), 5);
  std::lock_guard guard(lock_);
  verified_ = true;
}

void UpdateWorker::Conclude() {
  if (Verified()) {
    // A verified run announces the ready program instead of finishing; the wait below then lasts
    // until SetDone, SetStop or Detach.
    Send(Notification::UpdateReady);
  } else if (!Stopped()) {
    // Every other run that was not stopped, including one where a step failed, ends at 100 with
    // the no-updates status and a further finish notification.
    SetProgress(100);
    SetStatus(ResString<Text::kNoUpdates>(), 0);
    Send(Notification::StatusChanged);
    Finish();
  }
  std::unique_lock guard(eventLock_);
  // Run does not return before one of these events, so the thread lives until the dialog answers.
  eventChanged_.wait(guard, [&] { return done_ || stop_ || detached_; });
}

}  // namespace update

#include "update/update_worker.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_text.h"
#include "platform/res_string.h"
#include "platform/text_format.h"
#include "server/error_texts.h"
#include "update/http_download.h"
#include "update/signature.h"

namespace update {
namespace {

using platform::ResString;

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
  std::unique_lock guard(eventLock_);
  if (detached_) return;
  uint64_t ticket = ++sent_;
  guard.unlock();
  post_([self = shared_from_this(), notification, ticket] { self->Deliver(notification, ticket); });
  guard.lock();
  eventChanged_.wait(guard, [&] { return detached_ || handled_ >= ticket; });
}

void UpdateWorker::Deliver(Notification notification, uint64_t ticket) {
  {
    std::lock_guard guard(eventLock_);
    if (detached_) return;
  }
  handler_(notification);  // may detach the run
  std::lock_guard guard(eventLock_);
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
  if (CheckInternet() && !Stopped() && Connect() && !Stopped()) Download();
  if (!Stopped() && !envelopePath_.empty()) Verify();
  Conclude();
}

bool UpdateWorker::CheckInternet() {
  Report(ResString(162), 0);
  Report(ResString(162), 2);
  if (!settings_.connectionAvailable || !settings_.connectionAvailable()) {
    Fail(ResString(163));
    return false;
  }
  Report(ResString(162), 3);
  return true;
}

bool UpdateWorker::Connect() {
  Report(ResString(164), 0);
  request_ = std::make_unique<HttpDownload>(settings_.url, settings_.userAgent,
                                            [this] { return Stopped(); });
  if (!request_->Opened()) {
    Fail(ResString(163));
    return false;
  }
  // The connection itself is made when the request is sent.
  Report(ResString(164), 5);
  Report(ResString(164), 5);
  return true;
}

void UpdateWorker::Download() {
  Report(ResString(165), 0);
  if (!request_->Send()) {
    if (!Stopped()) Fail(ResString(169, ErrorText(request_->ErrorCode())));
    return;
  }
  std::optional<long> status = request_->Status();
  if (!status) return Fail(ResString(170, ErrorText(request_->ErrorCode())));
  if (*status != 200)
    return Fail(ResString(170, ResString(171, static_cast<int>(*status))));
  std::optional<uint64_t> length = request_->ContentLength();
  if (!length) return Fail(ResString(170, ResString(176)));
  if (*length < kMinimumSize || *length > kMaximumSize)
    return Fail(ResString(170, ResString(177)));

  if ((settings_.tempFolder + "/UPDXXXXXX" + kTemporaryEnding).size() > kMaxPathCharacters)
    return Fail(ResString(172, ErrorText(ENAMETOOLONG)));
  std::string path;
  int fd = platform::CreateTemporaryFile(settings_.tempFolder, "UPD", kTemporaryEnding, path);
  if (fd < 0) return Fail(ResString(172, ErrorText(errno)));  // mode 0600: never runnable

  char block[kBlockBytes];
  uint64_t written = 0;
  int shown = 0;
  while (written < *length) {
    if (Stopped()) {
      close(fd);
      return;
    }
    long got = request_->Read(block, static_cast<size_t>(std::min<uint64_t>(kBlockBytes, *length - written)));
    if (got < 0) {
      close(fd);
      if (!Stopped()) Fail(ResString(172, ErrorText(request_->ErrorCode())));
      return;
    }
    if (got == 0) break;
    if (!platform::WriteAll(fd, std::string_view(block, static_cast<size_t>(got)))) {
      int error = errno;
      close(fd);
      return Fail(ResString(172, ErrorText(error)));
    }
    written += static_cast<uint64_t>(got);
    int percent = static_cast<int>(written * 80 / *length);
    Report(ResString(173, written / 1024.0, *length / 1024.0), percent - shown);
    shown = percent;
  }
  request_.reset();  // the connection is not needed any more
  if (close(fd) != 0) return Fail(ResString(172, ErrorText(errno)));
  std::string envelope = path.substr(0, path.size() - 4) + kEnvelopeEnding;
  if (rename(path.c_str(), envelope.c_str()) != 0)
    return Fail(ResString(172, ErrorText(errno)));
  envelopePath_ = envelope;
}

void UpdateWorker::Verify() {
  Report(ResString(167), 0);
  errno = 0;
  std::optional<std::string> envelope = platform::ReadFilePrefix(envelopePath_, kMaximumSize + 1);
  if (!envelope) return Fail(ResString(172, ErrorText(errno ? errno : EIO)));
  if (envelope->size() > kMaximumSize) return Fail(ResString(172, ErrorText(EFBIG)));
  SignatureCheck check = VerifyUpdateEnvelope(*envelope, settings_.extraAnchorFile);
  if (Stopped()) return;
  switch (check.result) {
    case SignatureCheck::Result::NotSigned:
      return Fail(ResString(178));
    case SignatureCheck::Result::Invalid:
      return Fail(ResString(179));
    case SignatureCheck::Result::Unknown:
      return Fail(ResString(180, static_cast<unsigned>(check.code)));
    case SignatureCheck::Result::Verified:
      break;
  }
  std::string program = envelopePath_.substr(0, envelopePath_.size() - 4) + kProgramEnding;
  if (int failure = platform::WriteNewFile(program, check.content, 0700); failure != 0)
    return Fail(ResString(172, ErrorText(failure)));
  {
    std::lock_guard guard(lock_);
    downloadedFile_ = program;
  }
  Report(ResString(167), 5);
  std::lock_guard guard(lock_);
  verified_ = true;
}

void UpdateWorker::Conclude() {
  if (Verified()) {
    Send(Notification::UpdateReady);
  } else if (!Stopped()) {
    SetProgress(100);
    SetStatus(ResString(197), 0);
    Send(Notification::StatusChanged);
    Finish();
  }
  std::unique_lock guard(eventLock_);
  eventChanged_.wait(guard, [&] { return done_ || stop_ || detached_; });
}

}  // namespace update

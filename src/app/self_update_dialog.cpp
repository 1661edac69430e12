#include "app/self_update_dialog.h"

#include "engine/murmex_doc.h"
#include "platform/file_text.h"
#include "platform/res_string.h"
#include "server/error_texts.h"

namespace app {

using platform::ResString;
using platform::Text;

SelfUpdateDialog::SelfUpdateDialog(std::string source, std::unique_ptr<UpdateDialogWindow> window,
                                   SelfUpdateEnvironment environment)
    : source_(std::move(source)), window_(std::move(window)), environment_(std::move(environment)) {}

SelfUpdateDialog::~SelfUpdateDialog() {
  DetachWorker();
  JoinEndedRuns(true);
}

void SelfUpdateDialog::OnInitDialog() {
  // Replacing a program folder this user cannot write needs an administrator.
  if (!environment_.programFolder.empty() && !platform::CanWrite(environment_.programFolder))
    window_->MarkInstallElevated();
  StartRun();
}

void SelfUpdateDialog::RestartUpdate() {
  if (!closed_) return;
  closed_ = false;
  DetachWorker();
  downloadedFile_.clear();
  window_->SetStatusText("");
  window_->SetProgress(0);
  window_->SetProgressError(false);
  window_->SetCancelText(ResString<Text::kCancelButton>());
  // The previous run's download is gone from the dialog, so it can no longer be installed.
  window_->EnableInstall(false);
  StartRun();
}

void SelfUpdateDialog::OnOK() {
  if (!environment_.whenIdle) return Install();
  environment_.whenIdle([this] { Install(); });
}

void SelfUpdateDialog::Install() {
  engine::CMurmexDoc* document = environment_.document ? environment_.document() : nullptr;
  if (!document || downloadedFile_.empty()) return;  // nothing verified to install
  document->SaveCurrentMessageId();
  std::string folder = downloadedFile_.substr(0, downloadedFile_.find_last_of('/') + 1);
  int error = environment_.startProgram(
      {downloadedFile_, kUpgradeSwitch}, folder,
      {std::string(kProgramFolderVariable) + "=" + environment_.programFolder});
  if (error == 0) {
    window_->EnableInstall(false);  // one installer, however often the button is pressed
    environment_.closeMainWindow();
    return;
  }
  window_->ShowErrorBox(ResString<Text::kUpdaterStartFailed>(server::SystemErrorText(error)), ResString<Text::kUpdateErrorTitle>());
  window_->HideDialog();
}

void SelfUpdateDialog::OnCancel() {
  closed_ = true;
  if (worker_) {
    // Stopped first, so the worker's own status cannot come between.
    worker_->SetStop();
    worker_->SetStatus(ResString<Text::kUpdateCancelled>(), 0);
    window_->SetStatusText(ResString<Text::kUpdateCancelled>());
    window_->SetProgress(worker_->Progress());
    DetachWorker();
  }
  window_->HideDialog();
}

void SelfUpdateDialog::StatusChanged() {
  if (!worker_) return;
  // Both read before the window is touched: a window may hand control back to this dialog.
  std::string status = worker_->Status();
  int progress = worker_->Progress();
  window_->SetStatusText(status);
  window_->SetProgress(progress);
}

void SelfUpdateDialog::UpdateReady() {
  if (!worker_) return;
  downloadedFile_ = worker_->DownloadedFile();
  window_->EnableInstall(true);
  worker_->SetStatus(ResString<Text::kUpdateDownloaded>(), 0);
  StatusChanged();
  worker_->SetDone();
  DetachWorker();
}

void SelfUpdateDialog::UpdateFinished() {
  if (worker_) {
    StatusChanged();
    DetachWorker();
  }
  window_->SetCancelText(ResString<Text::kCloseButton>());
  window_->SetProgressError(true);
}

void SelfUpdateDialog::StartRun() {
  DetachWorker();
  JoinEndedRuns(false);
  worker_ = std::make_shared<update::UpdateWorker>(
      std::map<std::string, std::string>{{"srce", source_}}, environment_.runSettings(source_),
      environment_.post, [this](update::Notification notification) {
        switch (notification) {
          case update::Notification::StatusChanged: return StatusChanged();
          case update::Notification::UpdateReady: return UpdateReady();
          case update::Notification::UpdateFinished: return UpdateFinished();
        }
      });
  auto ended = std::make_shared<std::atomic<bool>>(false);
  runs_.emplace_back(ended, std::thread([worker = worker_, ended] {
                       worker->Run();
                       ended->store(true);
                     }));
}

// A run let go of is stopped (a ready one has handed its download over already) and never
// reaches this dialog again, so a late notification of an old run cannot change a newer one.
void SelfUpdateDialog::DetachWorker() {
  if (!worker_) return;
  worker_->SetStop();
  worker_->Detach();
  worker_.reset();
}

void SelfUpdateDialog::JoinEndedRuns(bool all) {
  for (auto it = runs_.begin(); it != runs_.end();) {
    if (all || it->first->load()) {
      it->second.join();
      it = runs_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace app

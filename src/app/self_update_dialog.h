#pragma once
// The self-update dialog's rules: one dialog per message window, fixed to the source it was
// made for; each run of the update worker is attached to it until the run is ready, finished
// or cancelled, and a new run starts only after the user closed or cancelled the previous one.
// No toolkit here: the wx dialog implements UpdateDialogWindow and forwards its buttons; every
// call is made on the user-interface thread.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "update/update_worker.h"

namespace engine {
class CMurmexDoc;
}

namespace app {

class UpdateDialogWindow {
 public:
  virtual ~UpdateDialogWindow() = default;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetProgress(int percent) = 0;
  virtual void SetProgressError(bool error) = 0;  // the bar's error (red) state
  virtual void SetCancelText(const std::string& text) = 0;
  // "Install Update": shown and disabled at first; enabling it also gives it the focus.
  virtual void EnableInstall(bool enable) = 0;
  // Marks "Install Update" as needing administrator rights.
  virtual void MarkInstallElevated() = 0;
  virtual void ShowDialog() = 0;
  virtual void HideDialog() = 0;
  virtual void ShowErrorBox(const std::string& text, const std::string& caption) = 0;
};

struct SelfUpdateEnvironment {
  // The settings of a run for the dialog's source (request address, folders, trust anchor).
  std::function<update::UpdateRunSettings(const std::string& source)> runSettings;
  update::PostToUserInterface post;
  std::function<engine::CMurmexDoc*()> document;
  // Runs a task that touches the document once no server operation owns it; unset: at once.
  std::function<void(std::function<void()>)> whenIdle;
  std::function<void()> closeMainWindow;
  // Starts a program in a folder with added variables: 0, or the errno of the failure.
  std::function<int(const std::vector<std::string>& argv, const std::string& folder,
                    const std::vector<std::string>& environment)>
      startProgram;
  // The folder of the running client, which the installer replaces.
  std::string programFolder;
};

class SelfUpdateDialog {
 public:
  // The variable that names the client's program folder to the installer.
  static constexpr const char* kProgramFolderVariable = "VUMO_PROGRAM_FOLDER";
  static constexpr const char* kUpgradeSwitch = "/upgrade";

  SelfUpdateDialog(std::string source, std::unique_ptr<UpdateDialogWindow> window,
                   SelfUpdateEnvironment environment);
  // Stops and lets go of the attached run and waits for every run's thread.
  ~SelfUpdateDialog();
  SelfUpdateDialog(const SelfUpdateDialog&) = delete;
  SelfUpdateDialog& operator=(const SelfUpdateDialog&) = delete;

  void OnInitDialog();
  void RestartUpdate();
  void OnOK();      // "Install Update", once no server operation runs
  void OnCancel();  // "Cancel" / "Close", and the close box

  // The worker's notifications.
  void StatusChanged();
  void UpdateReady();
  void UpdateFinished();

  const std::string& Source() const { return source_; }
  const std::string& DownloadedFile() const { return downloadedFile_; }
  bool Closed() const { return closed_; }
  bool HasWorker() const { return worker_ != nullptr; }
  UpdateDialogWindow& Window() { return *window_; }

 private:
  // Starts the verified installer and closes the client.
  void Install();
  void StartRun();
  void DetachWorker();
  void JoinEndedRuns(bool all);

  const std::string source_;
  std::unique_ptr<UpdateDialogWindow> window_;
  SelfUpdateEnvironment environment_;
  std::shared_ptr<update::UpdateWorker> worker_;
  std::string downloadedFile_;
  bool closed_ = false;
  // Every run's thread, with the flag it raises when it has ended.
  std::vector<std::pair<std::shared_ptr<std::atomic<bool>>, std::thread>> runs_;
};

}  // namespace app

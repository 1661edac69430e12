#pragma once
// One run of the self-update on its own thread: check for a connection, connect, download the
// offered update into the temporary folder, verify its signature, and hand the program over.
// The user-interface thread (the update dialog) and the worker share this object: status text
// and progress under its lock, `stop` and `done` as events. The worker never touches a window:
// each notification is posted to the user-interface thread and the worker waits until it has
// been handled there (or the dialog has let go of the run).
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace update {

class HttpDownload;

// The window messages the dialog handles (WM_USER + 9, + 10, + 11).
enum class Notification { StatusChanged = 1033, UpdateReady = 1034, UpdateFinished = 1035 };

// What a run needs from outside, fixed when it starts.
struct UpdateRunSettings {
  std::string url;                  // the update request
  std::string userAgent;
  std::string tempFolder;           // where the download is written
  std::string extraAnchorFile;      // further trusted signers' anchors (PEM), "" for none
  std::function<bool()> connectionAvailable;  // the platform's connection attempt
};

// Runs a task later on the user-interface thread; safe to call from any thread.
using PostToUserInterface = std::function<void(std::function<void()>)>;
// Handles a notification on the user-interface thread.
using NotificationHandler = std::function<void(Notification)>;

class UpdateWorker : public std::enable_shared_from_this<UpdateWorker> {
 public:
  static constexpr size_t kBlockBytes = 4096;
  static constexpr uint64_t kMinimumSize = 512000;
  static constexpr uint64_t kMaximumSize = 5242880;
  static constexpr size_t kMaxPathCharacters = 260;

  UpdateWorker(std::map<std::string, std::string> parameters, UpdateRunSettings settings,
               PostToUserInterface post, NotificationHandler handler);
  ~UpdateWorker();

  // The worker thread's body: the steps, the conclusion, then the wait until the dialog has
  // taken the download over (done) or the run was stopped or let go.
  void Run();

  // Shared state; any thread.
  std::string Status() const;
  int Progress() const;
  // Replaces the status and adds `add` to the progress.
  void SetStatus(const std::string& text, int add);
  void SetProgress(int percent);
  std::string DownloadedFile() const;
  bool Verified() const;
  const std::map<std::string, std::string>& Parameters() const { return parameters_; }

  // The events.
  void SetStop();
  void SetDone();
  bool Stopped() const;

  // The dialog lets go of the run (user-interface thread): no notification reaches its handler
  // any more, and a notification the worker waits on returns at once.
  void Detach();

 private:
  bool CheckInternet();
  bool Connect();
  void Download();
  void Verify();
  void Conclude();

  // set status(text, n) and finish, as the steps use them.
  void Report(const std::string& text, int add);
  void Finish();
  void Fail(const std::string& text);  // status(text, 0), then finish
  void Send(Notification notification);
  void Raise(bool UpdateWorker::*event);  // sets an event and wakes its waiters
  void Deliver(Notification notification, uint64_t ticket);

  const std::map<std::string, std::string> parameters_;
  const UpdateRunSettings settings_;
  const PostToUserInterface post_;
  const NotificationHandler handler_;

  mutable std::mutex lock_;  // status, progress, downloadedFile, verified
  std::string status_;
  int progress_ = 0;
  std::string downloadedFile_;
  bool verified_ = false;

  mutable std::mutex eventLock_;  // stop, done, detached and the notification tickets
  std::condition_variable eventChanged_;
  bool stop_ = false;
  bool done_ = false;
  bool detached_ = false;
  uint64_t sent_ = 0, handled_ = 0;

  std::unique_ptr<HttpDownload> request_;        // the run's request, from Connect on
  std::string envelopePath_;                     // the download, once complete
};

}  // namespace update

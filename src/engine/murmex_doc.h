#pragma once
// The document: the working set of the client (catalogue, subscriptions, messages, registration
// records, navigation state) and the engine that runs client registration, catalogue refresh and
// the check cycle against the vendor's server. No toolkit here: the message window calls these
// operations on the user-interface thread and learns of changes through DocumentObserver.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/server_operation.h"
#include "engine/startup_state.h"
#include "engine/unattended_check.h"
#include "server/host_info.h"
#include "server/proxy_error.h"
#include "server/server_api.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/message.h"
#include "store/registration_records.h"
#include "store/settings.h"
#include "store/subscriptions.h"

namespace engine {

// Update hints.
inline constexpr int HINT_GENERAL = 0;
inline constexpr int HINT_MESSAGES_CHANGED = 0x8003;
inline constexpr int HINT_CHANNELS_REFRESHED = 0x8005;
inline constexpr int HINT_SHOW_CURRENT = 0x8006;

// Told of every change of the document; called on the user-interface thread.
class DocumentObserver {
 public:
  virtual void OnDocumentUpdate(int hint) = 0;
  virtual ~DocumentObserver() = default;
};

// A check or catalogue refresh whose store writes or commit failed (a full disk, for one).
// It is a server::ProxyError so that every place that reports a failed exchange with the server
// reports it the same way; its text carries SQLite's.
class StoreWriteError : public server::ProxyError {
 public:
  static constexpr int32_t kCode = -5;
  explicit StoreWriteError(const std::string& sqliteText);
};

// What the document needs from the process and the machine, with production defaults.
struct DocumentEnvironment {
  store::Database* database = nullptr;
  store::Settings* settings = nullptr;
  const StartupState* startup = nullptr;
  // How the client describes itself to the server; start-up builds it once for the process.
  server::HostInfo hostInfo;
  std::function<int64_t()> now;
  std::function<std::string()> serverUrl;       // the endpoint for the current mode
  // Opens the server API for one operation; unset: the libcurl transport (OpenServerApi with
  // hostInfo).
  std::function<std::unique_ptr<server::ServerApi>(const std::string& url, server::CancelToken)>
      openServer;
  std::string appDataDirectory;                 // where pending registration files wait
  std::string programDirectory;                 // beside the program: kelv/, messages/
  // Registers the periodic check with the given frequency; unset: nothing is registered.
  std::function<void(int frequency)> registerScheduledCheck;
  std::string machineRoot = "/";                // for the filters' machine probes
  // The network as an unattended check to the endpoint `url` sees it; unset: always reachable,
  // never metered.
  std::function<NetworkConditions(const std::string& url)> unattendedNetwork;

  // The process-wide database and settings, the real clock, endpoint and folders. The caller
  // sets registerScheduledCheck.
  static DocumentEnvironment System(const StartupState& startup, server::HostInfo hostInfo);
};

// How the import of one registration file ended.
struct ImportOutcome {
  enum class Status { Stored, NothingStored, Invalid, AlreadyLoaded, NoManufacturer, StoreFailed };
  Status status = Status::Invalid;
  size_t records = 0;   // records stored
  size_t messages = 0;  // messages stored
  std::string error;    // StoreFailed: SQLite's text, or the cause when the store was not open
  bool Stored() const { return status == Status::Stored; }
};

// What one check cycle did for one channel.
struct ChannelCheck {
  std::string code;
  std::vector<std::string> topicsAsked;
  size_t offersReceived = 0;
  size_t offersStored = 0;   // passed their filter and were merged
  size_t offersExpired = 0;  // of those, ended before they arrived (stored as deleted)
  std::vector<store::Message> dropped;  // the offers their filter dropped, as received
};

class RecordedCheck;

class CMurmexDoc {
 public:
  explicit CMurmexDoc(DocumentEnvironment environment);

  void AddObserver(DocumentObserver* observer);
  void RemoveObserver(DocumentObserver* observer);

  // Creation and closing.
  bool OnNewDocument();
  // Loads the registration records and subscriptions that `SaveState` writes back.
  void LoadWorkingSet();
  store::WriteResult OnCloseDocument();
  // Writes messages, subscriptions and settings, then commits; a failure is traced and returned.
  store::WriteResult SaveState();

  // Server-driven operations; each may throw server::ProxyError, and StoreWriteError when what it
  // received could not be stored. A check or a catalogue refresh is stored and committed as one
  // transaction: one whose writes failed stores nothing of it. These run on the calling thread.
  void RegisterClient();
  void RefreshChannels();
  void CheckForMessages();
  // The whole check: the catalogue refreshed, then every subscribed channel asked.
  void RefreshAndCheck();
  const std::vector<ChannelCheck>& LastCheck() const { return lastCheck_; }

  // The same operations step by step (see ServerOperation), for a caller that sends their
  // requests from a worker thread. `cancel` (may be null) ends their exchanges. Every check,
  // however it ends, is recorded in the store's check log and logged.
  std::unique_ptr<ServerOperation> RegisterClientOperation(server::CancelToken cancel);
  std::unique_ptr<ServerOperation> RefreshChannelsOperation(server::CancelToken cancel);
  std::unique_ptr<ServerOperation> CheckOperation(server::CancelToken cancel);
  std::unique_ptr<ServerOperation> RefreshAndCheckOperation(server::CancelToken cancel);
  // The whole check of an unattended start: put off on a metered connection, and after a wait
  // of up to two minutes for a network that is not there (see UnattendedOperation).
  std::unique_ptr<ServerOperation> UnattendedCheckOperation(server::CancelToken cancel);

  // The catalogue as the filters of this machine and its records let it appear.
  store::ChannelList FilterCatalogue();

  // Built-in content and automatic subscription.
  void SeedBuiltInContent();
  void AutoSubscribe();
  void SubscribeChannel(const std::string& code);

  // Registration files. ImportRegistrationFile is true when it stored anything. One file's
  // records, messages and loaded-file row are committed together or not at all, and the file is
  // deleted (unless kept) only once they are.
  bool ImportRegistrationFile(const std::string& path, bool keepFile);
  ImportOutcome ImportRegistration(const std::string& path, bool keepFile);
  bool ImportRegistrationFolder(const std::string& folder, bool deleteImported);
  void ImportPendingRegistrations();

  // Message list, display list and navigation.
  void ReloadMessages();
  void RebuildDisplayList();
  void SelectInitialMessage();
  void StepMessage(int delta);
  const store::Message& CurrentMessage() const;
  void DeleteCurrentMessage();
  // Marks a message deleted and takes it out of the display list (see RelistKeepingCurrent); no
  // views are told.
  void RemoveMessage(const std::string& id);
  void UndoDelete();
  void SaveCurrentMessageId();
  // Marks messages whose end time passed as deleted; true (and the display list rebuilt, hint 0
  // sent) when any did.
  bool ExpireMessages();

  // Loads the catalogue from the store (all channels, by title).
  void LoadChannels();

  // The working set, read. The display list holds the ids of the messages that can be shown
  // (not deleted, with an address) in message order; the current index points into it (-1: none).
  const store::ChannelList& Channels() const { return channels_; }
  const store::Subscriptions& Subscriptions() const { return subscriptions_; }
  const store::MessageList& Messages() const { return messages_; }
  const std::vector<std::string>& DisplayList() const { return displayList_; }
  int32_t CurrentIndex() const { return currentIndex_; }
  bool CanUndoDelete() const { return !undoStack_.empty(); }
  const store::RecordsByManufacturer& RegistrationRecords() const { return registrationRecords_; }
  // The listed messages still unread, and the first of them in list order ("" when none).
  int UnreadCount() const;
  std::string FirstUnreadListed() const;

  // The working set, changed. Each keeps the lists consistent; those that change what is
  // listed or read tell the observers.
  // Makes the listed message `id` the current one; false (nothing changes) when it is not listed.
  bool SelectMessage(const std::string& id);
  // Marks a message read and to be saved (as when it is shown), or unread again (saved with it
  // when it is still to be saved); HINT_GENERAL when that changed it.
  void MarkRead(const std::string& id);
  void MarkUnread(const std::string& id);
  // Takes the user's subscriptions as they now are (the sheet's working copy); SaveState
  // stores them.
  void ReplaceSubscriptions(store::Subscriptions subscriptions);
  // Adds a manufacturer's records in memory, as an imported file does, without storing them.
  void AddRegistrationRecords(const std::string& manufacturer, const store::RecordList& records);

  // The server API for the current endpoint; throws ProxyError (-4) when it cannot be reached.
  std::unique_ptr<server::ServerApi> OpenServer(server::CancelToken cancel);

  store::Database& Db() { return *environment_.database; }
  store::Settings& Settings() { return *environment_.settings; }
  const StartupState& Startup() const { return *environment_.startup; }
  const server::HostInfo& Host() const { return environment_.hostInfo; }

 // Sends an update hint to every observer.
  void UpdateAllViews(int hint);

 private:
  friend class CheckCycle;
  friend class RecordedCheck;

  // Rebuilds the display list keeping the message shown current while it is listed; when it is
  // not, the first listed of those after it takes its place, else the last one listed.
  void RelistKeepingCurrent();

  // The check cycle alone; CheckOperation records it (see RecordedCheck).
  std::unique_ptr<ServerOperation> CheckCycleOperation(server::CancelToken cancel);

  // Stores a received catalogue as one transaction and loads it again.
  void StoreCatalogue(store::ChannelList& received);
  // Traces a failed write of `operation`; returns the result unchanged.
  static store::WriteResult Traced(store::WriteResult result, const std::string& operation);
  // Throws StoreWriteError for a failed result.
  static void ThrowIfFailed(const store::WriteResult& result);

  DocumentEnvironment environment_;
  std::vector<DocumentObserver*> observers_;
  store::ChannelList channels_;
  store::Subscriptions subscriptions_;
  store::MessageList messages_;
  std::vector<std::string> displayList_;
  int32_t currentIndex_ = -1;
  std::vector<std::string> undoStack_;
  std::string savedMessageId_;
  store::RecordsByManufacturer registrationRecords_;
  std::vector<ChannelCheck> lastCheck_;
  // The check being recorded: a cycle that succeeds appends its record, to commit it together
  // with the check (see RecordedCheck).
  RecordedCheck* recording_ = nullptr;
};

}  // namespace engine

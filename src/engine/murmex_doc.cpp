/*
 * Holds the document's start-up, saving and server work. Each server operation is a SingleExchange
 * of three callables sharing one Exchange through a shared_ptr: the first describes the client and
 * opens the server API, the second sends the request, the third stores what came back. Check
 * operations are wrapped in a RecordedCheck, and refresh-and-check runs the catalogue refresh and
 * then the check cycle inside one. The blocking forms run these to their end on the calling
 * thread. A failed store write is traced by Traced and becomes a StoreWriteError through
 * ThrowIfFailed.
 */
#include "engine/murmex_doc.h"

#include <algorithm>

#include "engine/client_settings.h"
#include "engine/filter_context.h"
#include "engine/recorded_check.h"
#include "platform/date_time.h"
#include "platform/folders.h"
#include "platform/trace.h"
#include "platform/res_string.h"
#include "server/server_connection.h"
#include "store/message_store.h"

namespace engine {

DocumentEnvironment DocumentEnvironment::System(const StartupState& startup,
                                                server::HostInfo hostInfo) {
  DocumentEnvironment environment;
  environment.database = &store::Database::Instance();
  environment.settings = &store::Settings::Instance();
  environment.startup = &startup;
  environment.hostInfo = std::move(hostInfo);
  environment.now = platform::Now;
  bool testMode = startup.testMode;
  // testMode is captured by value, so the endpoint's mode is fixed when the environment is built;
  // openServer and registerScheduledCheck stay unset, so OpenServer falls back to OpenServerApi.
  environment.serverUrl = [testMode] { return server::ServerUrl(testMode); };
  environment.appDataDirectory = platform::AppDataDirectory();
  environment.programDirectory = server::ExecutableDirectory();
  environment.unattendedNetwork = NetworkConditions::ForEndpoint;
  return environment;
}

// The code -5 sets a store failure apart from ProxyError -4, which OpenServer throws for an
// unreachable server.
StoreWriteError::StoreWriteError(const std::string& sqliteText)
    : server::ProxyError("The message store could not be written: " + sqliteText, kCode) {}

// Only a failure is traced; the result is passed through unchanged so callers can chain it into
// ThrowIfFailed or return it.
store::WriteResult CMurmexDoc::Traced(store::WriteResult result, const std::string& operation) {
  if (!result)
    platform::Trace(operation + ": the message store could not be written: " + result.Error());
  return result;
}

void CMurmexDoc::ThrowIfFailed(const store::WriteResult& result) {
  if (!result) throw StoreWriteError(result.Error());
}

CMurmexDoc::CMurmexDoc(DocumentEnvironment environment) : environment_(std::move(environment)) {}

void CMurmexDoc::AddObserver(DocumentObserver* observer) { observers_.push_back(observer); }

void CMurmexDoc::RemoveObserver(DocumentObserver* observer) {
  std::erase(observers_, observer);
}

void CMurmexDoc::UpdateAllViews(int hint) {
  // The loop runs over a copy, so an observer that adds or removes observers inside
  // OnDocumentUpdate does not invalidate the iteration.
  for (DocumentObserver* observer : std::vector<DocumentObserver*>(observers_))
    observer->OnDocumentUpdate(hint);
}

void CMurmexDoc::LoadWorkingSet() {
  store::LoadAllRecords(Db(), registrationRecords_);
  store::LoadSubscriptions(Db(), subscriptions_);
}

bool CMurmexDoc::OnNewDocument() {
  // The stored records and subscriptions are loaded first, so the import and the migrated records
  // below are appended to the loaded lists. An import file named at start-up is used instead of
  // the pending folder, never both.
  LoadWorkingSet();
  if (!Startup().importFilePath.empty())
    ImportRegistrationFile(Startup().importFilePath, false);
  else
    ImportPendingRegistrations();
  // Records taken over from the older assistant are stored as new records of their own.
  if (auto migrated = Startup().migratedRecords.find("VESK");
      migrated != Startup().migratedRecords.end()) {
    store::RecordList& vesk = store::RecordsFor(registrationRecords_, "VESK");
    // Each record is copied by value, so clearing recid leaves the start-up state's list
    // untouched. A failed save is only traced, and the record is still added to the in-memory
    // list.
    for (store::RegRecord copy : migrated->second) {
      copy.recid.clear();
      Traced(store::SaveRegRecord(Db(), copy), "older assistant's records");
      vesk.push_back(copy);
    }
  }
  RebuildDisplayList();
  return true;
}

store::WriteResult CMurmexDoc::OnCloseDocument() { return SaveState(); }

// Each step runs only when the previous one succeeded. For example, a failed SaveSubscriptions
// skips the settings and the commit. The undo stack is cleared whatever the result, so deletions
// cannot be undone after a save.
store::WriteResult CMurmexDoc::SaveState() {
  store::WriteResult result = store::SaveDirty(Db(), messages_);
  if (result) result = store::SaveSubscriptions(Db(), subscriptions_);
  if (result) result = store::SaveSettings(Settings(), Db());
  if (result) result = Db().CommitAndRelock();
  undoStack_.clear();
  return Traced(result, "saving the working set");
}

std::unique_ptr<server::ServerApi> CMurmexDoc::OpenServer(server::CancelToken cancel) {
  // The URL is asked for on every call, so each operation uses the endpoint for the mode current
  // at that moment.
  std::string url = environment_.serverUrl();
  std::unique_ptr<server::ServerApi> api = environment_.openServer
                                               ? environment_.openServer(url, std::move(cancel))
                                               : server::OpenServerApi(url, Host(), std::move(cancel));
  if (!api->Reachable()) throw server::ProxyError(platform::ResString<platform::Text::kNoInternet>(), -4);
  return api;
}

// These pass a null cancel token, and each operation runs to its end before returning.
void CMurmexDoc::RegisterClient() { RunToEnd(*RegisterClientOperation(nullptr)); }
void CMurmexDoc::RefreshChannels() { RunToEnd(*RefreshChannelsOperation(nullptr)); }
void CMurmexDoc::CheckForMessages() { RunToEnd(*CheckOperation(nullptr)); }
void CMurmexDoc::RefreshAndCheck() { RunToEnd(*RefreshAndCheckOperation(nullptr)); }

std::unique_ptr<ServerOperation> CMurmexDoc::RegisterClientOperation(server::CancelToken cancel) {
  struct Exchange {
    server::ClientInfo info;
    std::unique_ptr<server::ServerApi> api;
    std::string usid, source;
  };
  auto exchange = std::make_shared<Exchange>();
  return std::make_unique<SingleExchange>(
      [this, exchange, cancel] {
        exchange->info = DescribeClient(Host(), Settings());
        exchange->api = OpenServer(cancel);
        exchange->usid = Settings().Get(store::Setting::kUserId);
        exchange->source = SourceManufacturerOf(Host(), Settings());
      },
      [exchange] { exchange->api->RegisterNewClient(exchange->info, exchange->usid, exchange->source); },
      [] {});
}

std::unique_ptr<ServerOperation> CMurmexDoc::RefreshChannelsOperation(server::CancelToken cancel) {
  struct Exchange {
    server::ClientInfo info;
    std::unique_ptr<server::ServerApi> api;
    store::ChannelList received;
  };
  auto exchange = std::make_shared<Exchange>();
  return std::make_unique<SingleExchange>(
      [this, exchange, cancel] {
        exchange->info = DescribeClient(Host(), Settings());
        exchange->api = OpenServer(cancel);
      },
      [exchange] { exchange->received = exchange->api->GetAllChannelsWithInfo(exchange->info); },
      [this, exchange] { StoreCatalogue(exchange->received); });
}

void CMurmexDoc::StoreCatalogue(store::ChannelList& received) {
  // The tables are ensured and the channels saved in one transaction. The loop stops at the first
  // failed save, so if the third of five channels fails, the fourth and fifth are not tried.
  // ThrowIfFailed throws before LoadChannels, so the in-memory catalogue and the views stay as
  // they were.
  ThrowIfFailed(Traced(Db().Transaction([&] {
    if (!store::EnsureChannelTables(Db()) || !store::EnsureTopicTables(Db()))
      return Db().LastFailure();
    store::WriteResult result;
    for (auto channel = received.begin(); result && channel != received.end(); ++channel)
      result = store::SaveChannel(Db(), *channel);
    return result;
  }), "catalogue refresh"));
  LoadChannels();
  UpdateAllViews(HINT_CHANNELS_REFRESHED);
}

std::unique_ptr<ServerOperation> CMurmexDoc::CheckOperation(server::CancelToken cancel) {
  // The cycle is created here and handed to RecordedCheck, which records it.
  return std::make_unique<RecordedCheck>(*this, CheckCycleOperation(std::move(cancel)));
}

std::unique_ptr<ServerOperation> CMurmexDoc::RefreshAndCheckOperation(server::CancelToken cancel) {
  // The refresh and the cycle get the same cancel token and are recorded as one check, in that
  // order.
  return std::make_unique<RecordedCheck>(
      *this, std::make_unique<OperationSequence>(std::vector<OperationSequence::Maker>{
                 [this, cancel] { return RefreshChannelsOperation(cancel); },
                 [this, cancel] { return CheckCycleOperation(cancel); }}));
}

std::unique_ptr<ServerOperation> CMurmexDoc::UnattendedCheckOperation(server::CancelToken cancel) {
  NetworkConditions conditions;
  // When unattendedNetwork is unset, the conditions stay default-constructed.
  if (environment_.unattendedNetwork) conditions = environment_.unattendedNetwork(environment_.serverUrl());
  return UnattendedOperation(std::move(conditions), cancel,
                             [this, cancel] { return RefreshAndCheckOperation(cancel); });
}

void CMurmexDoc::LoadChannels() { channels_ = store::LoadAllChannels(Db()); }

void CMurmexDoc::ReplaceSubscriptions(store::Subscriptions subscriptions) {
  subscriptions_ = std::move(subscriptions);
}

void CMurmexDoc::AddRegistrationRecords(const std::string& manufacturer, const store::RecordList& records) {
  store::RecordList& held = store::RecordsFor(registrationRecords_, manufacturer);
  held.insert(held.end(), records.begin(), records.end());
}

// One FilterContext serves every filter of the pass. An empty channel_filter or topic_filter
// always passes. A channel whose filter fails is skipped. Topics are removed from a copy, so
// channels_ is unchanged. A channel is left out when no topic remains, even if its own filter
// passed. For example, with three topics of which two fail their filters, one topic is kept.
store::ChannelList CMurmexDoc::FilterCatalogue() {
  FilterContext context(Settings(), Host(), environment_.machineRoot);
  // A channel without records is evaluated against this empty list, and the static keeps the
  // reference valid across iterations.
  static const store::RecordList kNoRecords;
  store::ChannelList result;
  for (const store::Channel& channel : channels_) {
    auto found = registrationRecords_.find(channel.code);
    const store::RecordList& records = found == registrationRecords_.end() ? kNoRecords : found->second;
    std::string channelFilter = store::Param(channel.params, "channel_filter");
    if (!channelFilter.empty() && !PassesForRecords(records, context, channelFilter)) continue;
    store::Channel copy = channel;
    std::erase_if(copy.topics, [&](const store::Topic& topic) {
      std::string topicFilter = store::Param(topic.params, "topic_filter");
      return !topicFilter.empty() && !PassesForRecords(records, context, topicFilter);
    });
    if (!copy.topics.empty()) result.push_back(std::move(copy));
  }
  return result;
}

}  // namespace engine

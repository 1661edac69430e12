#include "engine/murmex_doc.h"

#include <algorithm>

#include "engine/filter_context.h"
#include "platform/date_time.h"
#include "platform/folders.h"
#include "schedule/scheduled_check.h"
#include "server/server_connection.h"
#include "store/message_store.h"

namespace engine {

DocumentEnvironment DocumentEnvironment::System(const StartupState& startup) {
  DocumentEnvironment environment;
  environment.database = &store::Database::Instance();
  environment.settings = &store::Settings::Instance();
  environment.startup = &startup;
  environment.now = platform::Now;
  bool testMode = startup.testMode;
  environment.serverUrl = [testMode] { return server::ServerUrl(testMode); };
  environment.appDataDirectory = platform::AppDataDirectory();
  environment.programDirectory = server::ExecutableDirectory();
  environment.registerScheduledCheck = [](int frequency) {
    schedule::RegisterScheduledCheck("", frequency);
  };
  return environment;
}

CMurmexDoc::CMurmexDoc(DocumentEnvironment environment) : environment_(std::move(environment)) {}

void CMurmexDoc::AddObserver(DocumentObserver* observer) { observers_.push_back(observer); }

void CMurmexDoc::RemoveObserver(DocumentObserver* observer) {
  std::erase(observers_, observer);
}

void CMurmexDoc::UpdateAllViews(int hint) {
  for (DocumentObserver* observer : std::vector<DocumentObserver*>(observers_))
    observer->OnDocumentUpdate(hint);
}

void CMurmexDoc::LoadWorkingSet() {
  store::LoadAllRecords(Db(), registrationRecords);
  store::LoadSubscriptions(Db(), subscriptions);
}

bool CMurmexDoc::OnNewDocument() {
  LoadWorkingSet();
  if (!Startup().importFilePath.empty())
    ImportRegistrationFile(Startup().importFilePath, false);
  else
    ImportPendingRegistrations();
  // Records taken over from the older assistant are stored as new records of their own.
  if (auto migrated = Startup().migratedRecords.find("VESK");
      migrated != Startup().migratedRecords.end()) {
    store::RecordList& vesk = store::RecordsFor(registrationRecords, "VESK");
    for (store::RegRecord copy : migrated->second) {
      copy.recid.clear();
      store::SaveRegRecord(Db(), copy);
      vesk.push_back(copy);
    }
  }
  RebuildDisplayList();
  return true;
}

void CMurmexDoc::OnCloseDocument() { SaveState(); }

void CMurmexDoc::SaveState() {
  store::SaveDirty(Db(), messages);
  store::SaveSubscriptions(Db(), subscriptions);
  store::SaveSettings(Settings(), Db());
  Db().CommitAndRelock();
  undoStack.clear();
}

void CMurmexDoc::RegisterClient() {
  server::ClientInfo info = server::BuildClientInfo(Settings());
  server::ServerConnection connection(environment_.serverUrl());
  connection.RegisterNewClient(info, Settings().Get("USID"),
                               server::SourceManufacturerCode(Settings()));
}

void CMurmexDoc::RefreshChannels() {
  server::ClientInfo info = server::BuildClientInfo(Settings());
  server::ServerConnection connection(environment_.serverUrl());
  store::ChannelList received = connection.GetAllChannelsWithInfo(info);
  if (store::EnsureChannelTables(Db()) && store::EnsureTopicTables(Db()))
    for (store::Channel& channel : received) store::SaveChannel(Db(), channel);
  Db().CommitAndRelock();
  LoadChannels();
  UpdateAllViews(HINT_CHANNELS_REFRESHED);
}

void CMurmexDoc::RefreshAndCheck() {
  RefreshChannels();
  CheckForMessages();
}

void CMurmexDoc::LoadChannels() { channels = store::LoadAllChannels(Db()); }

store::ChannelList CMurmexDoc::FilterCatalogue() {
  FilterContext context(Settings(), environment_.machineRoot);
  static const store::RecordList kNoRecords;
  store::ChannelList result;
  for (const store::Channel& channel : channels) {
    auto found = registrationRecords.find(channel.code);
    const store::RecordList& records = found == registrationRecords.end() ? kNoRecords : found->second;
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

// Importing registration files: their records and messages are stored, each file identity is
// loaded once, and files picked up from the data folder are deleted once recorded.
#include <unistd.h>

#include "engine/murmex_doc.h"
#include "engine/registration_file.h"
#include "platform/folders.h"
#include "platform/date_time.h"
#include "platform/text.h"
#include "store/loaded_files.h"
#include "store/message_store.h"

namespace engine {
namespace {

std::string FileIdentity(const RegistrationFile& file, const std::string& path) {
  const auto& infos = file.Sections("fileinfo");
  if (!infos.empty()) {
    auto id = infos.front().find("id");
    if (id != infos.front().end() && !id->second.empty()) return id->second;
  }
  return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

bool CMurmexDoc::ImportRegistrationFile(const std::string& path, bool keepFile) {
  return ImportRegistration(path, keepFile).Stored();
}

ImportOutcome CMurmexDoc::ImportRegistration(const std::string& path, bool keepFile) {
  using Status = ImportOutcome::Status;
  ImportOutcome outcome;
  auto end = [&](Status status) {
    outcome.status = status;
    return outcome;
  };
  if (!store::EnsureLoadedFilesTable(Db())) return end(Status::StoreFailed);
  RegistrationFile file = ReadRegistrationFile(path);
  if (!file.valid) return end(Status::Invalid);

  std::string identity = FileIdentity(file, path);
  std::optional<bool> loaded = store::IsFileLoaded(Db(), identity);
  if (!loaded) return end(Status::StoreFailed);
  if (*loaded) return end(Status::AlreadyLoaded);

  const auto& mfgrInfo = file.Sections("mfgrinfo");
  if (mfgrInfo.size() != 1) return end(Status::NoManufacturer);
  auto code = mfgrInfo.front().find("mfgr");
  if (code == mfgrInfo.front().end() || platform::CharacterCount(code->second) != 4)
    return end(Status::NoManufacturer);
  const std::string& mfgr = code->second;

  const auto& recordSections = file.Sections("record");
  if (!recordSections.empty() && !store::EnsureRegistrationTables(Db()))
    return end(Status::StoreFailed);
  int64_t now = environment_.now();
  for (const RegistrationSection& section : recordSections) {
    store::RegRecord record = store::RegRecordFromFields(section, now);
    if (store::RecordField(record, "MFGR") != mfgr) continue;
    store::AssignRecordId(Db(), record);
    store::RecordsFor(registrationRecords, mfgr).push_back(record);
    store::SaveRegRecord(Db(), record);
    ++outcome.records;
  }

  for (const RegistrationSection& section : file.Sections("message")) {
    store::Message message = store::MessageFromFields(section);
    message.params["mfgr"] = mfgr;
    message.params["added"] = platform::LocalDateText(now);
    if (message.Param("url").empty()) continue;
    store::RegRecord pattern = recordSections.empty()
                                   ? store::RegRecord{}
                                   : store::RegRecordFromFields(recordSections.front(), now);
    pattern.fields["USID"] = Settings().Get("usid");
    message.params["url"] = store::ExpandPlaceholders(message.Param("url"), pattern);
    if (!store::HasUrl(message)) continue;
    store::SaveMessage(Db(), message);
    ++outcome.messages;
  }

  store::RecordLoadedFile(Db(), identity, now);
  if (!keepFile) unlink(path.c_str());
  return end(outcome.records + outcome.messages > 0 ? Status::Stored : Status::NothingStored);
}

bool CMurmexDoc::ImportRegistrationFolder(const std::string& folder, bool deleteImported) {
  auto names = platform::ListFolder(folder);
  if (!names) return false;
  std::vector<std::string> files;
  for (const std::string& name : *names) {
    // "*.kelv" matches without regard to case, as the file system of the registration tools does.
    if (name.size() > 5 && platform::EqualsNoCase(std::string_view(name).substr(name.size() - 5), ".kelv"))
      files.push_back(folder + "/" + name);
  }
  bool stored = false;
  for (const std::string& path : files) stored = ImportRegistrationFile(path, !deleteImported) || stored;
  return stored;
}

void CMurmexDoc::ImportPendingRegistrations() {
  bool stored = false;
  if (environment_.appDataDirectory.size() >= 3)
    stored = ImportRegistrationFolder(environment_.appDataDirectory, true);
  stored = ImportRegistrationFolder(environment_.programDirectory + "/kelv", false) || stored;
  if (!stored) return;
  if (environment_.registerScheduledCheck) environment_.registerScheduledCheck(Settings().CheckFrequency());
  SaveState();
}

}  // namespace engine

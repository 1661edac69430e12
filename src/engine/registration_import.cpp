// Importing registration files: their records and messages are stored, each file identity is
// loaded once, and files picked up from the data folder are deleted once recorded. A file's
// records, messages and loaded-file row are one transaction, so a file whose writes failed (a
// full disk) leaves nothing behind, stays in place and is imported again later.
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

// What one file stores: its manufacturer's records and its messages with a url.
struct Registration {
  store::RecordList records;
  std::vector<store::Message> messages;
};

Registration Collect(const RegistrationFile& file, const std::string& mfgr,
                     const std::string& usid, int64_t now) {
  Registration registration;
  const auto& recordSections = file.Sections("record");
  for (const RegistrationSection& section : recordSections) {
    store::RegRecord record = store::RegRecordFromFields(section, now);
    if (store::RecordField(record, "MFGR") == mfgr)
      registration.records.push_back(std::move(record));
  }
  for (const RegistrationSection& section : file.Sections("message")) {
    store::Message message = store::MessageFromFields(section);
    message.params["mfgr"] = mfgr;
    message.params["added"] = platform::LocalDateText(now);
    if (message.Param("url").empty()) continue;
    store::RegRecord pattern = recordSections.empty()
                                   ? store::RegRecord{}
                                   : store::RegRecordFromFields(recordSections.front(), now);
    pattern.fields["USID"] = usid;
    message.params["url"] = store::ExpandPlaceholders(message.Param("url"), pattern);
    if (store::HasUrl(message)) registration.messages.push_back(std::move(message));
  }
  return registration;
}

// Writes the records (each gets the next free id), the messages and the loaded-file row; stops at
// the first failure.
store::WriteResult Write(store::Database& db, Registration& registration,
                         const std::string& identity, int64_t now) {
  for (store::RegRecord& record : registration.records)
    if (store::WriteResult result = store::SaveRegRecord(db, record); !result) return result;
  for (store::Message& message : registration.messages)
    if (store::WriteResult result = store::SaveMessage(db, message); !result) return result;
  return store::RecordLoadedFile(db, identity, now);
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
  auto storeFailed = [&](const store::WriteResult& result) {
    outcome.error = Traced(result, "registration file " + path).Error();
    return end(Status::StoreFailed);
  };
  if (!store::EnsureLoadedFilesTable(Db())) return storeFailed(Db().LastFailure());
  RegistrationFile file = ReadRegistrationFile(path);
  if (!file.valid) return end(Status::Invalid);

  std::string identity = FileIdentity(file, path);
  std::optional<bool> loaded = store::IsFileLoaded(Db(), identity);
  if (!loaded) return storeFailed(Db().LastFailure());
  if (*loaded) return end(Status::AlreadyLoaded);

  const auto& mfgrInfo = file.Sections("mfgrinfo");
  if (mfgrInfo.size() != 1) return end(Status::NoManufacturer);
  auto code = mfgrInfo.front().find("mfgr");
  if (code == mfgrInfo.front().end() || platform::CharacterCount(code->second) != 4)
    return end(Status::NoManufacturer);
  const std::string& mfgr = code->second;

  if (!file.Sections("record").empty() && !store::EnsureRegistrationTables(Db()))
    return storeFailed(Db().LastFailure());
  int64_t now = environment_.now();
  Registration registration = Collect(file, mfgr, Settings().Get(store::Setting::kUserId), now);
  store::WriteResult written =
      Db().Transaction([&] { return Write(Db(), registration, identity, now); });
  if (!written) return storeFailed(written);

  // Only what was committed joins the working set, and only then is the file let go.
  AddRegistrationRecords(mfgr, registration.records);
  outcome.records = registration.records.size();
  outcome.messages = registration.messages.size();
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

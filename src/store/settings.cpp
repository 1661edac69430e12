#include "store/settings.h"

#include <sqlite3.h>

#include "platform/text.h"
#include "platform/text_format.h"
#include "platform/uuid_text.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/statement.h"

namespace store {
namespace {

const std::map<std::string, std::string>& Defaults() {
  static const std::map<std::string, std::string> defaults = [] {
    std::map<std::string, std::string> byKey;
#define VUMO_SETTING_DEFAULT(name, key, value) \
  if (*(value)) byKey[platform::ToLowerAscii(key)] = value;
    VUMO_SETTINGS(VUMO_SETTING_DEFAULT)
#undef VUMO_SETTING_DEFAULT
    return byKey;
  }();
  return defaults;
}

}  // namespace

const char* SettingKey(Setting setting) {
  switch (setting) {
#define VUMO_SETTING_KEY(name, key, value) \
  case Setting::name:                      \
    return key;
    VUMO_SETTINGS(VUMO_SETTING_KEY)
#undef VUMO_SETTING_KEY
  }
  return "";
}

Settings& Settings::Instance() {
  static Settings instance;
  return instance;
}

int Settings::CheckFrequency() const {
  int frequency = platform::ParseInt32(Get(Setting::kUpdateFrequency));
  return frequency >= 1 && frequency <= 3 ? frequency : 0;
}

std::string Settings::Get(const std::string& key) const {
  std::string lower = platform::ToLowerAscii(key);
  if (auto it = values_.find(lower); it != values_.end()) return it->second;
  if (auto it = Defaults().find(lower); it != Defaults().end()) return it->second;
  return {};
}

void Settings::Set(const std::string& key, const std::string& value) {
  values_[platform::ToLowerAscii(key)] = value;
}

void Settings::Remove(const std::string& key) { values_.erase(platform::ToLowerAscii(key)); }

namespace {

// Creates the table; true when it is ready. Without a connection nothing runs and the answer is
// true, so the caller goes on with what it can do in memory.
bool EnsureSettingTable(Database& db) {
  return EnsureSchema(db, {"CREATE TABLE IF NOT EXISTS Setting ( setting TEXT NOT NULL PRIMARY "
                              "KEY, value TEXT NOT NULL )"});
}

// Whether the table holds exactly the rows saving would write, in the order it writes them
// (text bound up to its first NUL): writing them again would change nothing but would still cost
// the commit a journal and a flush to disk.
bool AlreadyStored(Database& db, const Settings& settings) {
  Statement rows(db, "SELECT setting,value FROM Setting ORDER BY rowid");
  for (const auto& [name, value] : settings.Entries())
    if (!rows.Next() || rows.Bytes(0) != name.c_str() || rows.Bytes(1) != value.c_str())
      return false;
  return !rows.Next() && rows.ResultCode() == SQLITE_OK;
}

}  // namespace

void LoadSettings(Database& db, Settings& settings, const platform::WMIQuery& wmi) {
  if (!EnsureSettingTable(db)) return;
  Statement rows(db, "SELECT setting,value FROM Setting");
  while (rows.Next()) settings.Set(rows.Text(0), rows.Text(1));
  if (settings.Get(Setting::kUserId).empty()) settings.Set(Setting::kUserId, platform::NewUuidText());
  CompleteComputerMaker(settings, wmi);
}

void CompleteComputerMaker(Settings& settings, const platform::WMIQuery& wmi) {
  if (settings.Get(Setting::kComputerMaker).empty())
    settings.Set(Setting::kComputerMaker,
                 platform::Trim(wmi.Query("SELECT * FROM Win32_ComputerSystem", "Manufacturer")));
}

WriteResult SaveSettings(const Settings& settings, Database& db) {
  // Saving before any load (a store made by another tool) must not lose the values.
  if (!EnsureSettingTable(db)) return db.LastFailure();
  if (AlreadyStored(db, settings)) return {};
  WriteResult result = Statement(db, "DELETE FROM Setting").Run();
  const auto& entries = settings.Entries();
  for (auto entry = entries.begin(); result && entry != entries.end(); ++entry)
    result = Statement(db, "INSERT INTO Setting (setting,value) VALUES (?,?)")
                 .Bind(entry->first)
                 .Bind(entry->second)
                 .Run();
  return result;
}

}  // namespace store

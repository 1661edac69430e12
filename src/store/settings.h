#pragma once
// The program's preferences and bookkeeping values: a map of case-insensitive keys (stored in
// lower case) to text values, with a table of built-in defaults. Stored whole in the table
// Setting. Used from the user-interface thread only.
#include <map>
#include <string>

#include "platform/wmi_query.h"
#include "store/database.h"

namespace store {

// Every setting the program itself reads or writes: its name here, its key, its built-in default.
#define VUMO_SETTINGS(X)                                  \
  X(kPlayNewMessageSound, "PlayNewMessageSound", "1")     \
  X(kUpdateFrequency, "UpdateFrequency", "0")             \
  X(kUserOptIn, "UserOptIn", "0")                         \
  X(kComputerMaker, "ComputerMfgr", "")                   \
  X(kUserId, "USID", "")                                  \
  X(kMessageRemindInterval, "MessageRemindInterval", "2") \
  X(kAutoOpenWindow, "AutoOpenWindow", "1")               \
  X(kAutomaticUpdates, "AutomaticUpdates", "1")           \
  X(kOriginalManufacturer, "OriginalManufacturer", "")    \
  X(kSavedMessageId, "SavedMessageId", "")                \
  X(kVeskAssistMigration, "VeskAssistMigration", "")      \
  X(kShowVersionWarning, "ShowVersionWarning", "")

enum class Setting {
#define VUMO_SETTING_NAME(name, key, value) name,
  VUMO_SETTINGS(VUMO_SETTING_NAME)
#undef VUMO_SETTING_NAME
};

// The key of a setting as stored ("USID").
const char* SettingKey(Setting setting);

class Settings {
 public:
  // The process-wide settings, created empty on first use.
  static Settings& Instance();

  // The stored value, else the built-in default, else "". A default is not copied in. The
  // program names its own settings (a misspelt name does not build); keys given as text (the
  // command line's, a migrated registry's) are compared without regard to case.
  std::string Get(Setting setting) const { return Get(SettingKey(setting)); }
  void Set(Setting setting, const std::string& value) { Set(SettingKey(setting), value); }
  std::string Get(const std::string& key) const;
  void Set(const std::string& key, const std::string& value);
  // Erases the key, so Get yields its default again.
  void Remove(Setting setting) { Remove(SettingKey(setting)); }
  void Remove(const std::string& key);

  // A setting whose value is "1".
  bool IsOn(Setting setting) const { return Get(setting) == "1"; }
  // The user agreed to receive messages ("UserOptIn" is "1"): only then is a server contacted.
  bool OptedIn() const { return IsOn(Setting::kUserOptIn); }
  // "UpdateFrequency" as the scheduled check's frequency: 1, 2 or 3, anything else 0 (daily).
  int CheckFrequency() const;

  // Stored entries in key order (lower-case keys).
  const std::map<std::string, std::string>& Entries() const { return values_; }

 private:
  std::map<std::string, std::string> values_;
};

// Fills `settings` from the table, then completes "USID" (a new UUID when empty) and
// "ComputerMfgr" (the computer's manufacturer when empty) in memory. Without a database
// connection the completion still happens, so the program can always describe itself.
void LoadSettings(Database& db, Settings& settings,
                  const platform::WMIQuery& wmi = platform::WMIQuery());

// Sets "ComputerMfgr" to the computer's manufacturer when it is empty.
void CompleteComputerMaker(Settings& settings, const platform::WMIQuery& wmi = platform::WMIQuery());

// Rewrites the table from `settings`; stops at the first failure. Does not commit.
[[nodiscard]] WriteResult SaveSettings(const Settings& settings, Database& db);

}  // namespace store

#pragma once
// The program's preferences and bookkeeping values: a map of case-insensitive keys (stored in
// lower case) to text values, with a table of built-in defaults. Stored whole in the table
// Setting. Used from the user-interface thread only.
#include <map>
#include <string>

#include "platform/wmi_query.h"
#include "store/database.h"

namespace store {

class Settings {
 public:
  // The process-wide settings, created empty on first use.
  static Settings& Instance();

  // The stored value, else the built-in default, else "". A default is not copied in.
  std::string Get(const std::string& key) const;
  void Set(const std::string& key, const std::string& value);
  // Erases the key, so Get yields its default again.
  void Remove(const std::string& key);

  // The user agreed to receive messages ("UserOptIn" is "1"): only then is a server contacted.
  bool OptedIn() const { return Get("UserOptIn") == "1"; }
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

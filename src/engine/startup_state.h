#pragma once
// The process-wide start-up state that the application sets from its command line and start-up
// policy, and the engine reads. Owned by the application; user-interface thread only.
#include <string>

#include "store/registration_records.h"

namespace engine {

struct StartupState {
  bool autoMode = false;       // started with "/auto": one unattended check
  bool testMode = false;       // "/test": the vendor's test endpoint, marked titles
  std::string importFilePath;  // "/import FILE": import this file instead of the pending ones
  bool migratedPreferences = false;
  store::RecordsByManufacturer migratedRecords;  // records taken over from the older assistant
};

}  // namespace engine

#include "vumoctl/store_access.h"

#include <ostream>

#include "store/database.h"
#include "store/settings.h"

namespace vumoctl {

store::Database* OpenStore(std::ostream& err) {
  try {
    store::Database& db = store::Database::Instance();
    if (!db.IsOpen()) {
      err << "vumoctl: there is no application-data folder, so the message store cannot be opened\n";
      return nullptr;
    }
    store::LoadSettings(db, store::Settings::Instance());
    return &db;
  } catch (const store::StorageException& e) {
    // The lock tells only that some other process holds the store, not which one.
    if (e.InUse())
      err << "vumoctl: the message store is in use by another process; try again when it has "
             "finished (" << e.what() << ")\n";
    else
      err << "vumoctl: the message store cannot be opened: " << e.Cause() << "\n";
    return nullptr;
  }
}

}  // namespace vumoctl

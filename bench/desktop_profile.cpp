/*
 * Prepares a temporary home so the client starts opted in. It opens the store in the home's
 * application data folder and loads whatever settings it already holds. It then sets UserOptIn and
 * the given values, subscribes to the VESK offers and support topics, and commits.
 */
#include "desktop_profile.h"

#include "platform/folders.h"
#include "store/database.h"
#include "store/settings.h"
#include "store/subscriptions.h"

namespace bench {

void OptInToVesk(const testing_support::TempHome& home,
                 const std::vector<std::pair<std::string, std::string>>& values) {
  platform::CreateDirectories(home.AppData());
  store::Database db(home.AppData() + "/murmex.dat", false);
  store::Settings settings;
  store::LoadSettings(db, settings);
  settings.Set("UserOptIn", "1");
  for (const auto& [key, value] : values) settings.Set(key, value);
  (void)store::SaveSettings(settings, db);
  store::Subscriptions subscriptions;
  for (const char* topic : {"offers", "support"})
    store::Add(subscriptions, store::NewTopicSubscription(db, topic, "VESK"));
  (void)store::SaveSubscriptions(db, subscriptions);
  (void)db.CommitAndRelock();
}

}  // namespace bench

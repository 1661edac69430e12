#pragma once
// The user's subscriptions to topics, with their check times, kept in the table Subscription;
// the time of the first check of every channel and topic ever subscribed is kept in
// Subscription_persist, which outlives unsubscribing. Nothing here commits; writes answer with
// SQLite's text of a failure. Used from the user-interface thread only.
#include <string>

#include "model/subscription.h"
#include "store/database.h"

namespace store {

using model::Add;
using model::FirstCheck;
using model::HasSubscriptions;
using model::IsSubscribed;
using model::LastDownload;
using model::SetFirstCheckIfUnset;
using model::SetLastCheckIfUnset;
using model::SetLastDownloadIfUnset;
using model::SubscribedTopicCount;
using model::Subscriptions;
using model::TopicSubscription;
using model::Unsubscribe;
using model::UnsubscribeChannel;

bool EnsureSubscriptionTables(Database& db);

// A subscription with firstCheck from Subscription_persist and everything else 0.
TopicSubscription NewTopicSubscription(Database& db, const std::string& topicCode,
                                       const std::string& mfgr);
void LoadSubscriptions(Database& db, Subscriptions& subs);
// Rewrites the table Subscription from `subs`; stops at the first failure.
[[nodiscard]] WriteResult SaveSubscriptions(Database& db, const Subscriptions& subs);

}  // namespace store

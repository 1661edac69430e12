#pragma once
// What a check asks one channel for: which channels take part, which of their topics are asked
// and which registration records are sent. Shared by the check cycle and by vumoctl's look-up of
// a single offer, so both ask exactly alike.
#include <cstdint>
#include <string>

#include "store/catalogue.h"
#include "store/registration_records.h"
#include "store/subscriptions.h"

namespace engine {

// A channel takes part when it has subscribed topics, or when it is the maker's own channel and
// automatic updates are on.
bool TakesPart(const store::Channel& channel, const store::Subscriptions& subscriptions,
               bool autoUpdates);

// The channel's topics to ask, in catalogue order: the subscribed ones, and the product topic of
// the maker's own channel when automatic updates are on. Each one asked gets its first-check
// time in `subscriptions` when it had none.
store::TopicList TopicsToAsk(const store::Channel& channel, store::Subscriptions& subscriptions,
                             bool autoUpdates, int64_t now);

// The channel's registration records, or one placeholder record when it has none.
store::RecordList RecordsToSend(const store::RecordsByManufacturer& records,
                                const std::string& code, int64_t now);

}  // namespace engine

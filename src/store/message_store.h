#pragma once
// Messages in the tables Message and MessageParam: loading, saving, order numbers and purging.
// Nothing here commits except PurgeMessages. Writes answer with SQLite's text of a failure.
// Used from the user-interface thread only.
#include <string>
#include <vector>

#include "store/database.h"
#include "store/message.h"
#include "store/settings.h"

namespace store {

bool EnsureMessageTables(Database& db);

// The stored message with its parameters; only its id when it is not stored.
Message LoadMessage(Database& db, const std::string& id);

// Writes one message (a deleted one keeps only its Message row) and clears dirty once written.
[[nodiscard]] WriteResult SaveMessage(Database& db, Message& message);

// Gives the message the next free order number when it has none.
void AssignMessageOrder(Database& db, Message& message);

// Deletes the stored messages of one channel (all when mfgr is ""), resets the matching
// subscriptions' check times so the next check asks for everything again, and commits. Stops at
// the first failure, which it returns.
WriteResult PurgeMessages(Database& db, const std::string& mfgr);

// Replaces the list's content with the stored messages of a channel, deleted ones included;
// with mfgr "" every message that is not deleted, or only the welcome message while the user
// has not opted in.
void LoadMessages(Database& db, MessageList& list, const std::string& mfgr,
                  const Settings& settings = Settings::Instance());

// The part of what LoadMessages(db, list, mfgr) loads at `now` that merging messages with these
// ids into it can change, or that saving it writes: the channel's stored messages with one of
// the ids, and those past their end time (which loading marks deleted), in the same order. Merging
// the messages into this list and saving it (SaveDirty) writes exactly what merging them into the
// whole channel's list and saving that would write.
void LoadMessagesToMerge(Database& db, MessageList& list, const std::string& mfgr,
                         const std::vector<std::string>& ids, int64_t now);

// Every stored message, deleted ones included, in the order they arrived.
std::vector<Message> LoadEveryMessage(Database& db);

// Saves every dirty message in list order, giving new ones their order numbers. Stops at the
// first failure, which it returns; the messages not written stay dirty.
WriteResult SaveDirty(Database& db, MessageList& list);
// The same for a list the caller is done with: the kept copy of the tables may take the written
// messages' parameters instead of copying them, leaving the list's messages without them.
WriteResult SaveDirty(Database& db, MessageList&& list);

}  // namespace store

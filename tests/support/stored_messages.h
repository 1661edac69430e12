#pragma once
// Puts messages into the store as a check would have left them, for a document to load.
#include <utility>
#include <vector>

#include "store/database.h"
#include "store/message.h"
#include "store/message_store.h"

namespace testing_support {

// Stores `messages` in their order, after those stored before.
inline bool StoreMessages(store::Database& db, const std::vector<store::Message>& messages) {
  store::MessageList list;
  for (store::Message message : messages) {
    message.dirty = true;
    store::Merge(list, std::move(message), 0);
  }
  return static_cast<bool>(store::SaveDirty(db, list));
}

// Stores `messages` in their order in place of every stored message.
inline bool ReplaceStoredMessages(store::Database& db, const std::vector<store::Message>& messages) {
  if (!store::EnsureMessageTables(db)) return false;
  if (!db.Write("DELETE FROM MessageParam") || !db.Write("DELETE FROM Message")) return false;
  return StoreMessages(db, messages);
}

}  // namespace testing_support

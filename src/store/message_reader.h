#pragma once
// Reading many stored messages at once: one query for their Message rows and one for all their
// parameters, joined here, instead of two queries per message. Each message comes out exactly as
// LoadMessage reads it alone, in the order the store gives them: by added date, then order
// number, and rows with equal keys as they lie in the table. User-interface thread only.
#include <string>
#include <vector>

#include "store/database.h"
#include "store/message.h"

namespace store {

// Which stored messages a read takes.
struct MessageSelection {
  enum class Kind { Every, Channel, NotDeleted, WelcomeOnly };
  Kind kind = Kind::Every;
  std::string mfgr;  // Channel: the channel's code

  // Every message, deleted ones included.
  static MessageSelection Every() { return {Kind::Every, {}}; }
  // The messages of one channel, deleted ones included.
  static MessageSelection Channel(const std::string& mfgr) { return {Kind::Channel, mfgr}; }
  // Every message that is not deleted.
  static MessageSelection NotDeleted() { return {Kind::NotDeleted, {}}; }
  // The welcome message unless it is deleted.
  static MessageSelection WelcomeOnly() { return {Kind::WelcomeOnly, {}}; }
};

// The selected messages with their parameters, none dirty; the tables must exist.
std::vector<Message> ReadMessages(Database& db, const MessageSelection& selection);

}  // namespace store

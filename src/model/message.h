#pragma once
// Messages and the in-memory message list. A message is an id, its parameters by lower-case
// name ("mfgr", "topic", "added" and whatever the source supplies: "url", "title", "endtime",
// "message_filter"...), and its local state: dirty, deleted, unread and its order number.
// Plain values, used from the user-interface thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/date_time.h"

namespace model {

// The id of the built-in welcome message; it also names the folder of the welcome page.
inline constexpr const char* WelcomeMessageId = "e70b9376-7dab-4aae-b4e6-479cedeff77c";

struct Message {
  std::map<std::string, std::string> params;
  std::string id;
  bool dirty = false;
  bool deleted = false;
  bool unread = false;
  int32_t msgorder = -1;  // below 1: not yet assigned

  bool IsEmpty() const { return id.empty() && params.empty(); }
  // params[name], "" when absent.
  std::string Param(const std::string& name) const;
};

// The shared empty message returned by lookups that find nothing.
const Message& EmptyMessage();

struct MessageList {
  std::vector<Message> messages;       // load or merge order
  std::map<std::string, int> index;    // id → position in messages plus one
};

// True when the message is not the empty one and has a "url".
bool HasUrl(const Message& message);

// True when the message's "endtime" (seconds since 1970) is set, positive and before `now`.
bool HasEnded(const Message& message, int64_t now);

// Marks the message dirty and deleted when it has ended; true when it did.
bool ApplyExpiry(Message& message, int64_t now = platform::Now());

// A new message from the pairs of a registration file's message section.
Message MessageFromFields(const std::map<std::string, std::string>& fields);

// The message with that id, or the empty message.
const Message& Find(const MessageList& list, const std::string& id);

// Adds a new message, or refreshes a known one keeping its deleted and read state and its
// order; then applies expiry. Returns the 0-based position.
size_t Merge(MessageList& list, const Message& message, int64_t now = platform::Now());
size_t Merge(MessageList& list, Message&& message, int64_t now = platform::Now());

void SetDeleted(MessageList& list, const std::string& id, bool deleted);
void MarkDirty(MessageList& list, const std::string& id);
void SetRead(MessageList& list, const std::string& id, bool read);

// Applies expiry to every message not deleted yet; true when any expired now.
bool ExpireAll(MessageList& list, int64_t now = platform::Now());

}  // namespace model

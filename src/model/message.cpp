/*
 * Works on MessageList, a vector plus an id index that stores position plus one, so a value below
 * 1 or past the end means no message. Merge adds or refreshes a message and then applies expiry.
 * Find returns the shared empty message on a miss; the setters go through Lookup, which turns that
 * miss into nullptr, so unknown ids are ignored. Expiry marks a message dirty and deleted once its
 * endtime has passed.
 */
#include "model/message.h"

#include "platform/text.h"
#include "model/channel.h"

namespace model {

std::string Message::Param(const std::string& name) const { return model::Param(params, name); }

const Message& EmptyMessage() {
  static const Message empty;
  return empty;
}

bool HasUrl(const Message& message) { return !message.IsEmpty() && !message.Param("url").empty(); }

bool HasEnded(const Message& message, int64_t now) {
  std::string text = message.Param("endtime");
  if (text.empty()) return false;
  int64_t end = platform::ParseInt64(text);
  // Strictly before now, and only for positive values: with endtime 100, now 200 expires the
  // message and now 100 does not; 0 never expires it.
  return end > 0 && end < now;
}

bool ApplyExpiry(Message& message, int64_t now) {
  if (!HasEnded(message, now)) return false;
  message.dirty = true;
  message.deleted = true;
  return true;
}

Message MessageFromFields(const std::map<std::string, std::string>& fields) {
  Message message;
  message.dirty = true;
  message.unread = true;
  for (const auto& [key, value] : fields) {
    // Keys are lower-cased before mapping, so "ID", "Name" and "Offer" are caught too; when two
    // keys differ only in case, the later one in the map's sorted order overwrites the earlier.
    std::string name = platform::ToLowerAscii(key);
    if (name == "id")
      message.id = value;
    else if (name == "name")
      message.params["channel"] = value;
    else if (name == "offer")
      message.params["title"] = value;
    else
      message.params[name] = value;
  }
  return message;
}

const Message& Find(const MessageList& list, const std::string& id) {
  auto it = list.index.find(id);
  // Guards against index values that do not point into messages.
  if (it == list.index.end() || it->second < 1 ||
      static_cast<size_t>(it->second) > list.messages.size())
    return EmptyMessage();
  return list.messages[it->second - 1];
}

size_t Merge(MessageList& list, const Message& message, int64_t now) {
  return Merge(list, Message(message), now);
}

size_t Merge(MessageList& list, Message&& message, int64_t now) {
  size_t position;
  if (auto it = list.index.find(message.id); it != list.index.end()) {
    position = static_cast<size_t>(it->second - 1);
    Message& stored = list.messages[position];
    // The incoming message replaces the stored one wholesale, so these are saved first: once
    // deleted it stays deleted (and dirty), once read it stays read, and the stored order number
    // is kept.
    bool wasDeleted = stored.deleted, wasRead = !stored.unread;
    int32_t order = stored.msgorder;
    stored = std::move(message);
    if (wasDeleted) stored.dirty = stored.deleted = true;
    if (wasRead) stored.unread = false;
    stored.msgorder = order;
  } else {
    // Stored as size plus one, so the first message gets 1.
    list.index[message.id] = static_cast<int>(list.messages.size() + 1);
    list.messages.push_back(std::move(message));
    position = list.messages.size() - 1;
  }
  // Expiry applies to refreshed and new messages alike.
  ApplyExpiry(list.messages[position], now);
  return position;
}

namespace {

Message* Lookup(MessageList& list, const std::string& id) {
  const Message& found = Find(list, id);
  // The address comparison tells a miss from a real message even when contents match; const_cast
  // removes the const that Find added to the caller's mutable list.
  return &found == &EmptyMessage() ? nullptr : const_cast<Message*>(&found);
}

}  // namespace

void SetDeleted(MessageList& list, const std::string& id, bool deleted) {
  if (Message* message = Lookup(list, id)) {
    message->deleted = deleted;
    message->dirty = true;
  }
}

void MarkDirty(MessageList& list, const std::string& id) {
  if (Message* message = Lookup(list, id)) message->dirty = true;
}

void SetRead(MessageList& list, const std::string& id, bool read) {
  // Unlike SetDeleted and MarkDirty, this leaves the dirty flag as it is.
  if (Message* message = Lookup(list, id)) message->unread = !read;
}

bool ExpireAll(MessageList& list, int64_t now) {
  // Only messages that expire now count: one deleted earlier would otherwise be rewritten and
  // reported again at every call.
  bool any = false;
  for (Message& message : list.messages)
    if (!message.deleted) any = ApplyExpiry(message, now) || any;
  return any;
}

}  // namespace model

// Which loaded messages can be shown, which one is shown, stepping through them, deleting and
// undoing.
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/murmex_doc.h"
#include "platform/trace.h"
#include "store/message_store.h"

namespace engine {
namespace {

// The message's parameter without a copy; "" when it has none.
const std::string& ParamOf(const store::Message& message, const std::string& name) {
  // The static empty string keeps the returned reference valid when the parameter is absent.
  static const std::string none;
  auto found = message.params.find(name);
  return found == message.params.end() ? none : found->second;
}

}  // namespace

void CMurmexDoc::ReloadMessages() {
  // After loading, each message id is appended to the messageIds of its topic in channels_. Its
  // channel comes from "mfgr" and its topic from "topic".
  store::LoadMessages(Db(), messages_, "", Settings());
  // Each channel code and topic code is looked up in the catalogue once: many messages share them.
  static const std::string kMfgr = "mfgr", kTopic = "topic";
  // Topic pointers point into channels_, which nothing changes during the loop, so they stay
  // valid.
  std::map<std::pair<std::string, std::string>, store::Topic*> filed;
  for (const store::Message& message : messages_.messages) {
    std::pair<std::string, std::string> codes(ParamOf(message, kMfgr), ParamOf(message, kTopic));
    auto known = filed.find(codes);
    if (known == filed.end()) {
      store::Topic* found = nullptr;
      auto channel = store::FindChannel(channels_, codes.first);
      if (channel != channels_.end()) {
        auto topic = store::FindTopic(channel->topics, codes.second);
        if (topic != channel->topics.end()) found = &*topic;
      }
      // A pair not in the catalogue is cached as null, so it is looked up once but traced for
      // every message that carries it.
      known = filed.emplace(std::move(codes), found).first;
    }
    if (known->second)
      known->second->messageIds.push_back(message.id);
    else
      platform::Trace("message " + message.id + " has no channel or topic in the catalogue");
  }
}

// Only messages with a non-empty "url" that are not deleted are listed, in messages_ order. For
// example, with five ids before and three now, the first three slots are overwritten and resize
// drops the last two.
void CMurmexDoc::RebuildDisplayList() {
  static const std::string kUrl = "url";
  // The ids already there are written over rather than freed: the list is rebuilt after every
  // change and mostly holds the same ids again.
  size_t count = 0;
  for (const store::Message& message : messages_.messages) {
    if (ParamOf(message, kUrl).empty() || message.deleted) continue;
    if (count < displayList_.size())
      displayList_[count] = message.id;
    else
      displayList_.push_back(message.id);
    ++count;
  }
  displayList_.resize(count);
}

// Stepping wraps at both ends. With four listed messages, +1 from index 3 gives 0, and -1 from 0
// gives 3. From -1, +1 gives 0 and -1 gives 3. The loop takes at most size steps.
void CMurmexDoc::StepMessage(int delta) {
  if (displayList_.empty()) {
    currentIndex_ = -1;
    return;
  }
  auto size = static_cast<int32_t>(displayList_.size());
  int32_t position = currentIndex_;
  for (int32_t steps = 0; steps < size; ++steps) {
    position += delta;
    if (position >= size) position = 0;
    if (position < 0) position = size - 1;
    if (position == currentIndex_) return;  // back where it started
    const store::Message& message = store::Find(messages_, displayList_[position]);
    if (!message.Param("url").empty() || message.deleted) {
      currentIndex_ = position;
      return;
    }
  }
}

void CMurmexDoc::SelectInitialMessage() {
  // The saved id is taken once and removed from the settings, so only the next selection after a
  // save uses it.
  if (std::string saved = Settings().Get(store::Setting::kSavedMessageId); !saved.empty()) {
    savedMessageId_ = saved;
    Settings().Remove(store::Setting::kSavedMessageId);
  }
  currentIndex_ = -1;
  bool matched = false;
  // The search walks forward from the start. It looks for the saved id, or for the first unread
  // message when no id is saved. When none matches, the first listed message is selected.
  for (size_t visit = 0; visit < displayList_.size() && !matched; ++visit) {
    StepMessage(+1);
    if (currentIndex_ == -1) break;
    const store::Message& message = store::Find(messages_, displayList_[currentIndex_]);
    matched = savedMessageId_.empty() ? message.unread : message.id == savedMessageId_;
  }
  if (!matched) {
    currentIndex_ = -1;
    StepMessage(+1);
  }
  UpdateAllViews(HINT_GENERAL);
}

const store::Message& CMurmexDoc::CurrentMessage() const {
  // An index of -1 or past the list gives the empty message rather than failing.
  if (currentIndex_ < 0 || static_cast<size_t>(currentIndex_) >= displayList_.size())
    return store::EmptyMessage();
  return store::Find(messages_, displayList_[currentIndex_]);
}

int CMurmexDoc::UnreadCount() const {
  int unread = 0;
  for (const std::string& id : displayList_)
    if (store::Find(messages_, id).unread) ++unread;
  return unread;
}

std::string CMurmexDoc::FirstUnreadListed() const {
  for (const std::string& id : displayList_)
    if (store::Find(messages_, id).unread) return id;
  return {};
}

// The first listed match becomes current. No observer is told.
bool CMurmexDoc::SelectMessage(const std::string& id) {
  for (size_t i = 0; i < displayList_.size(); ++i) {
    if (displayList_[i] != id) continue;
    currentIndex_ = static_cast<int32_t>(i);
    return true;
  }
  return false;
}

void CMurmexDoc::MarkRead(const std::string& id) {
  const store::Message& message = store::Find(messages_, id);
  if (message.IsEmpty()) return;
  bool wasUnread = message.unread;
  // The message is marked for saving even when it was already read, but observers hear of it only
  // when the read state changed.
  store::SetRead(messages_, id, true);
  store::MarkDirty(messages_, id);
  if (wasUnread) UpdateAllViews(HINT_GENERAL);
}

void CMurmexDoc::MarkUnread(const std::string& id) {
  const store::Message& message = store::Find(messages_, id);
  if (message.IsEmpty() || message.unread) return;
  // The message is not marked dirty here, so the unread state is saved only if the message was
  // already due to be saved.
  store::SetRead(messages_, id, false);
  UpdateAllViews(HINT_GENERAL);
}

void CMurmexDoc::DeleteCurrentMessage() {
  const store::Message& current = CurrentMessage();
  if (current.IsEmpty()) return;
  // The id is copied first, because `current` refers into the document's lists, which
  // RemoveMessage changes.
  std::string id = current.id;
  RemoveMessage(id);
  undoStack_.push_back(id);
  UpdateAllViews(HINT_GENERAL);
}

void CMurmexDoc::RemoveMessage(const std::string& id) {
  store::SetDeleted(messages_, id, true);
  RelistKeepingCurrent();
}

// The ids from the current one to the end are kept before the rebuild. The first of them still
// listed becomes current. For example, with [a,b,c,d] and b current, deleting b gives [a,c,d] with
// c (index 1) current. Deleting d when it is current leaves c, the last listed.
void CMurmexDoc::RelistKeepingCurrent() {
  std::vector<std::string> fromCurrent;
  if (currentIndex_ >= 0 && static_cast<size_t>(currentIndex_) < displayList_.size())
    fromCurrent.assign(displayList_.begin() + currentIndex_, displayList_.end());
  RebuildDisplayList();
  if (fromCurrent.empty()) return;
  // The string_view keys point into displayList_, which is not changed while they are used.
  std::unordered_map<std::string_view, int32_t> listed;
  for (size_t i = 0; i < displayList_.size(); ++i)
    listed.emplace(displayList_[i], static_cast<int32_t>(i));
  for (const std::string& id : fromCurrent)
    if (auto found = listed.find(id); found != listed.end()) {
      currentIndex_ = found->second;
      return;
    }
  currentIndex_ = static_cast<int32_t>(displayList_.size()) - 1;  // -1 when none is left
}

void CMurmexDoc::UndoDelete() {
  // Deletions are undone last first. When the restored message is not listed, the current index
  // stays where it was and no observer is told.
  if (undoStack_.empty()) return;
  std::string id = undoStack_.back();
  undoStack_.pop_back();
  store::SetDeleted(messages_, id, false);
  RebuildDisplayList();
  if (SelectMessage(id)) UpdateAllViews(HINT_SHOW_CURRENT);
}

void CMurmexDoc::SaveCurrentMessageId() {
  // The setting is saved and committed at once. A failure is only traced.
  Settings().Set(store::Setting::kSavedMessageId, CurrentMessage().id);
  store::WriteResult result = store::SaveSettings(Settings(), Db());
  if (result) result = Db().CommitAndRelock();
  Traced(result, "saving the current message");
}

bool CMurmexDoc::ExpireMessages() {
  if (!store::ExpireAll(messages_, environment_.now())) return false;
  RelistKeepingCurrent();
  UpdateAllViews(HINT_GENERAL);
  return true;
}

}  // namespace engine

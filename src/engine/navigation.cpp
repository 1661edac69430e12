// Which loaded messages can be shown, which one is shown, stepping through them, deleting and
// undoing.
#include "engine/murmex_doc.h"
#include "platform/trace.h"
#include "store/message_store.h"

namespace engine {

void CMurmexDoc::ReloadMessages() {
  store::LoadMessages(Db(), messages, "", Settings());
  for (const store::Message& message : messages.messages) {
    auto channel = store::FindChannel(channels, message.Param("mfgr"));
    if (channel != channels.end()) {
      auto topic = store::FindTopic(channel->topics, message.Param("topic"));
      if (topic != channel->topics.end()) {
        topic->messageIds.push_back(message.id);
        continue;
      }
    }
    platform::Trace("message " + message.id + " has no channel or topic in the catalogue");
  }
}

void CMurmexDoc::RebuildDisplayList() {
  displayList.clear();
  for (const store::Message& message : messages.messages)
    if (!message.Param("url").empty() && !message.deleted) displayList.push_back(message.id);
}

void CMurmexDoc::StepMessage(int delta) {
  if (displayList.empty()) {
    currentIndex = -1;
    return;
  }
  auto size = static_cast<int32_t>(displayList.size());
  int32_t position = currentIndex;
  for (int32_t steps = 0; steps < size; ++steps) {
    position += delta;
    if (position >= size) position = 0;
    if (position < 0) position = size - 1;
    if (position == currentIndex) return;  // back where it started
    const store::Message& message = store::Find(messages, displayList[position]);
    if (!message.Param("url").empty() || message.deleted) {
      currentIndex = position;
      return;
    }
  }
}

void CMurmexDoc::SelectInitialMessage() {
  if (std::string saved = Settings().Get("SavedMessageId"); !saved.empty()) {
    savedMessageId = saved;
    Settings().Remove("SavedMessageId");
  }
  currentIndex = -1;
  bool matched = false;
  for (size_t visit = 0; visit < displayList.size() && !matched; ++visit) {
    StepMessage(+1);
    if (currentIndex == -1) break;
    const store::Message& message = store::Find(messages, displayList[currentIndex]);
    matched = savedMessageId.empty() ? message.unread : message.id == savedMessageId;
  }
  if (!matched) {
    currentIndex = -1;
    StepMessage(+1);
  }
  UpdateAllViews(HINT_GENERAL);
}

const store::Message& CMurmexDoc::CurrentMessage() const {
  if (currentIndex < 0 || static_cast<size_t>(currentIndex) >= displayList.size())
    return store::EmptyMessage();
  return store::Find(messages, displayList[currentIndex]);
}

void CMurmexDoc::DeleteCurrentMessage() {
  const store::Message& current = CurrentMessage();
  if (current.IsEmpty()) return;
  std::string id = current.id;
  RemoveMessage(id);
  undoStack.push_back(id);
  UpdateAllViews(HINT_GENERAL);
}

void CMurmexDoc::RemoveMessage(const std::string& id) {
  store::SetDeleted(messages, id, true);
  RebuildDisplayList();
  if (currentIndex >= static_cast<int32_t>(displayList.size())) StepMessage(-1);
}

void CMurmexDoc::UndoDelete() {
  if (undoStack.empty()) return;
  std::string id = undoStack.back();
  undoStack.pop_back();
  store::SetDeleted(messages, id, false);
  RebuildDisplayList();
  for (size_t i = 0; i < displayList.size(); ++i) {
    if (displayList[i] == id) {
      currentIndex = static_cast<int32_t>(i);
      UpdateAllViews(HINT_SHOW_CURRENT);
      return;
    }
  }
}

void CMurmexDoc::SaveCurrentMessageId() {
  Settings().Set("SavedMessageId", CurrentMessage().id);
  store::WriteResult result = store::SaveSettings(Settings(), Db());
  if (result) result = Db().CommitAndRelock();
  Traced(result, "saving the current message");
}

bool CMurmexDoc::ExpireMessages() {
  if (!store::ExpireAll(messages, environment_.now())) return false;
  RebuildDisplayList();
  UpdateAllViews(HINT_GENERAL);
  return true;
}

}  // namespace engine

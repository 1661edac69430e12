#include "store/message_copy.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string_view>

#include "platform/date_time.h"
#include "platform/text.h"
#include "store/statement.h"

namespace store {
namespace {

// A message's row with what orders it, and whether it passes "deleted = 0" as SQLite compares.
constexpr const char* kRows =
    "SELECT rowid,msgid,mfgr,topic,added,deleted,read,msgorder,deleted = 0 FROM Message ORDER BY "
    "rowid";
// One message's row with its parameter rows (one result row each, or one without a parameter).
constexpr const char* kRow =
    "SELECT m.rowid,m.msgid,m.mfgr,m.topic,m.added,m.deleted,m.read,m.msgorder,m.deleted = 0,"
    "p.param,p.value FROM Message m LEFT JOIN MessageParam p ON p.msgid=m.msgid WHERE m.msgid=?";
// Every message's parameter rows, matched as `msgid='<id>'` matches them (see message_reader).
constexpr const char* kParams =
    "SELECT m.msgid,p.param,p.value FROM Message m JOIN MessageParam p ON p.msgid=m.msgid";

// How many parameter rows one message has, and how many there are in all.
constexpr const char* kParamCount = "SELECT COUNT(*) FROM MessageParam WHERE msgid=?";
constexpr const char* kAllParams = "SELECT COUNT(*) FROM MessageParam";

// Reading one message again costs about as much as reading three with the tables whole.
constexpr size_t kRereadCost = 3;

// ApplyExpiry's reading of the end time: 0 stands for none.
int64_t EndTime(const Message& message) {
  std::string text = message.Param("endtime");
  return text.empty() ? 0 : platform::ParseInt64(text);
}

// The local date text of a stored added time, made once per load for each time.
const std::string& DateText(std::unordered_map<int64_t, std::string>& dates, int64_t added) {
  auto date = dates.find(added);
  if (date == dates.end()) date = dates.emplace(added, platform::LocalDateText(added)).first;
  return date->second;
}

}  // namespace

bool MayReadAsNumber(const std::string& text) {
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (std::string_view("+-.eE \t\n\v\f\r").find(c) == std::string_view::npos)
      return false;
  }
  return digit;
}

uint64_t MessageCopy::Writes(const Database& db) {
  return db.WriteCount("Message") + db.WriteCount("MessageParam");
}

std::unique_ptr<MessageCopy> MessageCopy::Read(Database& db) {
  std::unique_ptr<MessageCopy> copy(new MessageCopy);
  copy->writes_ = Writes(db);
  copy->dataVersion_ = db.DataVersion();
  std::unordered_map<int64_t, std::string> dates;
  {
    Statement rows(db, kRows);
    while (rows.Next()) {
      Entry& entry = copy->entries_.emplace_back();
      if (!copy->FromRow(entry, rows, dates)) copy->faithful_ = false;
    }
    if (rows.ResultCode() != SQLITE_OK) copy->faithful_ = false;
  }
  if (!copy->faithful_) return copy;
  bool numberIds = false;  // a parameter row may then match more than one message
  copy->byId_.reserve(copy->entries_.size());
  for (size_t i = 0; i < copy->entries_.size(); ++i) {
    if (!copy->byId_.emplace(copy->entries_[i].message.id, i).second) copy->faithful_ = false;
    numberIds = numberIds || MayReadAsNumber(copy->entries_[i].message.id);
  }
  int64_t joined = 0;
  {
    Statement params(db, kParams);
    while (params.Next()) {
      ++joined;
      auto found = copy->byId_.find(params.View(0));
      if (found == copy->byId_.end()) continue;
      Entry& entry = copy->entries_[found->second];
      std::string name = params.Text(1);
      if (name == "added") entry.addedParam = true;
      entry.message.params.insert_or_assign(std::move(name), params.Text(2));
    }
    if (params.ResultCode() != SQLITE_OK) copy->faithful_ = false;
  }
  // Every parameter row belongs to a message when the join saw each row once and all of them.
  Statement all(db, kAllParams);
  copy->noStrayParams_ = !numberIds && all.Next() && all.Int64(0) == joined;
  size_t count = copy->entries_.size();
  copy->order_.reserve(count);
  copy->byName_.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    copy->entries_[i].end = EndTime(copy->entries_[i].message);
    copy->order_.push_back(i);
    copy->byName_.push_back(i);
  }
  std::sort(copy->order_.begin(), copy->order_.end(),
            [&](size_t a, size_t b) { return copy->Before(a, b); });
  std::sort(copy->byName_.begin(), copy->byName_.end(), [&](size_t a, size_t b) {
    return copy->entries_[a].message.id < copy->entries_[b].message.id;
  });
  return copy;
}

bool MessageCopy::FromRow(Entry& entry, const Statement& row,
                          std::unordered_map<int64_t, std::string>& dates) const {
  // Only whole numbers order as plain numbers; texts with NUL characters would not match here
  // the way SQLite matches them.
  if (row.Type(4) != SQLITE_INTEGER || row.Type(7) != SQLITE_INTEGER) return false;
  if (row.Bytes(1).size() != row.View(1).size() || row.Bytes(2).size() != row.View(2).size())
    return false;
  entry.rowid = row.Int64(0);
  entry.added = row.Int64(4);
  entry.msgorder = row.Int64(7);
  entry.notDeleted = row.Int64(8) != 0;
  entry.live = true;
  entry.mfgr = row.Text(2);
  entry.addedText = DateText(dates, entry.added);
  Message& message = entry.message;
  message.id = row.Text(1);
  message.params.emplace("mfgr", entry.mfgr);
  message.params.emplace("topic", row.Text(3));
  message.params.emplace("added", entry.addedText);
  message.deleted = row.Int32(5) != 0;
  message.unread = row.Int32(6) == 0;
  message.msgorder = row.Int32(7);
  return true;
}

bool MessageCopy::Before(size_t a, size_t b) const {
  const Entry& x = entries_[a];
  const Entry& y = entries_[b];
  if (x.added != y.added) return x.added < y.added;
  if (x.msgorder != y.msgorder) return x.msgorder < y.msgorder;
  return x.rowid < y.rowid;
}

bool MessageCopy::Wrote(Database& db, Message& message, const WrittenRow& row, bool take) {
  // The row written has the id up to its first NUL; an id that reads as a number writes
  // parameter rows that other ids share.
  const std::string& id = message.id;
  if (!faithful_ || MayReadAsNumber(id) || id.find('\0') != std::string::npos) return false;
  auto [found, added] = byId_.try_emplace(id, entries_.size());
  if (added) {
    entries_.emplace_back().message.id = id;
    auto at = std::lower_bound(
        byName_.begin(), byName_.end(), id,
        [&](size_t a, const std::string& b) { return entries_[a].message.id < b; });
    byName_.insert(at, found->second);
  }
  // What the row now holds of what matters before it is read again: its channel (bound up to
  // its first NUL) and order number.
  Entry& entry = entries_[found->second];
  writes_ = Writes(db);
  // A new id stands nowhere in `order_` yet, and no rows of it were there before.
  if (added && Adopt(db, entry, message, row, take)) {
    Place(found->second);
    return true;
  }
  entry.mfgr = message.Param("mfgr").c_str();
  entry.msgorder = message.msgorder;
  entry.live = true;
  if (!entry.stale) {
    entry.stale = true;
    stale_.push_back(found->second);
  }
  return true;
}

bool MessageCopy::Adopt(Database& db, Entry& entry, Message& message, const WrittenRow& row,
                        bool take) {
  auto hasNul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  size_t paramRows = 0;
  for (const auto& [name, value] : message.params) {
    if (hasNul(name) || hasNul(value)) return false;
    if (name != "mfgr" && name != "added" && name != "topic") ++paramRows;
  }
  if (message.deleted) paramRows = 0;
  // Without rows that belong to no message, a message that had no rows before has just its own;
  // else they are counted.
  if (!noStrayParams_) {
    Statement count(db, kParamCount);
    count.Bind(message.id);
    if (!count.Next() || count.Int64(0) != static_cast<int64_t>(paramRows)) return false;
  }
  if (writtenDates_.size() > 64) writtenDates_.clear();
  Entry fresh;
  fresh.rowid = row.rowid;
  fresh.added = row.added;
  fresh.msgorder = message.msgorder;
  fresh.notDeleted = !message.deleted;
  fresh.live = true;
  fresh.mfgr = message.Param("mfgr");
  fresh.addedText = DateText(writtenDates_, row.added);
  Message& read = fresh.message;
  std::string topic = message.Param("topic");
  if (!message.deleted) read.params = take ? std::move(message.params) : message.params;
  // The row's columns stand for parameters of their names (none of those is written as a row).
  read.params["mfgr"] = fresh.mfgr;
  read.params["topic"] = std::move(topic);
  read.params["added"] = fresh.addedText;
  read.id = message.id;
  read.deleted = message.deleted;
  read.unread = message.unread;
  read.msgorder = message.msgorder;
  fresh.end = EndTime(read);
  entry = std::move(fresh);
  return true;
}

bool MessageCopy::Current(Database& db) {
  return writes_ == Writes(db) && dataVersion_ == db.DataVersion();
}

bool MessageCopy::Refresh(Database& db, const std::string* mfgr) {
  if (!faithful_ || stale_.empty()) return true;
  std::vector<size_t> rereading;
  std::string_view channel(mfgr ? mfgr->c_str() : "");
  for (size_t index : stale_)
    if (!mfgr || entries_[index].mfgr == channel) rereading.push_back(index);
  if (rereading.empty()) return true;
  if (kRereadCost * rereading.size() > entries_.size()) return false;
  std::erase_if(order_, [&](size_t index) {
    const Entry& entry = entries_[index];
    return entry.stale && (!mfgr || entry.mfgr == channel);
  });
  for (size_t index : rereading) {
    if (!Reread(db, index)) return false;
    if (entries_[index].live) Place(index);
  }
  std::erase_if(stale_, [&](size_t index) { return !entries_[index].stale; });
  return faithful_;
}

bool MessageCopy::Reread(Database& db, size_t index) {
  Entry fresh;
  std::unordered_map<int64_t, std::string> dates;
  Statement row(db, kRow);
  row.Bind(entries_[index].message.id);
  while (row.Next()) {
    if (!fresh.live && !FromRow(fresh, row, dates)) faithful_ = false;
    if (row.Type(9) == SQLITE_NULL) continue;  // no parameter row (the column is NOT NULL)
    std::string name = row.Text(9);
    if (name == "added") fresh.addedParam = true;
    fresh.message.params.insert_or_assign(std::move(name), row.Text(10));
  }
  if (row.ResultCode() != SQLITE_OK) return false;
  if (fresh.live)
    fresh.end = EndTime(fresh.message);
  else
    fresh.message.id = entries_[index].message.id;  // its row went
  entries_[index] = std::move(fresh);
  return true;
}

void MessageCopy::Place(size_t index) {
  // Stale entries may still stand in `order_` at their old places; they are passed over.
  auto at = std::upper_bound(order_.begin(), order_.end(), index, [&](size_t a, size_t b) {
    return Before(a, b);
  });
  order_.insert(at, index);
}

bool MessageCopy::Selected(const Entry& entry, const MessageSelection& selection) const {
  switch (selection.kind) {
    case MessageSelection::Kind::Every:
      return true;
    case MessageSelection::Kind::Channel:
      // The code is bound as text up to its first NUL.
      return entry.mfgr == std::string_view(selection.mfgr.c_str());
    case MessageSelection::Kind::NotDeleted:
      return entry.notDeleted;
    case MessageSelection::Kind::WelcomeOnly:
      return entry.notDeleted && entry.message.id == WelcomeMessageId;
  }
  return false;
}

void MessageCopy::AssignDate(const Entry& entry, Message& message,
                             std::unordered_map<int64_t, std::string>& dates) const {
  if (entry.addedParam) return;  // the parameter row stands, as LoadMessage lets it
  // The text depends on the time zone of the moment it is made.
  const std::string& text = DateText(dates, entry.added);
  if (text != entry.addedText) message.params["added"] = text;
}

Message MessageCopy::Copy(const Entry& entry,
                          std::unordered_map<int64_t, std::string>& dates) const {
  Message message = entry.message;
  AssignDate(entry, message, dates);
  return message;
}

void MessageCopy::Load(MessageList& list, const MessageSelection& selection, int64_t now) const {
  // Appending each message with Merge would give the same list: the ids are distinct, so each
  // one is appended, indexed and has expiry applied.
  std::vector<Message>& messages = list.messages;
  std::vector<int> position(entries_.size());  // in the list, plus one; 0: not loaded
  std::unordered_map<int64_t, std::string> dates;
  size_t count = 0;
  for (size_t index : order_) {
    const Entry& entry = entries_[index];
    if (entry.stale || !Selected(entry, selection)) continue;  // stale: another channel's
    if (count < messages.size())
      messages[count] = entry.message;  // the map and the texts reuse the memory already there
    else
      messages.push_back(entry.message);
    Message& message = messages[count];
    AssignDate(entry, message, dates);
    if (entry.end > 0 && entry.end < now) message.dirty = message.deleted = true;  // ApplyExpiry
    position[index] = static_cast<int>(++count);
  }
  messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(count), messages.end());

  // The index is filled in the order of its keys, each entry placed at its end, reusing the nodes
  // of the index that was there.
  std::map<std::string, int> old = std::move(list.index);
  list.index.clear();
  for (size_t index : byName_) {
    if (!position[index]) continue;
    const std::string& id = entries_[index].message.id;
    if (old.empty()) {
      list.index.emplace_hint(list.index.end(), id, position[index]);
      continue;
    }
    auto node = old.extract(old.begin());
    node.key() = id;
    node.mapped() = position[index];
    list.index.insert(list.index.end(), std::move(node));
  }
}

void MessageCopy::LoadToMerge(MessageList& list, const std::string& mfgr,
                              const std::vector<std::string>& ids, int64_t now) const {
  std::vector<bool> merging(entries_.size());
  for (const std::string& id : ids)
    if (auto found = byId_.find(id); found != byId_.end()) merging[found->second] = true;
  std::string_view channel(mfgr.c_str());
  std::unordered_map<int64_t, std::string> dates;
  for (size_t index : order_) {
    const Entry& entry = entries_[index];
    bool expires = entry.end > 0 && entry.end < now;
    if ((expires || merging[index]) && !entry.stale && entry.mfgr == channel)
      Merge(list, Copy(entry, dates), now);
  }
}

std::optional<std::string> MessageCopy::NextOrder() const {
  bool any = false;
  int64_t largest = std::numeric_limits<int64_t>::min();
  for (const Entry& entry : entries_) {
    if (!entry.live) continue;
    any = true;
    largest = std::max(largest, entry.msgorder);
  }
  if (!any) return "1";  // MAX over no rows is NULL, read as "", answered as "1"
  if (largest == std::numeric_limits<int64_t>::max()) return std::nullopt;
  return std::to_string(largest + 1);
}

}  // namespace store

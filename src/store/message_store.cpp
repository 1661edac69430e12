#include "store/message_store.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

#include "platform/date_time.h"
#include "platform/text.h"
#include "store/database.h"
#include "store/message_copy.h"
#include "store/message_reader.h"
#include "store/schema.h"
#include "store/statement.h"
#include "store/subscriptions.h"

namespace store {

namespace {

// The connection's copy of the message tables with the messages of one channel (`mfgr`), or all,
// up to date: read anew when anything but the store's own writes changed the tables. Null when
// the tables are to be read instead.
MessageCopy* CurrentCopy(Database& db, const std::string* mfgr) {
  if (!db.IsOpen()) return nullptr;
  MessageCopy* copy = db.KeptMessages();
  if (!copy || !copy->Current(db) || !copy->Refresh(db, mfgr)) {
    db.KeepMessages(MessageCopy::Read(db));
    copy = db.KeptMessages();
  }
  return copy->Faithful() ? copy : nullptr;
}

// The kept copy when it still stands for the tables; null rather than reading them to make one.
MessageCopy* KeptCopy(Database& db) {
  MessageCopy* copy = db.IsOpen() ? db.KeptMessages() : nullptr;
  return copy && copy->Current(db) && copy->Faithful() ? copy : nullptr;
}

// The stored "added" time of each date text, read once for a series of messages: they mostly
// share one day, and reading local time is slow. The time zone does not change within a series.
using AddedTimes = std::unordered_map<std::string, int64_t>;

// Runs the statements that write the message; it stays dirty unless every one succeeded. `row`
// receives what the Message row got beyond the message's own fields.
WriteResult WriteStatements(Database& db, Message& message, AddedTimes& times, WrittenRow& row) {
  std::string date = message.Param("added");
  auto time = times.find(date);
  if (time == times.end())
    time = times.emplace(date, platform::ParseLocalDateTime(date).value_or(-1)).first;
  int64_t added = time->second;
  row.added = added;
  std::string mfgr = message.Param("mfgr"), topic = message.Param("topic");
  WriteResult result =
      Statement(db,
                "REPLACE INTO Message (msgid,mfgr,topic,added,deleted,read,msgorder) VALUES "
                "(?,?,?,?,?,?,?)")
          .Bind(message.id)
          .Bind(mfgr)
          .Bind(topic)
          .Bind(added)
          .Bind(message.deleted ? 1 : 0)
          .Bind(message.unread ? 0 : 1)
          .Bind(message.msgorder)
          .Run();
  if (!result) return result;
  row.rowid = db.LastInsertRowid();
  if (message.deleted) {
    result = Statement(db, "DELETE FROM MessageParam WHERE msgid=?").Bind(message.id).Run();
  } else {
    for (const auto& [name, value] : message.params) {
      if (name == "mfgr" || name == "added" || name == "topic") continue;
      result = Statement(db, "REPLACE INTO MessageParam (msgid,param,value) VALUES (?,?,?)")
                   .Bind(message.id)
                   .Bind(name)
                   .Bind(value)
                   .Run();
      if (!result) break;
    }
  }
  if (result) message.dirty = false;
  return result;
}

// Writes the message, assuming its tables exist; it stays dirty unless every statement succeeded.
// The kept copy of the tables follows the write, or goes when it cannot.
WriteResult WriteMessage(Database& db, Message& message, AddedTimes& times, bool handOver = false) {
  MessageCopy* copy = db.KeptMessages();
  bool following = copy && copy->Following(db);
  WrittenRow row;
  WriteResult result = WriteStatements(db, message, times, row);
  if (copy && !(following && result && copy->Wrote(db, message, row, handOver)))
    db.KeepMessages(nullptr);
  return result;
}

int32_t NextMessageOrder(Database& db) {
  // The kept copy knows every row's order number, so the table need not be scanned for them.
  std::optional<std::string> next;
  if (MessageCopy* copy = KeptCopy(db)) next = copy->NextOrder();
  return std::max<int32_t>(1, platform::ParseInt32(next ? *next : db.NextId("msgorder", "Message")));
}

}  // namespace

bool EnsureMessageTables(Database& db) {
  return EnsureSchema(
      db, {"CREATE TABLE IF NOT EXISTS Message ( msgid TEXT NOT NULL PRIMARY KEY, mfgr TEXT NOT "
           "NULL, topic TEXT NOT NULL, added INTEGER NOT NULL, deleted INTEGER NOT NULL, read "
           "INTEGER NOT NULL, msgorder INTEGER NOT NULL )",
           "CREATE TABLE IF NOT EXISTS MessageParam ( msgid INTEGER NOT NULL, param TEXT NOT "
           "NULL, value TEXT NOT NULL, UNIQUE(msgid,param) )",
           "CREATE INDEX IF NOT EXISTS MessageParam_msgid ON MessageParam (msgid)"});
}

Message LoadMessage(Database& db, const std::string& id) {
  Message message;
  message.id = id;
  {
    Statement row(db,
                  "SELECT mfgr,topic,added,deleted,read,msgorder FROM Message WHERE msgid=? ORDER "
                  "BY added,msgorder");
    row.Bind(id);
    if (!row.Next()) return message;
    message.params["mfgr"] = row.Text(0);
    message.params["topic"] = row.Text(1);
    message.deleted = row.Int32(3) != 0;
    message.unread = row.Int32(4) == 0;
    message.msgorder = row.Int32(5);
    message.params["added"] = platform::LocalDateText(row.Int64(2));
    if (row.Next()) {  // not exactly one row: the id alone
      while (row.Next()) {
      }
      Message alone;
      alone.id = id;
      return alone;
    }
  }
  Statement param(db, "SELECT param,value FROM MessageParam WHERE msgid=?");
  param.Bind(id);
  while (param.Next()) message.params[param.Text(0)] = param.Text(1);
  return message;
}

WriteResult SaveMessage(Database& db, Message& message) {
  if (message.IsEmpty()) return {};
  if (!EnsureMessageTables(db)) return db.LastFailure();
  AddedTimes times;
  return WriteMessage(db, message, times);
}

void AssignMessageOrder(Database& db, Message& message) {
  if (message.msgorder < 1) message.msgorder = NextMessageOrder(db);
}

WriteResult PurgeMessages(Database& db, const std::string& mfgr) {
  if (!EnsureMessageTables(db)) return db.LastFailure();
  std::vector<std::string> ids;  // read whole before any is deleted
  {
    Statement select(db, mfgr.empty() ? "SELECT msgid FROM Message"
                                      : "SELECT msgid FROM Message WHERE mfgr=?");
    if (!mfgr.empty()) select.Bind(mfgr);
    while (select.Next()) ids.push_back(select.Text(0));
  }
  WriteResult result;
  for (auto id = ids.begin(); result && id != ids.end(); ++id) {
    result = Statement(db, "DELETE FROM MessageParam WHERE msgid=?").Bind(*id).Run();
    if (result) result = Statement(db, "DELETE FROM Message WHERE msgid=?").Bind(*id).Run();
  }
  // The check times live in the subscriptions' table, made here when the store has none yet.
  if (result && !EnsureSubscriptionTables(db)) result = db.LastFailure();
  if (result) {
    if (mfgr.empty())
      result = Statement(db, "UPDATE Subscription SET lastCheck=0,lastDownload=0").Run();
    else
      result = Statement(db, "UPDATE Subscription SET lastCheck=0,lastDownload=0 WHERE mfgr=?")
                   .Bind(mfgr)
                   .Run();
  }
  return result ? db.CommitAndRelock() : result;
}

std::vector<Message> LoadEveryMessage(Database& db) {
  return ReadMessages(db, MessageSelection::Every());
}

void LoadMessages(Database& db, MessageList& list, const std::string& mfgr,
                  const Settings& settings) {
  if (!EnsureMessageTables(db)) {
    list = {};
    return;
  }
  MessageSelection selection = !mfgr.empty()        ? MessageSelection::Channel(mfgr)
                               : settings.OptedIn() ? MessageSelection::NotDeleted()
                                                    : MessageSelection::WelcomeOnly();
  if (MessageCopy* copy = CurrentCopy(db, mfgr.empty() ? nullptr : &mfgr)) {
    copy->Load(list, selection, platform::Now());
    return;
  }
  list = {};
  std::vector<Message> messages = ReadMessages(db, selection);
  int64_t now = platform::Now();
  for (Message& message : messages) Merge(list, std::move(message), now);
}

void LoadMessagesToMerge(Database& db, MessageList& list, const std::string& mfgr,
                         const std::vector<std::string>& ids, int64_t now) {
  list = {};
  if (!EnsureMessageTables(db)) return;
  if (MessageCopy* copy = CurrentCopy(db, &mfgr)) {
    copy->LoadToMerge(list, mfgr, ids, now);
    return;
  }
  for (Message& message : ReadMessages(db, MessageSelection::Channel(mfgr)))
    Merge(list, std::move(message), now);
}

namespace {

WriteResult SaveDirtyMessages(Database& db, MessageList& list, bool handOver) {
  if (!EnsureMessageTables(db)) return db.LastFailure();
  // The next order number is MAX(msgorder)+1 of the table. It is read once and then followed
  // here, since every row written in between goes through this loop; asking the table again
  // for each new message would scan it once per message.
  std::optional<int32_t> next;
  AddedTimes times;
  for (Message& message : list.messages) {
    if (!message.dirty) continue;
    if (message.msgorder < 1) {
      if (!next) next = NextMessageOrder(db);
      message.msgorder = *next;
    }
    if (message.IsEmpty()) continue;  // nothing is written, so the number stays free
    // The first failure ends the series: the rest stay dirty, to be written at the next save.
    if (WriteResult result = WriteMessage(db, message, times, handOver); !result) return result;
    // Past the largest number the table answers the largest again (its MAX()+1, read as 32 bits).
    if (next && message.msgorder >= *next)
      next = message.msgorder == std::numeric_limits<int32_t>::max() ? message.msgorder
                                                                      : message.msgorder + 1;
  }
  return {};
}

}  // namespace

WriteResult SaveDirty(Database& db, MessageList& list) { return SaveDirtyMessages(db, list, false); }

WriteResult SaveDirty(Database& db, MessageList&& list) { return SaveDirtyMessages(db, list, true); }

}  // namespace store

#include "store/message_store.h"

#include <algorithm>
#include <optional>

#include "platform/date_time.h"
#include "platform/text.h"
#include "platform/text_format.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/subscriptions.h"

namespace store {

using platform::Format;

namespace {

// Writes the message, assuming its tables exist; it stays dirty unless every statement succeeded.
WriteResult WriteMessage(Database& db, Message& message) {
  std::string id = SqlQuote(message.id);
  int64_t added = platform::ParseLocalDateTime(message.Param("added")).value_or(-1);
  WriteResult result = db.Write(
      Format("REPLACE INTO Message (msgid,mfgr,topic,added,deleted,read,msgorder) VALUES "
             "('%s','%s','%s',%lld,%d,%d,%d)",
             id, SqlQuote(message.Param("mfgr")), SqlQuote(message.Param("topic")),
             static_cast<long long>(added), message.deleted ? 1 : 0, message.unread ? 0 : 1,
             message.msgorder));
  if (!result) return result;
  if (message.deleted) {
    result = db.Write(Format("DELETE FROM MessageParam WHERE msgid='%s'", id));
  } else {
    for (const auto& [name, value] : message.params) {
      if (name == "mfgr" || name == "added" || name == "topic") continue;
      result = db.Write(
          Format("REPLACE INTO MessageParam (msgid,param,value) VALUES ('%s','%s','%s')", id,
                 SqlQuote(name), SqlQuote(value)));
      if (!result) break;
    }
  }
  if (result) message.dirty = false;
  return result;
}

int32_t NextMessageOrder(Database& db) {
  return std::max<int32_t>(1, platform::ParseInt32(db.NextId("msgorder", "Message")));
}

}  // namespace

bool EnsureMessageTables(Database& db) {
  return RunUntilFailure(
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
  std::string quoted = SqlQuote(id);
  QueryResult rows = db.Query(
      Format("SELECT mfgr,topic,added,deleted,read,msgorder FROM Message WHERE msgid='%s' ORDER "
             "BY added,msgorder",
             quoted));
  if (rows.size() != 1) return message;
  Row& row = rows[0];
  message.params["mfgr"] = row["mfgr"];
  message.params["topic"] = row["topic"];
  message.deleted = platform::ParseInt32(row["deleted"]) != 0;
  message.unread = platform::ParseInt32(row["read"]) == 0;
  message.msgorder = platform::ParseInt32(row["msgorder"]);
  message.params["added"] = platform::LocalDateText(platform::ParseInt64(row["added"]));
  for (Row& param :
       db.Query(Format("SELECT param,value FROM MessageParam WHERE msgid='%s'", quoted)))
    message.params[param["param"]] = param["value"];
  return message;
}

WriteResult SaveMessage(Database& db, Message& message) {
  if (message.IsEmpty()) return {};
  if (!EnsureMessageTables(db)) return db.LastFailure();
  return WriteMessage(db, message);
}

void AssignMessageOrder(Database& db, Message& message) {
  if (message.msgorder < 1) message.msgorder = NextMessageOrder(db);
}

WriteResult PurgeMessages(Database& db, const std::string& mfgr) {
  if (!EnsureMessageTables(db)) return db.LastFailure();
  std::string channel = SqlQuote(mfgr);
  QueryResult ids = db.Query(mfgr.empty()
                                 ? std::string("SELECT msgid FROM Message")
                                 : Format("SELECT msgid FROM Message WHERE mfgr='%s'", channel));
  WriteResult result;
  for (auto row = ids.begin(); result && row != ids.end(); ++row) {
    std::string id = SqlQuote((*row)["msgid"]);
    result = db.Write(Format("DELETE FROM MessageParam WHERE msgid='%s'", id));
    if (result) result = db.Write(Format("DELETE FROM Message WHERE msgid='%s'", id));
  }
  // The check times live in the subscriptions' table, made here when the store has none yet.
  if (result && !EnsureSubscriptionTables(db)) result = db.LastFailure();
  if (result)
    result = db.Write(
        mfgr.empty() ? std::string("UPDATE Subscription SET lastCheck=0,lastDownload=0")
                     : Format("UPDATE Subscription SET lastCheck=0,lastDownload=0 WHERE mfgr='%s'",
                              channel));
  return result ? db.CommitAndRelock() : result;
}

std::vector<Message> LoadEveryMessage(Database& db) {
  std::vector<Message> messages;
  for (Row& row : db.Query("SELECT msgid FROM Message ORDER BY added, msgorder"))
    messages.push_back(LoadMessage(db, row["msgid"]));
  return messages;
}

void LoadMessages(Database& db, MessageList& list, const std::string& mfgr,
                  const Settings& settings) {
  list = {};
  if (!EnsureMessageTables(db)) return;
  std::string sql;
  if (!mfgr.empty()) {
    sql = Format("SELECT msgid FROM Message WHERE mfgr='%s' ORDER BY added, msgorder",
                 SqlQuote(mfgr));
  } else {
    sql = "SELECT msgid FROM Message WHERE deleted = 0 ORDER BY added, msgorder";
    if (!settings.OptedIn())
      sql.replace(sql.find("WHERE"), 5,
                  std::string("WHERE msgid='") + WelcomeMessageId + "' AND ");
  }
  int64_t now = platform::Now();
  for (Row& row : db.Query(sql)) Merge(list, LoadMessage(db, row["msgid"]), now);
}

WriteResult SaveDirty(Database& db, MessageList& list) {
  if (!EnsureMessageTables(db)) return db.LastFailure();
  // The next order number is MAX(msgorder)+1 of the table. It is read once and then followed
  // here, since every row written in between goes through this loop; asking the table again
  // for each new message would scan it once per message.
  std::optional<int32_t> next;
  for (Message& message : list.messages) {
    if (!message.dirty) continue;
    if (message.msgorder < 1) {
      if (!next) next = NextMessageOrder(db);
      message.msgorder = *next;
    }
    if (message.IsEmpty()) continue;  // nothing is written, so the number stays free
    // The first failure ends the series: the rest stay dirty, to be written at the next save.
    if (WriteResult result = WriteMessage(db, message); !result) return result;
    if (next && message.msgorder >= *next) next = message.msgorder + 1;
  }
  return {};
}

}  // namespace store

#pragma once
// The message store as it read messages before it kept a copy of its tables: the ids in the
// store's order, then each message's row and parameter rows with queries of their own. Tests
// compare what the store loads, and what a check stores, with it.
#include <string>

#include "platform/date_time.h"
#include "platform/text.h"
#include "platform/text_format.h"
#include "store/database.h"
#include "store/message.h"

namespace testing_support {

// The stored messages as LoadMessages read them before the copy: the ids in the store's order,
// then each message's row and its parameter rows with a query of their own.
inline store::MessageList ReferenceLoad(store::Database& db, const std::string& mfgr, bool optedIn) {
  using namespace store;
  using platform::Format;
  std::string sql;
  if (!mfgr.empty()) {
    sql = Format("SELECT msgid FROM Message WHERE mfgr='%s' ORDER BY added, msgorder", SqlQuote(mfgr));
  } else {
    sql = "SELECT msgid FROM Message WHERE deleted = 0 ORDER BY added, msgorder";
    if (!optedIn) sql.replace(sql.find("WHERE"), 5, std::string("WHERE msgid='") + WelcomeMessageId + "' AND ");
  }
  MessageList list;
  int64_t now = platform::Now();
  for (Row& id : db.Query(sql)) {
    Message message;
    message.id = id["msgid"];
    std::string quoted = SqlQuote(message.id);
    QueryResult rows = db.Query(Format(
        "SELECT mfgr,topic,added,deleted,read,msgorder FROM Message WHERE msgid='%s' ORDER BY added,msgorder",
        quoted));
    if (rows.size() == 1) {
      Row& row = rows[0];
      message.params["mfgr"] = row["mfgr"];
      message.params["topic"] = row["topic"];
      message.deleted = platform::ParseInt32(row["deleted"]) != 0;
      message.unread = platform::ParseInt32(row["read"]) == 0;
      message.msgorder = platform::ParseInt32(row["msgorder"]);
      message.params["added"] = platform::LocalDateText(platform::ParseInt64(row["added"]));
      for (Row& param : db.Query(Format("SELECT param,value FROM MessageParam WHERE msgid='%s'", quoted)))
        message.params[param["param"]] = param["value"];
    }
    Merge(list, std::move(message), now);
  }
  return list;
}

// Everything a list holds, one line per fact, for comparing two lists.
inline std::string Dump(const store::MessageList& list) {
  using platform::Format;
  using store::Message;
  std::string text;
  for (const Message& m : list.messages) {
    text += Format("%s dirty=%d deleted=%d unread=%d order=%d\n", m.id, m.dirty, m.deleted,
                   m.unread, m.msgorder);
    for (const auto& [name, value] : m.params) text += "  " + name + "=" + value + "\n";
  }
  for (const auto& [id, position] : list.index) text += "index " + id + "=" + std::to_string(position) + "\n";
  return text;
}

// Every row of both tables with its row id, for comparing two stores.
inline std::string Tables(store::Database& db) {
  using platform::Format;
  using store::Row;
  std::string text;
  for (Row& row : db.Query("SELECT rowid AS r,* FROM Message ORDER BY rowid"))
    text += Format("M %s %s %s %s %s %s %s %s\n", row["r"], row["msgid"], row["mfgr"], row["topic"],
                   row["added"], row["deleted"], row["read"], row["msgorder"]);
  for (Row& row : db.Query("SELECT rowid AS r,typeof(msgid) AS t,* FROM MessageParam ORDER BY rowid"))
    text += Format("P %s %s:%s %s=%s\n", row["r"], row["t"], row["msgid"], row["param"], row["value"]);
  return text;
}

}  // namespace testing_support

#include "store/message_reader.h"

#include <string_view>
#include <unordered_map>

#include "platform/date_time.h"
#include "store/statement.h"

namespace store {
namespace {

// Per selection: its Message rows in the store's order, and the parameter rows of those same
// messages. The parameters are matched in SQL (p.msgid = m.msgid) rather than here, so that an id
// finds exactly the rows `msgid='<id>'` finds: the column is of INTEGER affinity, and an id
// that reads as a number matches the rows stored under that number.
struct SelectionSql {
  const char* rows;
  const char* params;
};

constexpr SelectionSql kSql[] = {
    // Every
    {"SELECT msgid,mfgr,topic,added,deleted,read,msgorder FROM Message ORDER BY added, msgorder",
     "SELECT m.msgid,p.param,p.value FROM Message m JOIN MessageParam p ON p.msgid=m.msgid"},
    // Channel
    {"SELECT msgid,mfgr,topic,added,deleted,read,msgorder FROM Message WHERE mfgr=? ORDER BY "
     "added, msgorder",
     "SELECT m.msgid,p.param,p.value FROM Message m JOIN MessageParam p ON p.msgid=m.msgid WHERE "
     "m.mfgr=?"},
    // NotDeleted
    {"SELECT msgid,mfgr,topic,added,deleted,read,msgorder FROM Message WHERE deleted = 0 ORDER BY "
     "added, msgorder",
     "SELECT m.msgid,p.param,p.value FROM Message m JOIN MessageParam p ON p.msgid=m.msgid WHERE "
     "m.deleted = 0"},
    // WelcomeOnly
    {"SELECT msgid,mfgr,topic,added,deleted,read,msgorder FROM Message WHERE msgid=? AND deleted "
     "= 0 ORDER BY added, msgorder",
     "SELECT m.msgid,p.param,p.value FROM Message m JOIN MessageParam p ON p.msgid=m.msgid WHERE "
     "m.msgid=? AND m.deleted = 0"},
};

void BindSelection(Statement& statement, const MessageSelection& selection) {
  if (selection.kind == MessageSelection::Kind::Channel) statement.Bind(selection.mfgr);
  if (selection.kind == MessageSelection::Kind::WelcomeOnly) statement.Bind(WelcomeMessageId);
}

}  // namespace

std::vector<Message> ReadMessages(Database& db, const MessageSelection& selection) {
  const SelectionSql& sql = kSql[static_cast<int>(selection.kind)];
  std::vector<Message> messages;
  {
    Statement rows(db, sql.rows);
    BindSelection(rows, selection);
    // Most messages of a store arrived on a few days: each day's text is made once.
    std::unordered_map<int64_t, std::string> dates;
    while (rows.Next()) {
      Message& message = messages.emplace_back();
      message.id = rows.Text(0);
      message.params.emplace("mfgr", rows.Text(1));
      message.params.emplace("topic", rows.Text(2));
      int64_t added = rows.Int64(3);
      auto date = dates.find(added);
      if (date == dates.end()) date = dates.emplace(added, platform::LocalDateText(added)).first;
      message.params.emplace("added", date->second);
      message.deleted = rows.Int32(4) != 0;
      message.unread = rows.Int32(5) == 0;
      message.msgorder = rows.Int32(6);
    }
  }
  if (messages.empty()) return messages;

  std::unordered_map<std::string_view, size_t> position;
  position.reserve(messages.size());
  for (size_t i = 0; i < messages.size(); ++i) position.emplace(messages[i].id, i);
  Statement params(db, sql.params);
  BindSelection(params, selection);
  while (params.Next()) {
    auto found = position.find(params.View(0));
    if (found == position.end()) continue;  // not among the rows read (the read stopped early)
    messages[found->second].params.insert_or_assign(params.Text(1), params.Text(2));
  }
  return messages;
}

}  // namespace store

/*
 * Stores channels and their topics in five tables and reads them back. A channel's title lives in
 * Channel and its other parameters in ChannelParam. A topic's channel and topic codes live in
 * Topic, its other parameters in TopicParam and its field names in TopicField. Each save replaces
 * the main row, deletes the item's parameter rows and inserts them again, skipping the rest once a
 * statement fails; SaveChannel then saves each topic the same way.
 */
#include "store/catalogue.h"

#include <optional>

#include "store/database.h"
#include "store/schema.h"
#include "store/statement.h"

namespace store {

bool EnsureChannelTables(Database& db) {
  return EnsureSchema(
      db, {"CREATE TABLE IF NOT EXISTS Channel ( mfgr TEXT NOT NULL PRIMARY KEY, title TEXT NOT "
           "NULL )",
           "CREATE TABLE IF NOT EXISTS ChannelParam ( mfgr TEXT NOT NULL, param TEXT NOT NULL, "
           "value TEXT NOT NULL, PRIMARY KEY(mfgr,param) )"});
}

bool EnsureTopicTables(Database& db) {
  return EnsureSchema(
      db, {"CREATE TABLE IF NOT EXISTS Topic ( topicid INTEGER PRIMARY KEY AUTOINCREMENT, mfgr "
           "TEXT NOT NULL, topic TEXT NOT NULL, UNIQUE(mfgr,topic) )",
           "CREATE INDEX IF NOT EXISTS Topic_mfgr ON Topic (mfgr)",
           "CREATE TABLE IF NOT EXISTS TopicParam ( topicid INTEGER NOT NULL, param TEXT NOT "
           "NULL, value TEXT NOT NULL, PRIMARY KEY (topicid,param) )",
           "CREATE TABLE IF NOT EXISTS TopicField ( topicid INTEGER NOT NULL, field TEXT NOT "
           "NULL, PRIMARY KEY (topicid,field) )"});
}

Channel LoadChannel(Database& db, const std::string& code) {
  Channel channel(code);
  {
    Statement title(db, "SELECT title FROM Channel WHERE mfgr=?");
    title.Bind(code);
    // With no Channel row, or more than one, the channel comes back with its code only: no
    // parameters and no topics.
    if (!title.Next()) return channel;
    std::string text = title.Text(0);
    if (title.Next()) return channel;  // not exactly one row
    channel.params["channel_title"] = text;
  }
  {
    Statement param(db, "SELECT param, value FROM ChannelParam WHERE mfgr=?");
    param.Bind(code);
    while (param.Next()) channel.params[param.Text(0)] = param.Text(1);
  }
  std::vector<std::string> topicIds;  // read whole before each topic is read
  {
    // The natural join matches on topicid, the only column both tables share, so a topic with no
    // topic_title parameter is never loaded; the rest come in order of that title.
    Statement topics(db,
                     "SELECT topicid FROM Topic t NATURAL JOIN TopicParam p WHERE mfgr=? AND "
                     "p.param='topic_title' ORDER BY p.value");
    topics.Bind(code);
    while (topics.Next()) topicIds.push_back(topics.Text(0));
  }
  for (const std::string& topicId : topicIds) {
    Topic topic = LoadTopic(db, topicId, channel);
    // The channel's code replaces whatever mfgr the Topic row held.
    topic.params["mfgr"] = channel.code;
    channel.topics.push_back(std::move(topic));
  }
  return channel;
}

WriteResult SaveChannel(Database& db, Channel& channel) {
  if (!EnsureChannelTables(db)) return db.LastFailure();
  const std::string& mfgr = channel.code;
  std::string title = Param(channel.params, "channel_title");
  WriteResult result =
      Statement(db, "REPLACE INTO Channel (mfgr,title) VALUES (?,?)").Bind(mfgr).Bind(title).Run();
  if (result) result = Statement(db, "DELETE FROM ChannelParam WHERE mfgr=?").Bind(mfgr).Run();
  // channel_title is skipped because it was written to Channel.title above.
  for (auto param = channel.params.begin(); result && param != channel.params.end(); ++param) {
    if (param->first == "channel_title") continue;
    result = Statement(db, "INSERT INTO ChannelParam (mfgr,param,value) VALUES (?,?,?)")
                 .Bind(mfgr)
                 .Bind(param->first)
                 .Bind(param->second)
                 .Run();
  }
  // SaveTopic may assign topicId, which is why the channel is taken by non-const reference.
  for (auto topic = channel.topics.begin(); result && topic != channel.topics.end(); ++topic)
    result = SaveTopic(db, *topic);
  return result;
}

ChannelList LoadAllChannels(Database& db) {
  ChannelList channels;
  // When either schema cannot be made the list is empty.
  if (!EnsureChannelTables(db) || !EnsureTopicTables(db)) return channels;
  std::vector<std::string> codes;  // read whole before each channel is read
  {
    Statement rows(db, "SELECT mfgr FROM Channel ORDER BY title");
    while (rows.Next()) codes.push_back(rows.Text(0));
  }
  for (const std::string& code : codes) channels.push_back(LoadChannel(db, code));
  return channels;
}

Topic LoadTopic(Database& db, const std::string& topicId, const Channel& channel) {
  Topic topic(channel.code);
  topic.topicId = topicId;
  {
    Statement row(db, "SELECT mfgr,topic FROM Topic WHERE topicid=?");
    row.Bind(topicId);
    // A missing or duplicated Topic row leaves the topic with its id and channel code only.
    if (!row.Next()) return topic;
    std::string mfgr = row.Text(0), code = row.Text(1);
    if (row.Next()) return topic;  // not exactly one row
    topic.params["mfgr"] = mfgr;
    topic.params["topic"] = code;
  }
  {
    // TopicParam rows are read afterwards, so one named mfgr or topic would override the Topic
    // row's values.
    Statement param(db, "SELECT param,value FROM TopicParam WHERE topicid=?");
    param.Bind(topicId);
    while (param.Next()) topic.params[param.Text(0)] = param.Text(1);
  }
  // Field names come in whatever order SQLite returns, as the query has no ORDER BY.
  Statement field(db, "SELECT field FROM TopicField WHERE topicid=?");
  field.Bind(topicId);
  while (field.Next()) topic.fields.push_back(field.Text(0));
  return topic;
}

WriteResult SaveTopic(Database& db, Topic& topic) {
  if (!EnsureTopicTables(db)) return db.LastFailure();
  std::string mfgr = Param(topic.params, "mfgr");
  std::string code = TopicCode(topic);
  // An empty id is resolved by first looking up the same channel and topic code, so a resave keeps
  // its id. The found id is reused only when exactly one row matches; otherwise NextId gives
  // MAX(topicid)+1, for example "8" when ids 3 and 7 are stored, or "1" on an empty table.
  if (topic.topicId.empty()) {
    std::optional<std::string> found;
    {
      Statement existing(db, "SELECT topicid from Topic WHERE mfgr=? AND topic=?");
      existing.Bind(mfgr).Bind(code);
      if (existing.Next()) {
        found = existing.Text(0);
        if (existing.Next()) found.reset();  // not exactly one row
      }
    }
    topic.topicId = found ? *found : db.NextId("topicid", "Topic");
  }
  // The id goes in as text, as the quoted literal it always was; the column stores it as a number.
  const std::string& id = topic.topicId;
  // REPLACE deletes any row that clashes on topicid or on the UNIQUE(mfgr,topic) pair before
  // inserting.
  WriteResult result = Statement(db, "REPLACE INTO Topic (topicid,topic,mfgr) VALUES (?,?,?)")
                           .Bind(id)
                           .Bind(code)
                           .Bind(mfgr)
                           .Run();
  if (result) result = Statement(db, "DELETE FROM TopicParam WHERE topicid=?").Bind(id).Run();
  for (auto param = topic.params.begin(); result && param != topic.params.end(); ++param) {
    // mfgr and topic are kept in Topic's columns, not as parameters.
    if (param->first == "mfgr" || param->first == "topic") continue;
    result = Statement(db, "INSERT INTO TopicParam (topicid,param,value) VALUES (?,?,?)")
                 .Bind(id)
                 .Bind(param->first)
                 .Bind(param->second)
                 .Run();
  }
  if (result) result = Statement(db, "DELETE FROM TopicField WHERE topicid=?").Bind(id).Run();
  for (auto field = topic.fields.begin(); result && field != topic.fields.end(); ++field)
    result = Statement(db, "INSERT INTO TopicField (topicid,field) VALUES (?,?)")
                 .Bind(id)
                 .Bind(*field)
                 .Run();
  return result;
}

}  // namespace store

#include "store/catalogue.h"

#include <algorithm>

#include "platform/text.h"
#include "platform/text_format.h"
#include "store/database.h"
#include "store/schema.h"

namespace store {

using platform::Format;

std::string Param(const ParamMap& params, const std::string& name) {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

std::string TopicCode(const Topic& topic) { return Param(topic.params, "topic"); }

bool EnsureChannelTables(Database& db) {
  return RunUntilFailure(
      db, {"CREATE TABLE IF NOT EXISTS Channel ( mfgr TEXT NOT NULL PRIMARY KEY, title TEXT NOT "
           "NULL )",
           "CREATE TABLE IF NOT EXISTS ChannelParam ( mfgr TEXT NOT NULL, param TEXT NOT NULL, "
           "value TEXT NOT NULL, PRIMARY KEY(mfgr,param) )"});
}

bool EnsureTopicTables(Database& db) {
  return RunUntilFailure(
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
  std::string mfgr = SqlQuote(code);
  QueryResult title = db.Query(Format("SELECT title FROM Channel WHERE mfgr='%s'", mfgr));
  if (title.size() != 1) return channel;
  channel.params["channel_title"] = title[0]["title"];
  for (Row& row : db.Query(Format("SELECT param, value FROM ChannelParam WHERE mfgr='%s'", mfgr)))
    channel.params[row["param"]] = row["value"];
  QueryResult topics = db.Query(Format(
      "SELECT topicid FROM Topic t NATURAL JOIN TopicParam p WHERE mfgr='%s' AND "
      "p.param='topic_title' ORDER BY p.value",
      mfgr));
  for (Row& row : topics) {
    Topic topic = LoadTopic(db, row["topicid"], channel);
    topic.params["mfgr"] = channel.code;
    channel.topics.push_back(std::move(topic));
  }
  return channel;
}

WriteResult SaveChannel(Database& db, Channel& channel) {
  if (!EnsureChannelTables(db)) return db.LastFailure();
  std::string mfgr = SqlQuote(channel.code);
  WriteResult result = db.Write(Format("REPLACE INTO Channel (mfgr,title) VALUES ('%s','%s')", mfgr,
                                       SqlQuote(Param(channel.params, "channel_title"))));
  if (result) result = db.Write(Format("DELETE FROM ChannelParam WHERE mfgr='%s'", mfgr));
  for (auto param = channel.params.begin(); result && param != channel.params.end(); ++param) {
    if (param->first == "channel_title") continue;
    result = db.Write(Format("INSERT INTO ChannelParam (mfgr,param,value) VALUES ('%s','%s','%s')",
                             mfgr, SqlQuote(param->first), SqlQuote(param->second)));
  }
  for (auto topic = channel.topics.begin(); result && topic != channel.topics.end(); ++topic)
    result = SaveTopic(db, *topic);
  return result;
}

ChannelList LoadAllChannels(Database& db) {
  ChannelList channels;
  if (!EnsureChannelTables(db) || !EnsureTopicTables(db)) return channels;
  for (Row& row : db.Query("SELECT mfgr FROM Channel ORDER BY title"))
    channels.push_back(LoadChannel(db, row["mfgr"]));
  return channels;
}

ChannelList::iterator FindChannel(ChannelList& list, const std::string& code) {
  return std::find_if(list.begin(), list.end(),
                      [&](const Channel& c) { return platform::EqualsNoCase(c.code, code); });
}

ChannelList::const_iterator FindChannel(const ChannelList& list, const std::string& code) {
  return FindChannel(const_cast<ChannelList&>(list), code);
}

Topic LoadTopic(Database& db, const std::string& topicId, const Channel& channel) {
  Topic topic(channel.code);
  topic.topicId = topicId;
  std::string id = SqlQuote(topicId);
  QueryResult row = db.Query(Format("SELECT mfgr,topic FROM Topic WHERE topicid='%s'", id));
  if (row.size() != 1) return topic;
  topic.params["mfgr"] = row[0]["mfgr"];
  topic.params["topic"] = row[0]["topic"];
  for (Row& param : db.Query(Format("SELECT param,value FROM TopicParam WHERE topicid='%s'", id)))
    topic.params[param["param"]] = param["value"];
  for (Row& field : db.Query(Format("SELECT field FROM TopicField WHERE topicid='%s'", id)))
    topic.fields.push_back(field["field"]);
  return topic;
}

WriteResult SaveTopic(Database& db, Topic& topic) {
  if (!EnsureTopicTables(db)) return db.LastFailure();
  std::string mfgr = SqlQuote(Param(topic.params, "mfgr"));
  std::string code = SqlQuote(TopicCode(topic));
  if (topic.topicId.empty()) {
    QueryResult found = db.Query(
        Format("SELECT topicid from Topic WHERE mfgr='%s' AND topic='%s'", mfgr, code));
    topic.topicId = found.size() == 1 ? found[0]["topicid"] : db.NextId("topicid", "Topic");
  }
  std::string id = SqlQuote(topic.topicId);
  WriteResult result = db.Write(
      Format("REPLACE INTO Topic (topicid,topic,mfgr) VALUES ('%s','%s','%s')", id, code, mfgr));
  if (result) result = db.Write(Format("DELETE FROM TopicParam WHERE topicid='%s'", id));
  for (auto param = topic.params.begin(); result && param != topic.params.end(); ++param) {
    if (param->first == "mfgr" || param->first == "topic") continue;
    result = db.Write(Format("INSERT INTO TopicParam (topicid,param,value) VALUES ('%s','%s','%s')",
                             id, SqlQuote(param->first), SqlQuote(param->second)));
  }
  if (result) result = db.Write(Format("DELETE FROM TopicField WHERE topicid='%s'", id));
  for (auto field = topic.fields.begin(); result && field != topic.fields.end(); ++field)
    result = db.Write(Format("INSERT INTO TopicField (topicid,field) VALUES ('%s','%s')", id,
                             SqlQuote(*field)));
  return result;
}

TopicList::iterator FindTopic(TopicList& list, const std::string& code) {
  return std::find_if(list.begin(), list.end(),
                      [&](const Topic& t) { return platform::EqualsNoCase(TopicCode(t), code); });
}

TopicList::const_iterator FindTopic(const TopicList& list, const std::string& code) {
  return FindTopic(const_cast<TopicList&>(list), code);
}

}  // namespace store

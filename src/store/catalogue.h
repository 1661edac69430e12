#pragma once
// The channel and topic catalogue: channels (one per manufacturer code) with their topics and
// parameters, as the server lists them, kept in five tables so they can be shown and filtered
// offline. Nothing here commits; the caller commits. Writes stop at their first failure and
// answer with SQLite's text of it. Used from the user-interface thread only.
#include <map>
#include <string>
#include <vector>

#include "store/database.h"

namespace store {

using ParamMap = std::map<std::string, std::string>;

struct Topic {
  ParamMap params;                     // lower-case names; "mfgr" and "topic" once loaded/parsed
  std::string topicId;                 // row id in table Topic; "" until stored
  std::string channelCode;             // the channel it was built for
  std::vector<std::string> fields;     // registration-record fields the topic needs
  std::vector<std::string> messageIds; // ids of loaded messages of this topic

  Topic() = default;
  explicit Topic(std::string channel) : channelCode(std::move(channel)) {}
};

struct Channel {
  ParamMap params;            // lower-case names, "channel_title" among them
  std::string code;           // manufacturer code, upper case
  std::vector<Topic> topics;  // load order (by title) or reply order

  Channel() = default;
  explicit Channel(std::string channelCode) : code(std::move(channelCode)) {}
};

using ChannelList = std::vector<Channel>;
using TopicList = std::vector<Topic>;

// params["topic"], "" when absent.
std::string TopicCode(const Topic& topic);
// The value of a parameter, "" when absent.
std::string Param(const ParamMap& params, const std::string& name);

bool EnsureChannelTables(Database& db);
bool EnsureTopicTables(Database& db);

Channel LoadChannel(Database& db, const std::string& code);
WriteResult SaveChannel(Database& db, Channel& channel);
// Every stored channel, ordered by title.
ChannelList LoadAllChannels(Database& db);
// The first channel whose code equals `code` ignoring case, or end.
ChannelList::iterator FindChannel(ChannelList& list, const std::string& code);
ChannelList::const_iterator FindChannel(const ChannelList& list, const std::string& code);

Topic LoadTopic(Database& db, const std::string& topicId, const Channel& channel);
// Writes the topic, its parameters and field names; assigns topicId when it is "".
[[nodiscard]] WriteResult SaveTopic(Database& db, Topic& topic);
// The first topic whose code equals `code` ignoring case, or end.
TopicList::iterator FindTopic(TopicList& list, const std::string& code);
TopicList::const_iterator FindTopic(const TopicList& list, const std::string& code);

}  // namespace store

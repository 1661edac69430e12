#pragma once
// The channel and topic catalogue: channels (one per manufacturer code) with their topics and
// parameters, as the server lists them, kept in five tables so they can be shown and filtered
// offline. Nothing here commits; the caller commits. Writes stop at their first failure and
// answer with SQLite's text of it. Used from the user-interface thread only.
#include <string>

#include "model/channel.h"
#include "store/database.h"

namespace store {

using model::Channel;
using model::ChannelList;
using model::FindChannel;
using model::FindTopic;
using model::Param;
using model::ParamMap;
using model::Topic;
using model::TopicCode;
using model::TopicList;

bool EnsureChannelTables(Database& db);
bool EnsureTopicTables(Database& db);

Channel LoadChannel(Database& db, const std::string& code);
WriteResult SaveChannel(Database& db, Channel& channel);
// Every stored channel, ordered by title.
ChannelList LoadAllChannels(Database& db);

Topic LoadTopic(Database& db, const std::string& topicId, const Channel& channel);
// Writes the topic, its parameters and field names; assigns topicId when it is "".
[[nodiscard]] WriteResult SaveTopic(Database& db, Topic& topic);

}  // namespace store

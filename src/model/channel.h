#pragma once
// Channels (one per manufacturer code) with their topics and parameters, as the server lists
// them and the catalogue keeps them. Plain values.
#include <map>
#include <string>
#include <vector>

namespace model {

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

// The first channel whose code equals `code` ignoring case, or end.
ChannelList::iterator FindChannel(ChannelList& list, const std::string& code);
ChannelList::const_iterator FindChannel(const ChannelList& list, const std::string& code);

// The first topic whose code equals `code` ignoring case, or end.
TopicList::iterator FindTopic(TopicList& list, const std::string& code);
TopicList::const_iterator FindTopic(const TopicList& list, const std::string& code);

}  // namespace model

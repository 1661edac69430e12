/*
 * Looks up parameters, channels and topics by value. Channel and topic codes compare ignoring
 * case, and the first match in list order wins. The const overloads reuse the non-const searches
 * through const_cast; those searches only read.
 */
#include "model/channel.h"

#include <algorithm>

#include "platform/text.h"

namespace model {

std::string Param(const ParamMap& params, const std::string& name) {
  auto it = params.find(name);
  // A parameter set to "" and an absent one give the same result.
  return it == params.end() ? std::string() : it->second;
}

std::string TopicCode(const Topic& topic) { return Param(topic.params, "topic"); }

ChannelList::iterator FindChannel(ChannelList& list, const std::string& code) {
  return std::find_if(list.begin(), list.end(),
                      [&](const Channel& c) { return platform::EqualsNoCase(c.code, code); });
}

ChannelList::const_iterator FindChannel(const ChannelList& list, const std::string& code) {
  return FindChannel(const_cast<ChannelList&>(list), code);
}

TopicList::iterator FindTopic(TopicList& list, const std::string& code) {
  return std::find_if(list.begin(), list.end(),
                      [&](const Topic& t) { return platform::EqualsNoCase(TopicCode(t), code); });
}

TopicList::const_iterator FindTopic(const TopicList& list, const std::string& code) {
  return FindTopic(const_cast<TopicList&>(list), code);
}

}  // namespace model

#pragma once
// The catalogue both check benchmarks run on: `channels` channels of one topic "t" each, stored,
// subscribed in the document, each with one registration record. `code` names channel c.
#include <functional>
#include <string>
#include <utility>

#include "engine/murmex_doc.h"
#include "store/catalogue.h"

inline void StoreSubscribedCatalogue(store::Database& db, engine::CMurmexDoc& doc, int channels,
                                     const std::function<std::string(int)>& code) {
  store::Subscriptions subscriptions;
  for (int c = 0; c < channels; ++c) {
    store::Channel channel(code(c));
    channel.params["channel_title"] = code(c);
    store::Topic topic(code(c));
    topic.params = {{"mfgr", code(c)}, {"topic", "t"}, {"topic_title", "t"}};
    channel.topics.push_back(topic);
    (void)store::SaveChannel(db, channel);
    store::TopicSubscription sub;
    sub.mfgr = code(c);
    sub.topic = "t";
    store::Add(subscriptions, sub);
    store::RegRecord record;
    record.fields = {{"MFGR", code(c)}, {"MODL", "Aero 15"}};
    doc.AddRegistrationRecords(code(c), {record});
  }
  doc.ReplaceSubscriptions(std::move(subscriptions));
}

// The check cycle: for every channel with subscribed topics (and the maker's own update topic
// when automatic updates are on) the server's offers for the channel's records become stored
// messages, filtered on this machine and merged without losing what the user did with them.
// It runs as a ServerOperation: one request per channel, each reply handled before the next
// channel is prepared.
//
// A reply is merged into the channel's stored messages as they stood when its request was
// prepared. Of those only the ones the merge can change (an offer's id) and the ones past their
// end time (loading marks them deleted) are loaded: they are all that saving the list writes, so
// the store gets exactly the writes a merge into the whole channel would make, without every
// stored message being copied for each check. The merged lists are written in one series once
// the last reply is in, which costs less than writing between the exchanges; a cycle that ends
// early writes the lists it has, so the channels that answered keep their messages.
#include <optional>
#include <set>
#include <stdexcept>

#include "engine/channel_request.h"
#include "engine/client_settings.h"
#include "engine/filter_context.h"
#include "engine/murmex_doc.h"
#include "engine/recorded_check.h"
#include "platform/date_time.h"
#include "platform/product.h"
#include "platform/res_string.h"
#include "platform/trace.h"
#include "store/message_store.h"

namespace engine {

class CheckCycle final : public ServerOperation {
 public:
  CheckCycle(CMurmexDoc& doc, server::CancelToken cancel) : doc_(doc), cancel_(std::move(cancel)) {}
  // A cycle dropped before its end keeps what it received, as one that ended early does.
  ~CheckCycle() override { Settle(); }

  bool Advance() override;
  void Send() override;
  void Settle() override;

 private:
  // One channel's request, copied so that sending it touches nothing of the document.
  struct Request {
    server::ClientInfo info;
    store::RecordList records;
    store::TopicList topics;
    store::Subscriptions subscriptions;
    std::string usid;
  };

  void Start();
  // Prepares the request of the next channel that takes part; false when none is left.
  bool PrepareNext();
  // Filters the offers of the channel asked last, merges them for writing, and stamps its topics.
  void Receive();
  // Writes the merged lists of the channels answered so far and the subscriptions.
  store::WriteResult Write();
  void Finish();
  // A failed write: nothing of the cycle is stored, and the subscriptions' times go back too, so
  // that the next check asks for the same offers again. Fail also throws it.
  void Discard(const store::WriteResult& result);
  [[noreturn]] void Fail(const store::WriteResult& result);

  CMurmexDoc& doc_;
  server::CancelToken cancel_;
  std::unique_ptr<server::ServerApi> api_;
  server::ClientInfo info_;
  bool autoUpdates_ = false;
  bool started_ = false;
  bool begun_ = false;  // the cycle's transaction is open
  bool ended_ = false;  // written and committed, or discarded
  bool arrived_ = false;
  store::Subscriptions before_;  // as saved when the cycle started
  size_t nextChannel_ = 0;
  // The channel asked last: its request, the reply, and what its reply is merged into.
  bool asked_ = false;
  Request request_;
  store::MessageList offers_;
  store::MessageList working_;
  std::vector<store::MessageList> received_;  // merged lists not written yet
  std::string code_;
  int64_t now_ = 0;
  int64_t loadedAt_ = 0;  // the moment the channel's stored messages count as loaded
};

std::unique_ptr<ServerOperation> CMurmexDoc::CheckCycleOperation(server::CancelToken cancel) {
  return std::make_unique<CheckCycle>(*this, std::move(cancel));
}

bool CheckCycle::Advance() {
  if (!started_) Start();
  if (asked_) {
    asked_ = false;
    Receive();
  }
  if (PrepareNext()) return true;
  Finish();
  return false;
}

void CheckCycle::Send() {
  offers_ = api_->GetOffersForRecords(request_.info, request_.records, request_.topics,
                                      request_.subscriptions, request_.usid);
}

void CheckCycle::Start() {
  started_ = true;
  CMurmexDoc::ThrowIfFailed(doc_.SaveState());  // everything changed so far is committed first
  info_ = DescribeClient(doc_.Host(), doc_.Settings());
  api_ = doc_.OpenServer(cancel_);
  autoUpdates_ = doc_.Settings().IsOn(store::Setting::kAutomaticUpdates);
  doc_.lastCheck_.clear();
  // The cycle is committed as one transaction.
  before_ = doc_.subscriptions_;
  if (store::WriteResult begun = CMurmexDoc::Traced(doc_.Db().BeginTransaction(), "check"); !begun)
    Fail(begun);
  begun_ = true;
}

bool CheckCycle::PrepareNext() {
  const store::ChannelList& channels = doc_.channels_;
  while (nextChannel_ < channels.size() &&
         !TakesPart(channels[nextChannel_], doc_.subscriptions_, autoUpdates_))
    ++nextChannel_;
  if (nextChannel_ == channels.size()) return false;
  const store::Channel& channel = channels[nextChannel_++];
  code_ = channel.code;
  now_ = doc_.environment_.now();
  request_.topics = TopicsToAsk(channel, doc_.subscriptions_, autoUpdates_, now_);
  request_.records = RecordsToSend(doc_.registrationRecords_, code_, now_);
  info_["mfgr"] = code_;
  request_.info = info_;
  request_.subscriptions = doc_.subscriptions_;
  request_.usid = doc_.Settings().Get(store::Setting::kUserId);

  ChannelCheck& report = doc_.lastCheck_.emplace_back();
  report.code = code_;
  for (const store::Topic& topic : request_.topics) report.topicsAsked.push_back(store::TopicCode(topic));

  if (platform::LogEnabled(platform::LogLevel::kDebug))
    platform::LogDebug("check: asking channel " + code_ + " for " +
                       std::to_string(request_.topics.size()) + " topics with " +
                       std::to_string(request_.records.size()) + " records");
  working_ = {};
  loadedAt_ = platform::Now();  // loading judges end times by the system clock
  offers_ = {};
  asked_ = true;
  return true;
}

void CheckCycle::Receive() {
  ChannelCheck& report = doc_.lastCheck_.back();
  report.offersReceived = offers_.messages.size();
  platform::LogDebug("check: channel " + code_ + " sent " + std::to_string(report.offersReceived) +
                     " offers");
  std::vector<store::Message*> passed;
  std::vector<std::string> ids;
  std::optional<FilterContext> context;  // made for the first filter, shared by the channel's
  for (store::Message& offer : offers_.messages) {
    if (doc_.Startup().testMode) offer.params["title"] = platform::ResString<platform::Text::kTestServerTitle>(offer.Param("title"));
    std::string filterText = offer.Param("message_filter");
    if (!filterText.empty()) {
      if (!context) context.emplace(doc_.Settings(), doc_.Host(), doc_.environment_.machineRoot);
      if (!PassesForRecords(request_.records, *context, filterText)) {
        platform::LogDebug("check: offer " + offer.id + " of channel " + code_ +
                           " dropped by its filter");
        report.dropped.push_back(offer);
        continue;
      }
    }
    passed.push_back(&offer);
    ids.push_back(offer.id);
  }
  std::set<std::string> offeredTopics;
  if (!offers_.messages.empty()) {
    store::LoadMessagesToMerge(doc_.Db(), working_, code_, ids, loadedAt_);
    for (store::Message* offer : passed) {
      offeredTopics.insert(offer->Param("topic"));
      if (store::HasEnded(*offer, now_)) ++report.offersExpired;
      store::Merge(working_, std::move(*offer), now_);
      ++report.offersStored;
    }
    arrived_ = true;
    received_.push_back(std::move(working_));
  }
  for (const std::string& topic : offeredTopics) {
    store::TopicSubscription key;
    key.mfgr = code_;
    key.topic = topic;
    store::SetLastCheckIfUnset(doc_.subscriptions_, key, now_);
    store::SetLastDownloadIfUnset(doc_.subscriptions_, key, now_);
  }
}

store::WriteResult CheckCycle::Write() {
  store::WriteResult result;
  for (auto list = received_.begin(); result && list != received_.end(); ++list)
    result = store::SaveDirty(doc_.Db(), std::move(*list));  // not used again
  received_.clear();
  return result ? store::SaveSubscriptions(doc_.Db(), doc_.subscriptions_) : result;
}

void CheckCycle::Settle() {
  if (!begun_ || ended_) return;
  ended_ = true;
  // Committed with the record of how the check ended.
  if (store::WriteResult written = CMurmexDoc::Traced(Write(), "check"); !written) Discard(written);
}

void CheckCycle::Finish() {
  ended_ = true;
  store::WriteResult written = Write();
  // The check and its record are committed together: one commit, and never one without the other.
  if (written && doc_.recording_) written = doc_.recording_->AppendSuccess();
  if (store::WriteResult committed = CMurmexDoc::Traced(doc_.Db().EndTransaction(written), "check"); !committed)
    Fail(committed);
  if (arrived_ || doc_.messages_.messages.empty()) doc_.ReloadMessages();
  doc_.RebuildDisplayList();
  doc_.UpdateAllViews(HINT_MESSAGES_CHANGED);
}

void CheckCycle::Discard(const store::WriteResult& result) {
  ended_ = true;
  received_.clear();
  (void)doc_.Db().EndTransaction(result);  // rolls back; the result stays the write's
  doc_.subscriptions_ = std::move(before_);
  for (ChannelCheck& report : doc_.lastCheck_) report.offersStored = report.offersExpired = 0;
}

void CheckCycle::Fail(const store::WriteResult& result) {
  Discard(result);
  CMurmexDoc::ThrowIfFailed(result);
  throw std::logic_error("a failed write reported success");
}

}  // namespace engine

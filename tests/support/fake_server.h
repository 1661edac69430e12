#pragma once
// A server in the test's hands, for the document and the window where the wire is not the point:
// fixed replies, a record of the requests, and requests that wait on the worker thread until the
// test lets them through or their exchange is cancelled. Header-only: the layers that use it
// link the server layer themselves.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/proxy_error.h"
#include "server/server_api.h"

namespace testing_support {

class FakeServer {
 public:
  // The replies (read when a request is answered).
  store::ChannelList catalogue;
  std::map<std::string, std::vector<store::Message>> offers;  // by channel code
  bool reachable = true;
  // When set, every request that arrives (once let through) fails with this text as ProxyError.
  std::string failure;

  // An offer as the transport makes one: unread, to be written, with its channel and topic.
  static store::Message Offer(const std::string& id, const std::string& mfgr, const std::string& topic) {
    store::Message offer;
    offer.id = id;
    offer.params = {{"mfgr", mfgr}, {"topic", topic}, {"url", "http://x/" + id}, {"title", "T " + id}};
    offer.dirty = offer.unread = true;
    return offer;
  }

  // While held, every request waits until Release or its cancellation.
  void Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Waits until `count` requests have arrived; false after 10 s.
  bool WaitForRequests(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return requests_.size() >= count; });
  }
  // "registerNewClient", "getAllChannelsWithInfo" and "getOffersForRecords <channel>", in order.
  std::vector<std::string> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // For DocumentEnvironment::openServer.
  auto Opener() {
    return [this](const std::string&, server::CancelToken cancel) -> std::unique_ptr<server::ServerApi> {
      return std::make_unique<Api>(*this, std::move(cancel));
    };
  }

 private:
  class Api : public server::ServerApi {
   public:
    Api(FakeServer& server, server::CancelToken cancel) : server_(server), cancel_(std::move(cancel)) {}
    bool Reachable() const override { return server_.reachable; }
    bool RegisterNewClient(const server::ClientInfo&, const std::string&, const std::string&) override {
      server_.Arrive("registerNewClient", cancel_);
      return true;
    }
    store::ChannelList GetAllChannelsWithInfo(const server::ClientInfo&) override {
      server_.Arrive("getAllChannelsWithInfo", cancel_);
      return server_.catalogue;
    }
    store::MessageList GetOffersForRecords(const server::ClientInfo& info, const store::RecordList&,
                                           const store::TopicList&, const store::Subscriptions&,
                                           const std::string&) override {
      std::string code = store::Param(info, "mfgr");
      server_.Arrive("getOffersForRecords " + code, cancel_);
      store::MessageList list;
      for (const store::Message& offer : server_.offers[code]) store::Merge(list, offer, 0);
      return list;
    }

   private:
    FakeServer& server_;
    server::CancelToken cancel_;
  };

  void Arrive(const std::string& request, const server::CancelToken& cancel) {
    std::unique_lock lock(mutex_);
    requests_.push_back(request);
    changed_.notify_all();
    auto cancelled = [&] { return cancel && cancel->Cancelled(); };
    // A cancellation notifies nobody: it is looked at every few milliseconds, as the transport does.
    while (held_ && !cancelled()) changed_.wait_for(lock, std::chrono::milliseconds(5));
    if (cancelled()) throw server::CancelledError();
    if (!failure.empty()) throw server::ProxyError(failure, -2);
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  std::vector<std::string> requests_;
};

}  // namespace testing_support

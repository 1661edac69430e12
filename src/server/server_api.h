#pragma once
// The document's exchanges with the vendor's server behind one interface: the connectivity test
// and the three server methods. Production: ServerConnection (XML-RPC over libcurl); the tests of
// the engine and the window use fakes where the wire is not the point. One object serves one
// operation of the document. Its methods may run on a worker thread, one call at a time; every
// failure is a ProxyError, a cancelled exchange a CancelledError.
#include <memory>
#include <string>

#include "server/cancellation.h"
#include "server/host_info.h"
#include "model/channel.h"
#include "model/message.h"
#include "model/reg_record.h"
#include "model/subscription.h"

namespace server {

class ServerApi {
 public:
  virtual ~ServerApi() = default;

  // Whether a request can leave now (an endpoint on this machine needs no network).
  virtual bool Reachable() const = 0;

  virtual bool RegisterNewClient(const ClientInfo& clientInfo, const std::string& usid,
                                 const std::string& sourceManufacturer) = 0;
  virtual model::ChannelList GetAllChannelsWithInfo(const ClientInfo& clientInfo) = 0;
  // The offers of one channel (clientInfo["mfgr"]) for its records and topics. `usid` goes
  // into every record's data as "USID".
  virtual model::MessageList GetOffersForRecords(const ClientInfo& clientInfo,
                                                 const model::RecordList& records,
                                                 const model::TopicList& topics,
                                                 const model::Subscriptions& subscriptions,
                                                 const std::string& usid) = 0;
};

// The production API for the endpoint `url`, sending `host`'s user agent, its exchanges ended by
// `cancel` (may be null).
std::unique_ptr<ServerApi> OpenServerApi(const std::string& url, const HostInfo& host,
                                         CancelToken cancel);

}  // namespace server

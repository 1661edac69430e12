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
#include "store/catalogue.h"
#include "store/message.h"
#include "store/registration_records.h"
#include "store/subscriptions.h"

namespace server {

class ServerApi {
 public:
  virtual ~ServerApi() = default;

  // Whether a request can leave now (an endpoint on this machine needs no network).
  virtual bool Reachable() const = 0;

  virtual bool RegisterNewClient(const ClientInfo& clientInfo, const std::string& usid,
                                 const std::string& sourceManufacturer) = 0;
  virtual store::ChannelList GetAllChannelsWithInfo(const ClientInfo& clientInfo) = 0;
  // The offers of one channel (clientInfo["mfgr"]) for its records and topics. `usid` goes
  // into every record's data as "USID".
  virtual store::MessageList GetOffersForRecords(const ClientInfo& clientInfo,
                                                 const store::RecordList& records,
                                                 const store::TopicList& topics,
                                                 const store::Subscriptions& subscriptions,
                                                 const std::string& usid) = 0;
};

// The production API for the endpoint `url`, its exchanges ended by `cancel` (may be null).
// Made on the user-interface thread: it reads the process's client description for the user agent.
std::unique_ptr<ServerApi> OpenServerApi(const std::string& url, CancelToken cancel);

}  // namespace server

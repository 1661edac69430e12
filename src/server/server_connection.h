#pragma once
// The client's connection to the vendor's XML-RPC endpoint for one operation (a registration,
// a catalogue refresh or a whole check), and the three server methods that run on it. Every
// failure is a ProxyError. A call blocks the thread that makes it (the window makes its calls
// from a worker thread); the connection's cancellation ends the call in flight.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/host_info.h"
#include "server/proxy_error.h"
#include "server/rpc_call.h"
#include "server/rpc_value.h"
#include "server/server_api.h"
#include "model/channel.h"
#include "model/message.h"
#include "model/reg_record.h"
#include "model/subscription.h"

namespace server {

// The endpoint: "https://<service host>/zelplex/vumo/rpc/vumo.php", or in test mode
// "http://<test host>/zelplex/vumo/rpc/vumo.php?debug=1".
std::string ServerUrl(bool testMode);

// An address split by libcurl (any scheme): the scheme and host in lower case, the port only when
// the address names one, the path percent-decoded. User information is never part of the host.
struct UrlParts {
  std::string scheme, host, port, path;
};
std::optional<UrlParts> SplitUrl(const std::string& url);

// The host of an address as libcurl reads it (IPv6 in brackets); "" when it does not parse.
std::string UrlHost(const std::string& url);

// Whether a request to `url` can leave: there is no "work offline" state and no dial-up here, so
// a host on this machine always can, any other when the desktop's network monitor says the
// machine is online (platform/network.h).
bool EndpointReachable(const std::string& url);

// Whether a request to `url` would go over a metered connection (never for a host on this
// machine).
bool EndpointMetered(const std::string& url);

class CurlTransfer;

class ServerConnection : public ServerApi {
 public:
  // Splits the URL. A URL that does not split leaves the connection not ready: its first call
  // throws "No Internet connection detected." (-4). Whether the machine is online is Reachable.
  // Requests carry the user agent of `hostInfo`.
  ServerConnection(const std::string& url, const HostInfo& hostInfo, CancelToken cancel = nullptr);
  ~ServerConnection() override;

  bool Reachable() const override;
  bool Ready() const { return ready_; }
  const std::string& Host() const { return host_; }
  uint16_t Port() const { return port_; }
  const std::string& Path() const { return path_; }
  bool Secure() const { return secure_; }

  // Runs one method call and returns its reply value; throws ProxyError on any failure.
  // `plain` is tried on the reply first (see RpcCall::SetPlainReader): the value is None when it
  // took the reply.
  RpcValue Call(const std::string& methodName, RpcValue params,
                const RpcCall::PlainReader& plain = {});

  bool RegisterNewClient(const ClientInfo& clientInfo, const std::string& usid,
                         const std::string& sourceManufacturer) override;
  model::ChannelList GetAllChannelsWithInfo(const ClientInfo& clientInfo) override;
  model::MessageList GetOffersForRecords(const ClientInfo& clientInfo,
                                         const model::RecordList& records,
                                         const model::TopicList& topics,
                                         const model::Subscriptions& subscriptions,
                                         const std::string& usid) override;

 private:
  bool ready_ = false;
  std::string url_;
  CancelToken cancel_;
  std::string userAgent_;
  std::string host_;
  uint16_t port_ = 0;
  std::string path_;
  bool secure_ = false;
  // One pair of libcurl handles for all the connection's calls (a check makes one per channel),
  // which never overlap.
  std::unique_ptr<CurlTransfer> transfer_;
};

}  // namespace server

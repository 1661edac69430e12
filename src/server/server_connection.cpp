/*
 * Builds the endpoint address and splits addresses with libcurl's URL API. The constructor splits
 * its URL once into host, port, path with query and a secure flag, and sets ready_ only when all
 * checks pass. Call rebuilds a target from those parts and runs one RpcCall through a CurlTransfer
 * kept for later calls. A loopback host counts as always reachable and never metered.
 */
#include "server/server_connection.h"

#include <curl/curl.h>

#include <memory>
#include <utility>

#include "platform/network.h"
#include "platform/res_string.h"
#include "platform/text.h"
#include "server/curl_transfer.h"
#include "server/deployment.h"
#include "server/http_transfer.h"
#include "server/rpc_call.h"

namespace server {
namespace {

constexpr const char* kEndpointPath = "/zelplex/vumo/rpc/vumo.php";
constexpr size_t kMaxHostCharacters = 99;
constexpr size_t kMaxPathCharacters = 1024;

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Copies one part out of a parsed URL and frees libcurl's copy; a missing part or any error gives
// an empty string.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return {};
  std::string value = text;
  curl_free(text);
  return value;
}

}  // namespace

std::string ServerUrl(bool testMode) {
  Deployment deployment = LoadDeployment();
  if (testMode) return "http://" + deployment.testHost + kEndpointPath + "?debug=1";
  return "https://" + deployment.serviceHost + kEndpointPath;
}

std::optional<UrlParts> SplitUrl(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parts(curl_url());
  // This flag lets any scheme parse; UrlHost and the constructor omit it, so there a scheme
  // libcurl does not support gives an empty host or leaves the connection not ready.
  if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  return UrlParts{platform::ToLowerAscii(UrlPart(parts.get(), CURLUPART_SCHEME)),
                  platform::ToLowerAscii(UrlPart(parts.get(), CURLUPART_HOST)), UrlPart(parts.get(), CURLUPART_PORT),
                  UrlPart(parts.get(), CURLUPART_PATH, CURLU_URLDECODE)};
}

std::string UrlHost(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parts(curl_url());
  if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  return UrlPart(parts.get(), CURLUPART_HOST);
}

bool EndpointReachable(const std::string& url) {
  return platform::IsLoopbackHost(UrlHost(url)) || platform::IsNetworkUp();
}

bool EndpointMetered(const std::string& url) {
  return !platform::IsLoopbackHost(UrlHost(url)) && platform::IsNetworkMetered();
}

std::unique_ptr<ServerApi> OpenServerApi(const std::string& url, const HostInfo& host,
                                         CancelToken cancel) {
  return std::make_unique<ServerConnection>(url, host, std::move(cancel));
}

ServerConnection::ServerConnection(const std::string& url, const HostInfo& hostInfo,
                                   CancelToken cancel)
    : url_(url), cancel_(std::move(cancel)), userAgent_(hostInfo.UserAgent()) {
  TransportLibraryReady();  // libcurl's global set-up happens before any worker thread uses it
  std::unique_ptr<CURLU, UrlDeleter> parts(curl_url());
  bool split = parts && curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  std::string host = split ? UrlPart(parts.get(), CURLUPART_HOST) : "";
  if (!split) return;
  std::string scheme = platform::ToLowerAscii(UrlPart(parts.get(), CURLUPART_SCHEME));
  std::string port = UrlPart(parts.get(), CURLUPART_PORT);
  std::string path = UrlPart(parts.get(), CURLUPART_PATH);
  std::string query = UrlPart(parts.get(), CURLUPART_QUERY);
  // The query stays on the path so that a test-mode address ending in ?debug=1 still carries it in
  // Call's target.
  if (!query.empty()) path += "?" + query;
  // Only http and https pass, the host must be 1 to 99 characters and the path with its query at
  // most 1024; on any failure ready_ stays false and the fields keep their defaults.
  if ((scheme != "http" && scheme != "https") || host.empty() ||
      host.size() > kMaxHostCharacters || path.size() > kMaxPathCharacters)
    return;
  host_ = host;
  port_ = static_cast<uint16_t>(port.empty() ? (scheme == "https" ? 443 : 80) : platform::ParseInt32(port));
  path_ = path;
  secure_ = scheme == "https";
  ready_ = true;
}

ServerConnection::~ServerConnection() = default;

bool ServerConnection::Reachable() const { return EndpointReachable(url_); }

RpcValue ServerConnection::Call(const std::string& methodName, RpcValue params,
                                const RpcCall::PlainReader& plain) {
  if (cancel_ && cancel_->Cancelled()) throw CancelledError();
  if (!ready_) throw ProxyError(platform::ResString<platform::Text::kNoInternet>(), -4);
  // Each call is its own HTTP connection to host and port, for the path and query.
  // (An IPv6 host comes from the URL parser with its brackets.)
  std::string target =
      (secure_ ? "https://" : "http://") + host_ + ":" + std::to_string(port_) + path_;
  RpcCall call(target, userAgent_, methodName, secure_);
  call.SetCancellation(cancel_.get());
  // Created on the first call and reused by every later one on this connection.
  if (!transfer_) transfer_ = std::make_unique<CurlTransfer>();
  call.SetTransfer(transfer_.get());
  call.SetPlainReader(plain);
  for (RpcValue& param : std::move(params).TakeItems()) call.Params().Append(std::move(param));
  // A failed call that was cancelled throws CancelledError; any other failure throws ProxyError
  // with the call's own message and code.
  if (call.Execute()) return call.TakeResponse();
  if (call.Cancelled()) throw CancelledError();
  throw ProxyError(call.ErrorMessage(), call.ErrorCode());
}

}  // namespace server

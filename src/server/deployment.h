#pragma once
// The vendor's host names, with built-in defaults that the installer (or a test, or the demo)
// overrides with string values under HKLM "SOFTWARE\Quorvane Technologies\VUMO Client":
//   "ServiceHost"   host of the XML-RPC endpoint (https)            default rpc.vumo-service.net
//   "TestHost"      host of the test endpoint (http, "?debug=1")    default rpctest.vumo-service.net
//   "ServiceDomain" domain whose pages may run script               default vumo-service.net
//   "WebDomain"     vendor's web domain (update host)               default quorvane.com
//   "WebHost"       vendor's web host (help pages, reports)         default www.quorvane.com
//   "UpdateTrustAnchor"  a PEM file of certificates trusted, besides the system's store, as
//                   anchors for the signature of update downloads        default none
// A host may carry a port ("127.0.0.1:8080"). Read afresh at each call; safe from any thread.
#include <string>

#include "platform/product.h"

namespace server {

struct Deployment {
  std::string serviceHost;
  std::string testHost;
  std::string serviceDomain;
  std::string webDomain;
  std::string webHost;
  std::string updateTrustAnchor;
};

Deployment LoadDeployment();

using platform::kProductKey;

}  // namespace server

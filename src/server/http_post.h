#pragma once
// One HTTP POST with libcurl, with the options every transfer shares (http_transfer.h), no
// redirects followed, on a connection of its own. It blocks the calling thread until the transfer
// ends, fails, times out or is cancelled.
#include <cstdint>
#include <optional>
#include <string>

namespace server {

class Cancellation;
class CurlTransfer;

struct HttpPostRequest {
  std::string url;
  std::string userAgent;
  std::string body;
  // Largest body accepted; a larger announced Content-Length stops the transfer.
  uint64_t maxBody = 32u << 20;
  // When set, the transfer ends within a poll interval (50 ms) of its cancellation.
  const Cancellation* cancel = nullptr;
  // Handles the caller keeps for a series of requests (made for this one alone when null); each
  // request leaves them as new ones, whichever way it ended.
  CurlTransfer* transfer = nullptr;
};

struct HttpPostResult {
  int curlCode = 0;                           // 0: the transfer completed
  bool gotStatus = false;                     // a status line and its headers arrived
  long status = 0;
  std::optional<uint64_t> contentLength;      // absent when the reply announced none
  bool tooLarge = false;                      // the announced body exceeded maxBody
  bool stoppedEarly = false;                  // the transfer was ended on purpose after the headers
  bool cancelled = false;                     // the request's cancellation ended it
  std::string body;
};

HttpPostResult HttpPost(const HttpPostRequest& request);

// Time-outs of the transport: connecting, and receiving (no byte for that long).
struct TransportTimeouts {
  long connectSeconds = 60;
  long receiveSeconds = 60;
};
void SetTransportTimeouts(TransportTimeouts timeouts);
TransportTimeouts CurrentTransportTimeouts();

}  // namespace server

/*
 * Runs one XML-RPC call: Execute writes the request from the stored parameters, posts it over
 * HTTP, checks the exchange in a fixed order and then decodes the body, either through the plain
 * reader or as a value that ReadResult spreads into the typed result slots. Every failure goes
 * through Fail, which sets success, code and message together. The codes group the cause: -1 the
 * request could not be built, -2 transport or HTTP trouble, -3 an empty or unreadable reply;
 * otherwise a fault's own code.
 */
#include "server/rpc_call.h"

#include <cerrno>

#include "platform/res_string.h"
#include "platform/trace.h"
#include "server/cancellation.h"
#include "server/error_texts.h"
#include "server/http_post.h"
#include "server/rpc_xml.h"

namespace server {

using platform::ResString;
using platform::Text;

RpcCall::RpcCall(std::string url, std::string userAgent, std::string methodName, bool secure)
    : url_(std::move(url)),
      userAgent_(std::move(userAgent)),
      methodName_(std::move(methodName)),
      secure_(secure) {}

bool RpcCall::Fail(int32_t code, std::string message) {
  success_ = false;
  errorCode_ = code;
  errorMessage_ = std::move(message);
  return false;
}

bool RpcCall::Execute() {
  success_ = false;
  errorCode_ = -1;
  std::string xml = WriteRequest(methodName_, params_);
  // An empty document from WriteRequest is the only sign that the library failed, so no request is
  // sent.
  if (xml.empty()) return Fail(-1, ResString<Text::kCannotCreateXml>());

  HttpPostRequest request{url_, userAgent_, xml};
  request.cancel = cancel_;
  request.transfer = transfer_;
  HttpPostResult reply = HttpPost(request);
  if (platform::LogEnabled(platform::LogLevel::kDebug))
    platform::LogDebug("rpc: " + methodName_ + " to " + url_ + ": " + std::to_string(xml.size()) +
                       " bytes sent, status " + std::to_string(reply.status) + ", " +
                       std::to_string(reply.body.size()) + " bytes received");
  // The cancel flag is recorded first so that Cancelled is true only for this cause, and a
  // cancelled exchange is not checked any further.
  if ((cancelled_ = reply.cancelled)) return Fail(CancelledError::kCode, CancelledError().what());
  if (!reply.gotStatus)
    return Fail(-2, ResString<Text::kCannotSendRequest>(SystemErrorText(InternetErrorForCurl(reply.curlCode))));
  if (reply.status != 200) return Fail(-2, ResString<Text::kInvalidHttpCode>(static_cast<int>(reply.status)));
  if (!reply.contentLength)
    return Fail(-2, ResString<Text::kInvalidContentLength>(SystemErrorText(kErrorHeaderNotFound)));
  if (*reply.contentLength == 0) return Fail(-3, ResString<Text::kEmptyResponse>());
  // An announced body larger than the transport accepts is refused before it is read.
  if (reply.tooLarge) return Fail(-2, ResString<Text::kInvalidContentLength>(SystemErrorText(EFBIG)));
  // A body shorter than the announced length means the connection ended early; a libcurl error
  // takes precedence in the message.
  if (reply.curlCode != 0 || reply.body.size() < *reply.contentLength) {
    int error = reply.curlCode != 0 ? InternetErrorForCurl(reply.curlCode) : kErrorConnectionAborted;
    return Fail(-2, ResString<Text::kCannotReadResponse>(SystemErrorText(error)));
  }

  // Success is set before the body is read so that ReadResult's Fail can still turn it off, for a
  // None value or a fault struct.
  errorCode_ = 0;
  errorMessage_.clear();
  success_ = true;
  if (plainReader_ && plainReader_(reply.body)) return true;
  response_ = ReadResponse(reply.body);
  ReadResult();
  return success_;
}

void RpcCall::ReadResult() {
  stringResult_.clear();
  boolResult_ = false;
  intResult_ = 0;
  base64Result_.reset();
  switch (response_.Type()) {
    case RpcType::None:
      Fail(-3, ResString<Text::kInvalidResponse>());
      break;
    case RpcType::Base64:
      base64Result_ = response_.Text() + std::string(2, '\0');
      break;
    case RpcType::Boolean:
      boolResult_ = response_.BoolValue();
      break;
    case RpcType::Int:
      intResult_ = response_.IntValue();
      break;
    case RpcType::String:
      stringResult_ = response_.Text();
      break;
    case RpcType::Struct:
      // A fault: either member makes the call fail; a struct without them is a plain value.
      for (const auto& [name, value] : response_.Members()) {
        if (name == "faultCode") {
          errorCode_ = value.IntValue();
          success_ = false;
        } else if (name == "faultString") {
          errorMessage_ = value.Text();
          success_ = false;
        }
      }
      break;
    // Double, DateTime, Array, Empty and Mixed replies succeed with every result slot cleared;
    // their value stays readable through TakeResponse.
    default:
      break;
  }
}

}  // namespace server

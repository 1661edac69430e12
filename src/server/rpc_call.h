#pragma once
// One XML-RPC method call over one HTTP POST: builds the request, checks every step of the
// exchange and decodes the reply, faults included. Not reused; user-interface thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "server/rpc_value.h"

namespace server {

class Cancellation;
class CurlTransfer;

class RpcCall {
 public:
  using PlainReader = std::function<bool(std::string_view body)>;

  // `url` is the endpoint (scheme, host, port and path with query).
  RpcCall(std::string url, std::string userAgent, std::string methodName, bool secure);

  // The positional parameters; append before Execute.
  RpcValue& Params() { return params_; }
  // A cancellation that ends the exchange while it waits (see Cancelled).
  void SetCancellation(const Cancellation* cancel) { cancel_ = cancel; }
  // libcurl handles kept from one call to the next (see HttpPostRequest::transfer).
  void SetTransfer(CurlTransfer* transfer) { transfer_ = transfer; }
  // A reader of the reply's body tried before the body is read as a value: when it takes the
  // body (returns true) the call succeeds without a value (its type stays None).
  void SetPlainReader(PlainReader read) { plainReader_ = std::move(read); }

  // Performs the exchange. True: the reply value and the result slots are valid. False:
  // ErrorCode and ErrorMessage say why.
  bool Execute();

  bool Success() const { return success_; }
  // The exchange failed because it was cancelled.
  bool Cancelled() const { return cancelled_; }
  int32_t ErrorCode() const { return errorCode_; }
  const std::string& ErrorMessage() const { return errorMessage_; }
  // The response moved out, for a caller done with the call.
  RpcValue TakeResponse() { return std::move(response_); }
  RpcType ResultType() const { return response_.Type(); }
  const std::string& StringResult() const { return stringResult_; }
  bool BoolResult() const { return boolResult_; }
  int32_t IntResult() const { return intResult_; }
  // The decoded bytes of a base64 reply followed by two zero bytes; absent otherwise.
  const std::optional<std::string>& Base64Result() const { return base64Result_; }
  bool Secure() const { return secure_; }

 private:
  bool Fail(int32_t code, std::string message);
  void ReadResult();

  std::string url_, userAgent_, methodName_;
  bool secure_;
  const Cancellation* cancel_ = nullptr;
  CurlTransfer* transfer_ = nullptr;
  PlainReader plainReader_;
  bool cancelled_ = false;
  RpcValue params_ = RpcValue::Array();
  RpcValue response_;
  bool success_ = false;
  int32_t errorCode_ = 0;
  std::string errorMessage_;
  std::string stringResult_;
  bool boolResult_ = false;
  int32_t intResult_ = 0;
  std::optional<std::string> base64Result_;
};

}  // namespace server

/*
 * Turns error numbers into display texts. Numbers in the Internet range are looked up in this
 * file's own table, and other numbers in the C library's errno descriptions. The result is then
 * wrapped together with its code by the resource strings. InternetErrorForCurl maps libcurl
 * results into the Internet range so that they reach the same table.
 */
#include "server/error_texts.h"

#include <curl/curl.h>

#include <cstring>
#include <map>

#include "platform/res_string.h"

namespace server {

using platform::Text;
namespace {

const std::map<int, const char*>& InternetTexts() {
  // The table is built once, on first use; numbers in the range that are absent from it have no
  // text.
  static const std::map<int, const char*> texts = {
      {12001, "No more Internet handles could be allocated"},
      {12002, "The operation timed out"},
      {12004, "An internal error occurred in the HTTP library"},
      {12005, "The URL is invalid"},
      {12006, "The URL scheme could not be recognized or is not supported"},
      {12007, "The server name or address could not be resolved"},
      {12017, "The operation was canceled"},
      {12029, "A connection with the server could not be established"},
      {12030, "The connection with the server was terminated abnormally"},
      {12031, "The connection with the server was reset"},
      {12038, "The host name in the server's certificate does not match the server"},
      {12044, "The server requires a client certificate"},
      {12045, "The server's certificate was issued by an authority that is not trusted"},
      {12150, "The requested header could not be found"},
      {12152, "The server returned an invalid or unrecognized response"},
      {12156, "The redirection could not be followed"},
      {12157, "An error occurred in the secure channel"},
      {12175, "A security error occurred while checking the server's certificate"},
  };
  return texts;
}

const char* CodeText(int code) {
  // A number in the range with no entry gives null, without trying the errno texts.
  if (code >= kInternetErrorFirst && code <= kInternetErrorLast) {
    auto it = InternetTexts().find(code);
    return it == InternetTexts().end() ? nullptr : it->second;
  }
  // strerrordesc_np gives null for a number glibc does not know; negative numbers are never looked
  // up.
  return code >= 0 ? strerrordesc_np(code) : nullptr;
}

}  // namespace

std::string SystemErrorText(int code) {
  const char* text = CodeText(code);
  // Without a text, the fallback shows the code as unsigned, so -1 appears as ffffffff.
  std::string shown = text ? std::string(text) : platform::ResString<Text::kUnknownError>(static_cast<unsigned>(code));
  return platform::ResString<Text::kErrorWithCode>(shown, code);
}

std::string NavigationErrorText(uint32_t code) {
  // Codes whose bits under 0x1FFF0000 equal 0x00070000 carry a system number in their low 16 bits;
  // for example, 0x80070005 gives SystemErrorText(5).
  if ((code & 0x1FFF0000u) == 0x00070000u) return SystemErrorText(static_cast<int>(code & 0xFFFF));
  static const std::map<uint32_t, Text> ids = {
      {0x800C0002, Text::kNavInvalidUrl},          {0x800C0003, Text::kNavNoSession},
      {0x800C0004, Text::kNavCannotConnect},       {0x800C0005, Text::kNavResourceNotFound},
      {0x800C0006, Text::kNavObjectNotFound},      {0x800C0007, Text::kNavDataNotAvailable},
      {0x800C0009, Text::kNavAuthenticationRequired}, {0x800C000B, Text::kNavTimedOut},
      {0x800C000C, Text::kNavInvalidRequest},      {0x800C000D, Text::kNavUnknownProtocol},
      {0x800C000E, Text::kNavSecurityProblem},     {0x800C000F, Text::kNavCannotLoadData},
      {0x800C0014, Text::kNavRedirectFailed},      {0x800C0015, Text::kNavRedirectedToDirectory},
      {0x800C0019, Text::kNavInvalidCertificate},
  };
  auto it = ids.find(code);
  std::string text = it != ids.end() ? platform::TableText(it->second)
                                     : platform::ResString<Text::kUnknownError>(code);
  // The code is shown signed, so 0x800C0005 appears as -2146697211.
  return platform::ResString<Text::kErrorWithCode>(text, static_cast<int32_t>(code));
}

int InternetErrorForCurl(int curlCode) {
  // Both resolve failures share 12007, and a callback abort becomes 12017, the cancelled text. The
  // certificate-file, issuer and pinning failures share 12175, and any result not listed becomes
  // kErrorInternal.
  switch (curlCode) {
    case CURLE_UNSUPPORTED_PROTOCOL: return 12006;
    case CURLE_URL_MALFORMAT: return kErrorInvalidUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return 12007;
    case CURLE_COULDNT_CONNECT: return 12029;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING: return 12152;
    case CURLE_PARTIAL_FILE: return kErrorConnectionAborted;
    case CURLE_OPERATION_TIMEDOUT: return kErrorTimeout;
    case CURLE_ABORTED_BY_CALLBACK: return 12017;
    case CURLE_TOO_MANY_REDIRECTS: return 12156;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return 12031;
    case CURLE_SSL_CONNECT_ERROR: return 12157;
    case CURLE_PEER_FAILED_VERIFICATION: return 12045;
    case CURLE_SSL_CERTPROBLEM: return 12044;
    case CURLE_OUT_OF_MEMORY: return 12001;
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return 12175;
    default: return kErrorInternal;
  }
}

}  // namespace server

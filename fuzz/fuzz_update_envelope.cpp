// The update envelope check over any bytes: verified, not signed, invalid or unknown, never a
// crash; only a verified envelope gives content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string envelope(reinterpret_cast<const char*>(data), size);
  update::SignatureCheck check = update::VerifyUpdateEnvelope(envelope, "");
  if (check.result != update::SignatureCheck::Result::Verified && !check.content.empty()) std::abort();
  return 0;
}

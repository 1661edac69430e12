#pragma once
// The signature of an update download: the file is a CMS (PKCS#7) signed envelope in DER with
// the program inside. It counts as the maker's only when the signature is valid, the signer's
// certificate chains to a trusted anchor (the system's store plus an optional extra anchor
// file), its common name is exactly the maker's name and it is allowed to sign code (its
// extended and plain key usages, where present, include code signing and digital signature).
// Only the content of a verified envelope is ever written out.
#include <string>

namespace update {

inline constexpr const char* kMakerSignerName = "Quorvane Technologies Inc";

struct SignatureCheck {
  enum class Result {
    Verified,   // `content` holds the program
    NotSigned,  // not a signed envelope, or one without a signer
    Invalid,    // bad signature, untrusted chain, another signer or one not for code signing
    Unknown,    // anything else; `code` is the OpenSSL error code
  };
  Result result = Result::Unknown;
  unsigned long code = 0;
  std::string content;
};

// `extraAnchorFile`: a PEM file of further trusted certificates, "" for none.
SignatureCheck VerifyUpdateEnvelope(const std::string& envelope, const std::string& extraAnchorFile);

}  // namespace update

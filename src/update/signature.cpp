#include "update/signature.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include "platform/trace.h"

namespace update {
namespace {

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const { Free(p); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>>;

SignatureCheck Outcome(SignatureCheck::Result result, unsigned long code = 0) {
  SignatureCheck check;
  check.result = result;
  check.code = code;
  return check;
}

// The common name of the certificate's subject; "" when it has none or several.
std::string CommonName(X509* certificate) {
  X509_NAME* subject = X509_get_subject_name(certificate);
  int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  if (at < 0 || X509_NAME_get_index_by_NID(subject, NID_commonName, at) >= 0) return {};
  const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at));
  unsigned char* utf8 = nullptr;
  int length = ASN1_STRING_to_UTF8(&utf8, data);
  if (length < 0) return {};
  std::string name(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  return name;
}

// Whether the certificate is the maker's and allowed to sign code: an extended key usage list,
// when present, must name code signing, and a key usage, when present, must allow digital
// signatures. OpenSSL reports every usage for an absent extension and none for a malformed one.
bool IsMakersCodeSigner(X509* certificate) {
  return CommonName(certificate) == kMakerSignerName &&
         (X509_get_extended_key_usage(certificate) & XKU_CODE_SIGN) != 0 &&
         (X509_get_key_usage(certificate) & KU_DIGITAL_SIGNATURE) != 0;
}

StorePtr TrustStore(const std::string& extraAnchorFile) {
  StorePtr store(X509_STORE_new());
  if (!store || X509_STORE_set_default_paths(store.get()) != 1) return nullptr;
  if (!extraAnchorFile.empty() && X509_STORE_load_file(store.get(), extraAnchorFile.c_str()) != 1)
    platform::Trace("update: the extra trust anchor " + extraAnchorFile + " could not be read");
  // The signer is a publisher, not a mail sender: the chain is checked for any purpose and the
  // signer's own usages afterwards, by IsMakersCodeSigner.
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
  return store;
}

// Why CMS_verify failed: a broken signature or chain is the signer's fault (Invalid); the rest
// is reported with its code.
SignatureCheck::Result Classify(unsigned long error) {
  if (ERR_GET_LIB(error) == ERR_LIB_CMS) {
    switch (ERR_GET_REASON(error)) {
      case CMS_R_CERTIFICATE_VERIFY_ERROR:
      case CMS_R_CONTENT_VERIFY_ERROR:
      case CMS_R_VERIFICATION_FAILURE:
      case CMS_R_SIGNER_CERTIFICATE_NOT_FOUND:
      case CMS_R_NO_MATCHING_SIGNATURE:
      case CMS_R_MESSAGEDIGEST_WRONG_LENGTH:
        return SignatureCheck::Result::Invalid;
      case CMS_R_NO_SIGNERS:
      case CMS_R_NO_CONTENT:
        return SignatureCheck::Result::NotSigned;
    }
  }
  if (ERR_GET_LIB(error) == ERR_LIB_RSA || ERR_GET_LIB(error) == ERR_LIB_EVP ||
      ERR_GET_LIB(error) == ERR_LIB_X509)
    return SignatureCheck::Result::Invalid;
  return SignatureCheck::Result::Unknown;
}

}  // namespace

SignatureCheck VerifyUpdateEnvelope(const std::string& envelope, const std::string& extraAnchorFile) {
  using Result = SignatureCheck::Result;
  ERR_clear_error();
  const auto* bytes = reinterpret_cast<const unsigned char*>(envelope.data());
  CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &bytes, static_cast<long>(envelope.size())));
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) return Outcome(Result::NotSigned);
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  if (!signers || sk_CMS_SignerInfo_num(signers) == 0) return Outcome(Result::NotSigned);

  StorePtr store = TrustStore(extraAnchorFile);
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!store || !out) return Outcome(Result::Unknown, ERR_get_error());
  if (CMS_verify(cms.get(), nullptr, store.get(), nullptr, out.get(), CMS_BINARY) != 1) {
    unsigned long error = ERR_peek_last_error();
    platform::Trace(std::string("update: signature check failed: ") + ERR_error_string(error, nullptr));
    return Outcome(Classify(error), error);
  }
  // Every signer must be the maker, certified for code signing.
  STACK_OF(X509)* certificates = CMS_get0_signers(cms.get());
  bool maker = certificates && sk_X509_num(certificates) > 0;
  for (int i = 0; maker && i < sk_X509_num(certificates); ++i)
    maker = IsMakersCodeSigner(sk_X509_value(certificates, i));
  sk_X509_free(certificates);
  if (!maker) return Outcome(Result::Invalid);

  SignatureCheck check = Outcome(Result::Verified);
  char* data = nullptr;
  long length = BIO_get_mem_data(out.get(), &data);
  check.content.assign(data, static_cast<size_t>(length));
  return check;
}

}  // namespace update

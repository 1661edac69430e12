/*
 * Checks VerifyUpdateEnvelope against CMS envelopes made at suite start by running the openssl
 * tool. SetUpTestSuite builds one temporary folder holding a test root, the certificates it
 * issues, a self-signed certificate and a small shell program. Every test then signs that program
 * with one of those keys and verifies it against the test root or against no extra anchor. Path,
 * Issue and Signed depend on folder_, so they can only be used between SetUpTestSuite and
 * TearDownTestSuite.
 */
#include "update/signature.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_home.h"

namespace update {
namespace {

// A test certificate authority, the maker's signing certificate, another publisher's and a
// self-signed one carrying the maker's name, all made with the openssl tool.
class SignatureTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so every test shares the same keys and certificates.
  static void SetUpTestSuite() {
    // Every file the suite makes lives under this folder; TearDownTestSuite deletes it.
    folder_ = new testing_support::TempHome;
    // The root is self-signed and marked as a CA with a critical keyCertSign usage, so it can be
    // the anchor for the certificates that Issue signs.
    OpenSsl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Path("ca.key"), "-out",
             Path("ca.pem"), "-subj", "/CN=VUMO Test Root", "-days", "2", "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
    // The maker's certificate carries the maker's name as both organisation and common name, and
    // is issued by the test root.
    Issue("maker", "/O=Quorvane Technologies Inc/CN=Quorvane Technologies Inc");
    // A second certificate from the same root under another name, used to show that a valid chain
    // alone is not enough.
    Issue("other", "/CN=Other Publisher Ltd");
    // Not issued by the root: it carries the maker's name but has no chain to the anchor.
    OpenSsl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", Path("self.key"), "-out",
             Path("self.pem"), "-subj", "/CN=Quorvane Technologies Inc", "-days", "2"});
    // This exact text is the content that a Verified result must return.
    testing_support::WriteFile(Path("program"), "#!/bin/sh\necho installed\n");
  }
  static void TearDownTestSuite() { delete folder_; }

  // Joins a bare file name onto the suite folder.
  static std::string Path(const std::string& name) { return folder_->Path() + "/" + name; }
  static void OpenSsl(const std::vector<std::string>& args) {
    // Uses the fixed tool path and fails the calling test with openssl's error output when the
    // exit code is not 0.
    auto result = testing_support::RunProgram("/usr/bin/openssl", args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }
  // A certificate issued by the test root; `extensions` (openssl -addext texts) are requested
  // and copied into it.
  static void Issue(const std::string& name, const std::string& subject,
                    const std::vector<std::string>& extensions = {}) {
    // Each name gets its own key, request and certificate files, so a repeated name overwrites the
    // earlier ones.
    std::vector<std::string> request = {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", Path(name + ".key"),
                                        "-out", Path(name + ".csr"), "-subj", subject};
    // Each extension becomes its own "-addext" pair, so {"a", "b"} adds "-addext a -addext b" to
    // the request.
    for (const std::string& extension : extensions) request.insert(request.end(), {"-addext", extension});
    OpenSsl(request);
    // "-copy_extensions copyall" carries the requested extensions into the issued certificate,
    // which is what gives the usage cases in the second test their effect.
    OpenSsl({"x509", "-req", "-in", Path(name + ".csr"), "-CA", Path("ca.pem"), "-CAkey", Path("ca.key"),
             "-CAcreateserial", "-copy_extensions", "copyall", "-out", Path(name + ".pem"), "-days", "2"});
  }
  // The program signed by `signer`, as a DER envelope with the content inside.
  static std::string Signed(const std::string& signer) {
    // One envelope file per signer; signing the same signer again overwrites it.
    std::string out = Path(signer + ".cms");
    // "-nodetach" puts the program inside the envelope and "-binary" keeps its bytes unchanged,
    // which is why the plain text "installed" can be found and altered in the tampered case.
    OpenSsl({"cms", "-sign", "-binary", "-nodetach", "-in", Path("program"), "-signer", Path(signer + ".pem"),
             "-inkey", Path(signer + ".key"), "-outform", "DER", "-out", out});
    return testing_support::ReadFile(out);
  }

  // Created in SetUpTestSuite and deleted in TearDownTestSuite.
  static testing_support::TempHome* folder_;
};
testing_support::TempHome* SignatureTest::folder_ = nullptr;

TEST_F(SignatureTest, OnlyTheMakersValidSignatureUnderATrustedAnchorIsVerified) {
  using Result = SignatureCheck::Result;
  // The maker's envelope checked against the test root is the single accepted combination in this
  // test.
  SignatureCheck good = VerifyUpdateEnvelope(Signed("maker"), Path("ca.pem"));
  EXPECT_EQ(good.result, Result::Verified);
  // On success the check returns the signed content itself.
  EXPECT_EQ(good.content, "#!/bin/sh\necho installed\n");

  std::string tampered = Signed("maker");
  // Flips bit 0x20 of the first byte of "installed" inside the envelope, so 'i' (0x69) becomes 'I'
  // (0x49). The structure still parses, but the signed digest no longer matches.
  tampered[tampered.find("installed")] ^= 0x20;
  std::string truncated = Signed("maker");
  // Cutting the envelope in half leaves something that cannot be parsed as an envelope, so it
  // counts as NotSigned rather than Invalid.
  truncated.resize(truncated.size() / 2);
  const struct {
    const char* name;
    std::string envelope;
    std::string anchor;
    Result result;
  } cases[] = {
      {"no extra anchor: the test root is not trusted", Signed("maker"), "", Result::Invalid},
      {"another publisher", Signed("other"), Path("ca.pem"), Result::Invalid},
      {"self-signed with the maker's name", Signed("self"), Path("ca.pem"), Result::Invalid},
      {"a tampered content byte", tampered, Path("ca.pem"), Result::Invalid},
      {"a truncated envelope", truncated, Path("ca.pem"), Result::NotSigned},
      {"a plain program", "#!/bin/sh\necho installed\n", Path("ca.pem"), Result::NotSigned},
      {"nothing", "", Path("ca.pem"), Result::NotSigned},
  };
  // Every case must also return empty content, so a failed check never passes on any bytes.
  for (const auto& c : cases) {
    SignatureCheck check = VerifyUpdateEnvelope(c.envelope, c.anchor);
    // The check's code is printed only to help find the cause when a case fails.
    EXPECT_EQ(check.result, c.result) << c.name << " (code " << check.code << ")";
    EXPECT_TRUE(check.content.empty()) << c.name;
  }
}

// The maker's name alone is not enough: the certificate must be one allowed to sign code.
TEST_F(SignatureTest, OnlyAMakerCertificateAllowedToSignCodeIsVerified) {
  using Result = SignatureCheck::Result;
  // Each case issues a certificate with the maker's name and only the listed extensions, signs the
  // program with it and states the expected result.
  const struct {
    const char* name;
    std::vector<std::string> extensions;
    Result result;
  } cases[] = {
      {"tls-server", {"extendedKeyUsage=serverAuth"}, Result::Invalid},
      {"e-mail", {"extendedKeyUsage=emailProtection"}, Result::Invalid},
      {"no-digital-signature", {"keyUsage=critical,keyEncipherment"}, Result::Invalid},
      {"code-signing", {"keyUsage=critical,digitalSignature", "extendedKeyUsage=codeSigning"}, Result::Verified},
      {"no-extended-usage", {"keyUsage=digitalSignature"}, Result::Verified},
  };
  for (const auto& c : cases) {
    // The case name is also the file name, so every case gets its own key and certificate.
    Issue(c.name, "/O=Quorvane Technologies Inc/CN=Quorvane Technologies Inc", c.extensions);
    SignatureCheck check = VerifyUpdateEnvelope(Signed(c.name), Path("ca.pem"));
    EXPECT_EQ(check.result, c.result) << c.name << " (code " << check.code << ")";
    // Content is returned exactly when the result is Verified.
    EXPECT_EQ(check.content.empty(), c.result != Result::Verified) << c.name;
  }
}

}  // namespace
}  // namespace update

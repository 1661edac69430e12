"""Update installers and the test certificate authority, checked with openssl the way the
client checks a download."""

import datetime
import os
import re
import subprocess
import tempfile
import unittest
from unittest import mock

from vendor import signing
from vendor.signing import INSTALLER_SCRIPT, InstallerError, TestAuthority, installer_script, shared_authority, tamper

from .support import Folder, openssl, subject_of

SCRIPT_START = b"#!/bin/sh\n"
MAKER = "Quorvane Technologies Inc"
OTHER = "Other Publisher Inc"
CA_NAME = "VUMO Stand-in Test Root CA"
LOG_LINE = re.compile(r"VUMO Client 1\.21 update applied \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\n")


class InstallerTestCase(unittest.TestCase):
    """The process's authority with its CA certificate in a file; helpers to check envelopes."""

    @classmethod
    def setUpClass(cls):
        cls.authority = shared_authority()
        cls.files = tempfile.TemporaryDirectory()
        cls.ca = os.path.join(cls.files.name, "ca.pem")
        with open(cls.ca, "wb") as f:
            f.write(cls.authority.ca_pem)

    @classmethod
    def tearDownClass(cls):
        cls.files.cleanup()

    def installer(self, kind, size=600000):
        if kind == "unsigned":
            return signing.unsigned_installer(size)
        return self.authority.installer(kind, size)

    def path(self, name, content=None):
        """A file of this test's own folder, written with content when given."""
        if not hasattr(self, "folder"):
            self.folder = Folder(self)
        return self.folder.path(name, content)

    def verify(self, envelope):
        """(exit status, embedded content, signer certificate file) of checking envelope against
        the test CA the way the client does."""
        source, content, signer = self.path("envelope.der", envelope), self.path("content"), self.path("signer.pem")
        status, _ = openssl("cms", "-verify", "-inform", "DER", "-in", source, "-CAfile", self.ca,
                            "-purpose", "any", "-binary", "-out", content, "-signer", signer)
        if status != 0:
            return status, None, None
        with open(content, "rb") as f:
            return status, f.read(), signer

    def parses(self, envelope):
        status, _ = openssl("cms", "-cmsout", "-noout", "-inform", "DER", "-in", self.path("parsed.der", envelope))
        return status == 0


class InstallerTest(InstallerTestCase):
    def test_signed_installers_verify_against_the_test_ca_and_name_their_signer(self):
        for kind, signer_name in [("maker", MAKER), ("other", OTHER)]:
            with self.subTest(kind=kind):
                envelope = self.installer(kind)
                self.assertEqual(len(envelope), 600000)
                verified, content, signer = self.verify(envelope)
                self.assertEqual(verified, 0)
                self.assertEqual(subject_of(signer), {"CN": signer_name, "O": signer_name})
                self.assertTrue(content.startswith(SCRIPT_START))
                # The signed program is the same padded script the unsigned download serves.
                self.assertEqual(content, self.installer("unsigned", len(content)))
                # Only the signer's certificate travels with the envelope; the CA is the client's anchor.
                _, certificates = openssl("pkcs7", "-inform", "DER", "-in", self.path("e.der", envelope),
                                          "-print_certs", "-noout")
                self.assertEqual(certificates.count(b"subject="), 1)

    def test_unsigned_truncated_and_tampered_downloads(self):
        maker = self.installer("maker")
        unsigned = self.installer("unsigned")
        self.assertEqual(len(unsigned), 600000)
        self.assertTrue(unsigned.startswith(SCRIPT_START))
        self.assertFalse(self.parses(unsigned))

        self.assertEqual(self.installer("truncated"), maker[:-100])
        self.assertFalse(self.parses(self.installer("truncated")))

        tampered = self.installer("tampered")
        self.assertEqual(len(tampered), len(maker))
        [changed] = [i for i in range(len(maker)) if maker[i] != tampered[i]]
        self.assertEqual(maker[changed:changed + 1], b"x")  # a padding byte after the script's end
        self.assertGreater(changed, maker.find(b"\nexit 0\n"))
        self.assertLess(abs(changed - len(maker) // 2), 100)
        self.assertTrue(self.parses(tampered))
        self.assertNotEqual(self.verify(tampered)[0], 0)

    def test_downloads_are_made_once_per_kind_and_size(self):
        self.assertIs(self.installer("maker", 8192), self.installer("maker", 8192))
        self.assertIs(self.installer("unsigned", 8192), self.installer("unsigned", 8192))
        self.assertIs(shared_authority(), self.authority)

    def test_maker_envelope_has_exactly_the_size_asked(self):
        for size in (512000, 5242880):
            with self.subTest(size=size):
                envelope = self.installer("maker", size)
                self.assertEqual(len(envelope), size)
                verified, content, _ = self.verify(envelope)
                self.assertEqual(verified, 0)
                self.assertTrue(content.startswith(SCRIPT_START))

    def test_sizes_that_cannot_be_made_say_why(self):
        cases = [(lambda: self.installer("maker", 1024), r"a signed installer needs at least about \d+ bytes, not 1024"),
                 (lambda: installer_script(len(INSTALLER_SCRIPT) - 1), r"the installer script alone is \d+ bytes"),
                 (lambda: self.authority.installer("unsigned", 4096), r"'unsigned' is not a signed installer kind"),
                 (lambda: tamper(b"\x30\x03junk"), r"does not hold the installer script")]
        for make, message in cases:
            with self.subTest(message=message), self.assertRaisesRegex(InstallerError, message):
                make()


class PaddingTest(unittest.TestCase):
    def test_padding_is_comment_lines_after_the_last_command(self):
        script_length = len(INSTALLER_SCRIPT)
        self.assertTrue(INSTALLER_SCRIPT.endswith(b"\nexit 0\n"))
        # Every remainder of whole 81-byte lines, those too short for "# x\n" included, twice over.
        for size in [1024, 600000] + list(range(script_length, script_length + 2 * 81 + 1)):
            with self.subTest(size=size):
                body = installer_script(size)
                self.assertEqual(len(body), size)
                self.assertEqual(body[:script_length], INSTALLER_SCRIPT)
                padding = body[script_length:]
                if padding == b"\n":  # one byte can only be an empty line
                    continue
                self.assertTrue(padding == b"" or padding.endswith(b"\n"))
                for line in padding.decode().splitlines():
                    self.assertRegex(line, r"^#( x*)?$")
                    self.assertLessEqual(len(line), 80)


class TestAuthorityTest(InstallerTestCase):
    def dates(self, certificate):
        _, out = openssl("x509", "-in", certificate, "-noout", "-startdate", "-enddate")
        values = dict(line.split("=", 1) for line in out.decode().splitlines())
        return [datetime.datetime.strptime(values[k], "%b %d %H:%M:%S %Y GMT") for k in ("notBefore", "notAfter")]

    def test_certificates_have_the_names_keys_and_extensions_the_client_checks(self):
        signers = {}
        for kind in ("maker", "other"):
            _, _, signer = self.verify(self.installer(kind))
            signers[kind] = self.path(f"{kind}.pem")
            os.replace(signer, signers[kind])
        publisher = ["X509v3 Basic Constraints: CA:FALSE", "X509v3 Key Usage: critical Digital Signature",
                     "X509v3 Extended Key Usage: Code Signing", f"Issuer: CN = {CA_NAME}"]
        cases = [
            (self.ca, {"CN": CA_NAME}, [f"Issuer: CN = {CA_NAME}", "X509v3 Basic Constraints: critical CA:TRUE",
                                        "X509v3 Key Usage: critical Certificate Sign, CRL Sign"]),
            (signers["maker"], {"CN": MAKER, "O": MAKER}, publisher),
            (signers["other"], {"CN": OTHER, "O": OTHER}, publisher),
        ]
        now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
        for certificate, subject, lines in cases:
            with self.subTest(subject=subject):
                self.assertEqual(subject_of(certificate), subject)
                _, text = openssl("x509", "-in", certificate, "-noout", "-text")
                text = " ".join(text.decode().split())
                for line in lines + ["Public-Key: (256 bit)", "NIST CURVE: P-256"]:
                    self.assertIn(line, text)
                not_before, not_after = self.dates(certificate)
                self.assertEqual(not_after - not_before, datetime.timedelta(days=30))
                self.assertLess(abs(now - not_before), datetime.timedelta(minutes=10))

    def test_an_authority_that_cannot_be_made_says_why_and_leaves_nothing(self):
        with tempfile.TemporaryDirectory() as tmp:
            programs = os.path.join(tmp, "bin")
            os.makedirs(programs)
            failing = os.path.join(programs, "openssl")
            with open(failing, "w") as f:
                f.write("#!/bin/sh\necho 'first line of the reason' >&2\necho second >&2\nexit 3\n")
            os.chmod(failing, 0o755)
            private = os.path.join(tmp, "private")
            os.makedirs(private)
            cases = [(os.path.join(programs, "missing"), f"the {programs}/missing program was not found"),
                     (failing, "openssl genpkey failed with exit status 3: first line of the reason")]
            for program, message in cases:
                with self.subTest(program=program), mock.patch.object(tempfile, "tempdir", private):
                    with self.assertRaises(InstallerError) as caught:
                        TestAuthority(openssl=program)
                    self.assertEqual(str(caught.exception), message)
                    self.assertEqual(os.listdir(private), [])

    def test_a_closed_authority_removes_its_keys(self):
        with tempfile.TemporaryDirectory() as private, mock.patch.object(tempfile, "tempdir", private):
            authority = TestAuthority()
            [folder] = os.listdir(private)
            self.assertEqual(os.stat(os.path.join(private, folder)).st_mode & 0o777, 0o700)
            self.assertLessEqual({"ca.key", "maker.key", "other.key"}, set(os.listdir(os.path.join(private, folder))))
            authority.close()
            self.assertEqual(os.listdir(private), [])


class InstallerScriptTest(InstallerTestCase):
    CLIENT = b'#!/bin/sh\nprintf "%s\\n" "$*" > "$(dirname "$0")/client-args"\nexit 5\n'

    def test_the_signed_script_records_the_update_and_restarts_the_client(self):
        _, program, _ = self.verify(self.installer("maker"))
        cases = [
            ("updates without a client to start", ["/upgrade"], True, False, 0),
            ("starts the client with /upgrade", ["/upgrade"], True, True, 5),
            ("refuses to run without /upgrade", [], True, False, 64),
            ("refuses a missing program folder", ["/upgrade"], False, False, 66),
        ]
        for name, args, with_folder, with_client, status in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                download, folder = os.path.join(tmp, "download"), os.path.join(tmp, "program")
                os.makedirs(download)
                os.makedirs(folder)
                installer = os.path.join(download, "vumo-update")
                for path, content in [(installer, program)] + ([(os.path.join(folder, "vumoClient"),
                                                                  self.CLIENT)] if with_client else []):
                    with open(path, "wb") as f:
                        f.write(content)
                    os.chmod(path, 0o755)
                env = {"PATH": os.environ["PATH"]}
                if with_folder:
                    env["VUMO_PROGRAM_FOLDER"] = folder
                done = subprocess.run([installer, *args], cwd=download, env=env, capture_output=True, timeout=10)
                self.assertEqual(done.returncode, status, done.stderr)
                log = os.path.join(folder, "update.log")
                if status in (0, 5):
                    with open(log) as f:
                        self.assertRegex(f.read(), rf"^{LOG_LINE.pattern}$")
                else:
                    self.assertFalse(os.path.exists(log))
                    self.assertTrue(done.stderr)
                if with_client:
                    with open(os.path.join(folder, "client-args")) as f:
                        self.assertEqual(f.read(), "/upgrade\n")


if __name__ == "__main__":
    unittest.main()

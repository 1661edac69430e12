"""Update installers and the throw-away test certificate authority that signs them.

The installer is a POSIX sh script padded with comment lines to the asked size; signed kinds
wrap it in a CMS signed envelope (DER) made with the openssl program, sized exactly by adjusting
the padding and signing again.
"""

import functools
import os
import secrets
import subprocess
import tempfile
import threading
import time


class InstallerError(Exception):
    """An update installer or the authority signing it cannot be made; the message is one line."""


# What the update program does when the client runs it.  Padding comment lines follow "exit 0",
# so the shell never reads them.
INSTALLER_SCRIPT = r"""#!/bin/sh
# VUMO Client 1.21 update installer from the stand-in vendor service (test certificate authority).
# The client runs it as "<file> /upgrade" in the file's folder, with VUMO_PROGRAM_FOLDER naming
# the folder of the running client. It records the update in that folder and starts the client
# there again with /upgrade.
set -u
[ "${1:-}" = "/upgrade" ] || { echo "usage: $0 /upgrade" >&2; exit 64; }
folder=${VUMO_PROGRAM_FOLDER:-}
{ [ -n "$folder" ] && [ -d "$folder" ]; } || { echo "$0: VUMO_PROGRAM_FOLDER names no folder" >&2; exit 66; }
printf 'VUMO Client 1.21 update applied %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >> "$folder/update.log" || exit 73
if [ -x "$folder/vumoClient" ]; then exec "$folder/vumoClient" /upgrade; fi
exit 0
""".encode("ascii")

PADDING_LINE_CHARACTERS = 80
_PADDING_LINE = b"# " + b"x" * (PADDING_LINE_CHARACTERS - 2) + b"\n"


def _padding_line(length):
    """One comment line of length bytes, its newline included: "# xxx...", shortened as needed."""
    return _PADDING_LINE[:length - 1] + b"\n"


def _padding(count):
    """count bytes of comment lines of at most 80 characters, each ending with a newline."""
    full, rest = divmod(count, len(_PADDING_LINE))
    lengths = [rest] if rest else []
    if 0 < rest < 4 and full:
        # Too short for "# x" and a newline: the line before gives up the difference.
        full -= 1
        lengths = [len(_PADDING_LINE) - (4 - rest), 4]
    return _PADDING_LINE * full + b"".join(_padding_line(n) for n in lengths)


def installer_script(size):
    """The installer script padded to exactly size bytes."""
    if size < len(INSTALLER_SCRIPT):
        raise InstallerError(f"the installer script alone is {len(INSTALLER_SCRIPT)} bytes, more than {size}")
    return INSTALLER_SCRIPT + _padding(size - len(INSTALLER_SCRIPT))


@functools.lru_cache(maxsize=None)
def unsigned_installer(size):
    """The "unsigned" download, kept per size for the life of the process."""
    return installer_script(size)


def _length_field_size(length):
    """Bytes of the DER length field for contents of length bytes."""
    return 1 if length < 0x80 else 1 + (length.bit_length() + 7) // 8


def _signature_length(envelope):
    """Length of the ECDSA signature value that ends a signed envelope, or None.

    The signer information is the envelope's last element and has no unsigned attributes, so it
    ends with the signature: an OCTET STRING holding a DER SEQUENCE of two INTEGERs.
    """
    for length in range(72, 7, -1):
        if len(envelope) > length + 2 and envelope[-length - 2] == 0x04 and envelope[-length - 1] == length \
                and envelope[-length] == 0x30 and envelope[-length + 1] == length - 2:
            return length
    return None


def _content_span(envelope):
    """(start, end) of the installer script and its padding inside a signed envelope.

    openssl writes the embedded content as one primitive OCTET STRING; its length field sits just
    before the script's first byte.
    """
    start = envelope.find(INSTALLER_SCRIPT)
    if start < 2:
        raise InstallerError("the signed envelope does not hold the installer script")
    if envelope[start - 2] == 0x04 and envelope[start - 1] < 0x80:
        return start, start + envelope[start - 1]
    for count in range(1, 5):
        if envelope[start - count - 2] == 0x04 and envelope[start - count - 1] == 0x80 | count:
            return start, start + int.from_bytes(envelope[start - count:start], "big")
    raise InstallerError("the signed envelope's content is not one OCTET STRING")


def tamper(envelope):
    """The envelope with one byte of the script's padding changed, near the envelope's middle.

    The DER structure stays intact, so the envelope still parses, but the content no longer
    matches the digest the signature covers.
    """
    start, end = _content_span(envelope)
    padding = start + len(INSTALLER_SCRIPT)
    middle = len(envelope) // 2
    if not padding <= middle < end:
        middle = (padding + end) // 2
    position = envelope.find(b"x", middle, end)
    if position < 0:
        position = envelope.rfind(b"x", padding, middle)
    if position < 0:
        raise InstallerError("the signed installer has no padding to alter; choose a larger size")
    return envelope[:position] + b"y" + envelope[position + 1:]


CA_NAME = "VUMO Stand-in Test Root CA"
MAKER_NAME = "Quorvane Technologies Inc"
OTHER_NAME = "Other Publisher Inc"
CERTIFICATE_DAYS = 30
OPENSSL_TIMEOUT_SECONDS = 60

# Certificate profiles, given to openssl so that the host's own configuration does not matter.
_OPENSSL_CONFIG = """\
[req]
distinguished_name = name
[name]
[root]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[publisher]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""

# Signing is repeated until the envelope has the asked size: the ECDSA signature's DER length
# varies from one signing to the next (most often 71 bytes), so a round signs the same content
# twice at once on a machine with more than one processor.  The content sits in six nested DER
# elements whose length fields grow with it.
_LIKELY_SIGNATURE_LENGTH = 71
_NESTED_LENGTH_FIELDS = 6
_SIGNING_ROUNDS = 12
_SIGNINGS_PER_ROUND = 2 if (os.cpu_count() or 1) > 1 else 1


class TestAuthority:
    """A throw-away certificate authority with two code-signing certificates issued by it: the
    maker's ("Quorvane Technologies Inc") and another publisher's ("Other Publisher Inc").

    Keys and certificates are made with the openssl program in a private temporary folder, which
    close() removes, as does the end of the process.  Signed installers are kept per kind and size
    for the authority's life.  Raises InstallerError when openssl is missing or fails.
    """

    def __init__(self, openssl="openssl"):
        self._openssl_program = openssl
        self._lock = threading.Lock()
        self._bodies = {}
        # Per signer, from the latest signing: the envelope's bytes besides the content and the
        # signature value, and the content length they were measured with.
        self._fixed_length = {}
        self._folder = tempfile.TemporaryDirectory(prefix="vendor-service-ca-")
        try:
            self._make_certificates()
            with open(self._path("ca.pem"), "rb") as f:
                self.ca_pem = f.read()
        except OSError as e:
            self.close()
            raise InstallerError(f"cannot use the authority's folder: {e.strerror or e}") from None
        except BaseException:
            self.close()
            raise

    def close(self):
        self._folder.cleanup()

    def _path(self, name):
        return os.path.join(self._folder.name, name)

    def _openssl(self, *commands):
        """Runs openssl once per argument list, all at the same time, in the private folder.

        Raises InstallerError naming the first command that could not start, failed or overran.
        """
        processes = []
        try:
            for arguments in commands:
                processes.append(subprocess.Popen(
                    [self._openssl_program, *arguments], cwd=self._folder.name,
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))
            deadline = time.monotonic() + OPENSSL_TIMEOUT_SECONDS
            for process, arguments in zip(processes, commands):
                try:
                    _, errors = process.communicate(timeout=max(0.0, deadline - time.monotonic()))
                except subprocess.TimeoutExpired:
                    raise InstallerError(f"openssl {arguments[0]} did not finish within "
                                         f"{OPENSSL_TIMEOUT_SECONDS} s") from None
                if process.returncode != 0:
                    lines = errors.decode("utf-8", "replace").split("\n")
                    reason = next((line.strip() for line in lines if line.strip()), "")
                    raise InstallerError(f"openssl {arguments[0]} failed with exit status "
                                         f"{process.returncode}" + (f": {reason}" if reason else ""))
        except FileNotFoundError:
            raise InstallerError(f"the {self._openssl_program} program was not found") from None
        except OSError as e:
            raise InstallerError(f"cannot run {self._openssl_program}: {e.strerror or e}") from None
        finally:
            for process in processes:
                if process.returncode is None:
                    process.kill()
                    process.communicate()

    def _make_certificates(self):
        with open(self._path("profiles.cnf"), "w", encoding="ascii") as f:
            f.write(_OPENSSL_CONFIG)
        self._openssl(*(["genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                         "-out", f"{name}.key"] for name in ("ca", "maker", "other")))
        self._openssl(["req", "-new", "-x509", "-config", "profiles.cnf", "-extensions", "root",
                       "-key", "ca.key", "-subj", f"/CN={CA_NAME}", "-days", str(CERTIFICATE_DAYS),
                       "-sha256", "-out", "ca.pem"])
        publishers = {"maker": MAKER_NAME, "other": OTHER_NAME}
        self._openssl(*(["req", "-new", "-config", "profiles.cnf", "-key", f"{name}.key",
                         "-subj", f"/O={subject}/CN={subject}", "-out", f"{name}.csr"]
                        for name, subject in publishers.items()))
        self._openssl(*(["x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                         "-set_serial", f"0x{secrets.token_hex(15)}", "-days", str(CERTIFICATE_DAYS),
                         "-sha256", "-extfile", "profiles.cnf", "-extensions", "publisher",
                         "-out", f"{name}.pem"]
                        for name in publishers))

    def installer(self, kind, size):
        """The download for a signed installer kind: "maker", "other", "truncated" or "tampered"."""
        with self._lock:
            key = (kind, size)
            if key not in self._bodies:
                self._bodies[key] = self._make_installer(kind, size)
            return self._bodies[key]

    def _make_installer(self, kind, size):
        if kind in ("maker", "other"):
            return self._envelope(kind, size)
        if ("maker", size) not in self._bodies:
            self._bodies[("maker", size)] = self._envelope("maker", size)
        maker = self._bodies[("maker", size)]
        if kind == "truncated":
            return maker[:-100]
        if kind == "tampered":
            return tamper(maker)
        raise InstallerError(f"{kind!r} is not a signed installer kind")

    def _envelope(self, signer, size):
        """The installer script signed by signer ("maker" or "other") in a DER envelope of exactly
        size bytes: the padding is adjusted and the script signed again until the length fits."""
        fixed, measured_with = self._fixed_length.get(signer, (None, 0))
        source = self._path("installer.sh")
        outputs = [f"envelope-{i}.der" for i in range(_SIGNINGS_PER_ROUND)]
        closest = written = None
        try:
            for _ in range(_SIGNING_ROUNDS):
                if fixed is None:  # nothing signed yet: start from the bare script
                    content_length = len(INSTALLER_SCRIPT)
                else:
                    content_length = size - fixed - _LIKELY_SIGNATURE_LENGTH
                    growth = _length_field_size(content_length) - _length_field_size(measured_with)
                    content_length -= _NESTED_LENGTH_FIELDS * growth
                    if content_length < len(INSTALLER_SCRIPT):
                        raise InstallerError(f"a signed installer needs at least about "
                                             f"{len(INSTALLER_SCRIPT) + fixed + _LIKELY_SIGNATURE_LENGTH} "
                                             f"bytes, not {size}")
                if content_length != written:  # a retry with the same length signs the same file
                    with open(source, "wb") as f:
                        f.write(installer_script(content_length))
                    written = content_length
                self._openssl(*(["cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-md", "sha256",
                                 "-signer", f"{signer}.pem", "-inkey", f"{signer}.key",
                                 "-in", "installer.sh", "-out", output] for output in outputs))
                for output in outputs:
                    with open(self._path(output), "rb") as f:
                        envelope = f.read()
                    signature = _signature_length(envelope) or _LIKELY_SIGNATURE_LENGTH
                    fixed, measured_with = len(envelope) - content_length - signature, content_length
                    self._fixed_length[signer] = (fixed, measured_with)
                    if len(envelope) == size:
                        return envelope
                    if closest is None or abs(len(envelope) - size) < abs(closest - size):
                        closest = len(envelope)
        except OSError as e:
            raise InstallerError(f"cannot use the authority's folder: {e.strerror or e}") from None
        finally:
            for name in ("installer.sh", *outputs):
                try:
                    os.remove(self._path(name))
                except OSError:
                    pass
        raise InstallerError(f"could not make a signed envelope of exactly {size} bytes "
                             f"(closest {closest}); try another size")


_shared_lock = threading.Lock()
_shared = None  # the process's TestAuthority, or the InstallerError that prevented it


def shared_authority():
    """The process's test authority, made on first use; raises InstallerError, with the same
    reason every time, when it cannot be made."""
    global _shared
    with _shared_lock:
        if _shared is None:
            try:
                _shared = TestAuthority()
            except InstallerError as e:
                _shared = e
        result = _shared
    if isinstance(result, InstallerError):
        raise InstallerError(str(result))
    return result

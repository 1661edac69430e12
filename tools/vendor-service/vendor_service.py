#!/usr/bin/env python3
"""Stand-in vendor service for the VUMO client's demo and end-to-end tests.

One loopback HTTP server that answers the three XML-RPC methods the client calls, serves the
message pages and the update download, records every request it receives, and lets a test swap
the scenario (catalogue, offers, scripted behaviour) while it runs.  Update installers are
signed by a throw-away test certificate authority made with the openssl program at start-up.
Python 3 standard library only.  See README.md beside this file for the scenario format and the
control endpoints.
"""

import argparse
import base64
import datetime
import functools
import json
import math
import os
import re
import secrets
import signal
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import xmlrpc.client
from http import HTTPStatus
from http.server import ThreadingHTTPServer
from urllib.parse import parse_qsl, unquote, urlsplit
from xmlrpc.server import SimpleXMLRPCDispatcher, SimpleXMLRPCRequestHandler

RPC_PATH = "/zelplex/vumo/rpc/vumo.php"
RPC_PATHS = (RPC_PATH, RPC_PATH + "?debug=1")
REPORT_PATH = "/vumo/report_msg.php"
UPDATE_PATH = "/vumo/update.php"
CA_PATH = "/_update/ca.pem"
PAGES_PREFIX = "/pages/"

METHODS = ("registerNewClient", "getAllChannelsWithInfo", "getOffersForRecords")
BASE_TOKEN = "{base}"

# Bounds: a request body larger than this is refused; the log keeps this many entries.
MAX_REQUEST_BYTES = 16 * 1024 * 1024
MAX_RECORDED = 10000
MAX_DELAY_SECONDS = 60

# Update installers the service can make: the maker's signed one, one signed by another publisher,
# the bare script, and two damaged copies of the maker's; sizes in bytes.
INSTALLER_KINDS = ("maker", "other", "unsigned", "truncated", "tampered")
MIN_INSTALLER_SIZE = 1024
MAX_INSTALLER_SIZE = 16 * 1024 * 1024
DEFAULT_INSTALLER_SIZE = 600000

# Fault code for parameters whose shape differs from what the client is meant to send, and for
# request bodies that are not XML-RPC at all (codes of the common XML-RPC fault-code convention).
FAULT_INVALID_PARAMS = -32602
FAULT_PARSE_ERROR = -32700

CONTENT_TYPES = {
    ".htm": "text/html; charset=utf-8",
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".png": "image/png",
    ".gif": "image/gif",
    ".jpg": "image/jpeg",
    ".jpeg": "image/jpeg",
    ".svg": "image/svg+xml",
    ".ico": "image/x-icon",
    ".txt": "text/plain; charset=utf-8",
}

I4_MIN, I4_MAX = -2**31, 2**31 - 1

# Characters XML 1.0 cannot carry; a string holding one would make the reply ill-formed, which
# only a raw reply should be able to do on purpose.
_XML_ILLEGAL = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ud800-\udfff\ufffe\uffff]")

_ASCII_FOLD = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")


def fold(text):
    """Lower-cases ASCII letters only: codes compare without case the way the client does."""
    return text.translate(_ASCII_FOLD)


# ---------------------------------------------------------------------------------------------
# Scenario data


class ScenarioError(Exception):
    """Scenario data that cannot be used; the message names the file and the offending place."""


_REPLY_KINDS = ("result", "fault", "raw", "raw_base64", "status")
_METHOD_KEYS = set(_REPLY_KINDS) | {"body", "content_type", "content_length", "delay", "mfgr"}
_UPDATE_KINDS = ("file", "status", "installer")
_UPDATE_KEYS = set(_UPDATE_KINDS) | {"size", "body", "content_type", "content_length", "delay"}
_OFFER_KEYS = {"mfgr", "topic", "match", "newer_than", "struct"}


class Offer:
    __slots__ = ("mfgr", "topic", "match", "newer_than", "struct")

    def __init__(self, mfgr, topic, match, newer_than, struct):
        self.mfgr = mfgr
        self.topic = topic
        self.match = match
        self.newer_than = newer_than
        self.struct = struct


class Scenario:
    """One loaded scenario directory; immutable once built, so requests share it freely."""

    def __init__(self, directory, catalogue, offers, behaviour, update):
        self.directory = directory
        self.catalogue = catalogue
        self.offers = offers
        self.behaviour = behaviour
        self.update = update

    @property
    def pages_dir(self):
        return os.path.join(self.directory, "pages")


def _reject_constant(name):
    raise ValueError(f"{name} is not allowed")


def _no_duplicates(pairs):
    result = {}
    for key, value in pairs:
        if key in result:
            raise ValueError(f"duplicate member {key!r}")
        result[key] = value
    return result


def _read_json(path):
    """The file's JSON value (member order kept), or None when the file does not exist."""
    name = os.path.basename(path)
    try:
        with open(path, encoding="utf-8-sig") as f:
            text = f.read()
    except FileNotFoundError:
        return None
    except (OSError, UnicodeDecodeError) as e:
        raise ScenarioError(f"{name}: cannot read: {e}") from None
    try:
        return json.loads(text, object_pairs_hook=_no_duplicates, parse_constant=_reject_constant)
    except json.JSONDecodeError as e:
        raise ScenarioError(f"{name}: invalid JSON at line {e.lineno} column {e.colno}: {e.msg}") from None
    except ValueError as e:
        raise ScenarioError(f"{name}: invalid JSON: {e}") from None


def _type_name(value):
    return {dict: "an object", list: "an array", str: "a string", bool: "a boolean",
            int: "an integer", float: "a number", type(None): "null"}.get(type(value), type(value).__name__)


def check_wire_value(value, where):
    """Raises ScenarioError unless value has an XML-RPC 1.0 form (ints as i4, no null)."""
    if isinstance(value, bool):
        return
    if isinstance(value, int):
        if not I4_MIN <= value <= I4_MAX:
            raise ScenarioError(f"{where}: integer {value} does not fit an XML-RPC i4; write it as a string")
    elif isinstance(value, float):
        if not math.isfinite(value):
            raise ScenarioError(f"{where}: number {value} has no XML-RPC form")
    elif isinstance(value, str):
        bad = _XML_ILLEGAL.search(value)
        if bad:
            raise ScenarioError(f"{where}: character U+{ord(bad.group()):04X} cannot appear in XML; "
                                "use a raw reply to send malformed XML")
    elif isinstance(value, list):
        for i, item in enumerate(value):
            check_wire_value(item, f"{where}[{i}]")
    elif isinstance(value, dict):
        for key, item in value.items():
            check_wire_value(item, f"{where}.{key}")
    else:
        raise ScenarioError(f"{where}: {_type_name(value)} has no XML-RPC form")


def _expect(value, kind, where):
    ok = isinstance(value, kind) and not (kind is int and isinstance(value, bool))
    if not ok:
        wanted = {dict: "an object", list: "an array", str: "a string", int: "an integer",
                  bool: "a boolean"}[kind]
        raise ScenarioError(f"{where}: expected {wanted}, found {_type_name(value)}")
    return value


def _check_keys(obj, allowed, where):
    unknown = [k for k in obj if k not in allowed]
    if unknown:
        raise ScenarioError(f"{where}: unknown member {unknown[0]!r} (allowed: {', '.join(sorted(allowed))})")


def _check_status(value, where):
    _expect(value, int, where)
    if not 100 <= value <= 599:
        raise ScenarioError(f"{where}: HTTP status {value} is not between 100 and 599")


def _check_reply_extras(entry, where):
    """Members shared by scripted method replies and the update reply."""
    if "body" in entry:
        _expect(entry["body"], str, f"{where}.body")
    if "content_type" in entry:
        _expect(entry["content_type"], str, f"{where}.content_type")
    if "content_length" in entry and entry["content_length"] is not None:
        _expect(entry["content_length"], int, f"{where}.content_length")
        if entry["content_length"] < 0:
            raise ScenarioError(f"{where}.content_length: must not be negative")
    if "delay" in entry:
        delay = entry["delay"]
        if isinstance(delay, bool) or not isinstance(delay, (int, float)) or not 0 <= delay <= MAX_DELAY_SECONDS:
            raise ScenarioError(f"{where}.delay: expected seconds from 0 to {MAX_DELAY_SECONDS}")


def _parse_method_behaviour(entry, where):
    _expect(entry, dict, where)
    _check_keys(entry, _METHOD_KEYS, where)
    kinds = [k for k in _REPLY_KINDS if k in entry]
    if len(kinds) > 1:
        raise ScenarioError(f"{where}: {kinds[0]!r} and {kinds[1]!r} cannot be combined")
    kind = kinds[0] if kinds else None
    if kind == "result":
        check_wire_value(entry["result"], f"{where}.result")
    elif kind == "fault":
        fault = _expect(entry["fault"], dict, f"{where}.fault")
        _check_keys(fault, {"faultCode", "faultString"}, f"{where}.fault")
        if "faultCode" not in fault or "faultString" not in fault:
            raise ScenarioError(f"{where}.fault: needs both faultCode and faultString")
        _expect(fault["faultCode"], int, f"{where}.fault.faultCode")
        check_wire_value(fault["faultCode"], f"{where}.fault.faultCode")
        _expect(fault["faultString"], str, f"{where}.fault.faultString")
    elif kind == "raw":
        _expect(entry["raw"], str, f"{where}.raw")
    elif kind == "raw_base64":
        _expect(entry["raw_base64"], str, f"{where}.raw_base64")
        try:
            entry["raw_base64"] = base64.b64decode(entry["raw_base64"], validate=True)
        except ValueError:
            raise ScenarioError(f"{where}.raw_base64: not valid base64") from None
    elif kind == "status":
        _check_status(entry["status"], f"{where}.status")
    if kind not in ("raw", "raw_base64", "status"):
        for key in ("body", "content_type", "content_length"):
            if key in entry:
                raise ScenarioError(f"{where}.{key}: only allowed with raw, raw_base64 or status")
    if kind in ("raw", "raw_base64") and "body" in entry:
        raise ScenarioError(f"{where}.body: a raw reply is its own body")
    if "mfgr" in entry:
        _expect(entry["mfgr"], str, f"{where}.mfgr")
    _check_reply_extras(entry, where)
    return entry


def behaviour_for(scenario, method, params):
    """The scripted behaviour of a call; an entry with "mfgr" applies only to calls whose client
    description names that channel (compared without case)."""
    entry = scenario.behaviour.get(method, {})
    if "mfgr" in entry:
        info = params[0] if params and isinstance(params[0], dict) else {}
        if fold(str(info.get("mfgr", ""))) != fold(entry["mfgr"]):
            return {}
    return entry


def _inside(directory, relative, where):
    """Real path of relative under directory.  Raises ScenarioError for an empty or absolute path,
    one with "..", a backslash or NUL, and one that a symbolic link leads outside directory."""
    if not relative or relative.startswith("/") or os.path.isabs(relative) or "\\" in relative \
            or "\0" in relative or ".." in relative.split("/"):
        raise ScenarioError(f"{where}: {relative!r} must be a relative path inside the scenario folder")
    root = os.path.realpath(directory)
    path = os.path.realpath(os.path.join(root, relative))
    if os.path.commonpath([path, root]) != root:
        raise ScenarioError(f"{where}: {relative!r} leads outside the scenario folder")
    return path


def _parse_update(entry, directory, where):
    _expect(entry, dict, where)
    _check_keys(entry, _UPDATE_KEYS, where)
    if sum(kind in entry for kind in _UPDATE_KINDS) != 1:
        raise ScenarioError(f"{where}: needs exactly one of 'file', 'status' and 'installer'")
    if "file" in entry:
        _expect(entry["file"], str, f"{where}.file")
        path = _inside(directory, entry["file"], f"{where}.file")
        if not os.path.isfile(path):
            raise ScenarioError(f"{where}.file: {entry['file']!r} is not a file in the scenario folder")
        entry["path"] = path
    elif "installer" in entry:
        kind = _expect(entry["installer"], str, f"{where}.installer")
        if kind not in INSTALLER_KINDS:
            raise ScenarioError(f"{where}.installer: {kind!r} is not one of {', '.join(INSTALLER_KINDS)}")
    else:
        _check_status(entry["status"], f"{where}.status")
    for kind in ("file", "installer"):
        if kind in entry and "body" in entry:
            raise ScenarioError(f"{where}.body: not allowed together with {kind!r}")
    if "size" in entry:
        if "installer" not in entry:
            raise ScenarioError(f"{where}.size: only allowed with 'installer'")
        size = _expect(entry["size"], int, f"{where}.size")
        if not MIN_INSTALLER_SIZE <= size <= MAX_INSTALLER_SIZE:
            raise ScenarioError(f"{where}.size: expected bytes from {MIN_INSTALLER_SIZE} to {MAX_INSTALLER_SIZE}")
    _check_reply_extras(entry, where)
    return entry


def _parse_offer(obj, where):
    _expect(obj, dict, where)
    _check_keys(obj, _OFFER_KEYS, where)
    for key in ("mfgr", "topic", "struct"):
        if key not in obj:
            raise ScenarioError(f"{where}: missing member {key!r}")
    mfgr = _expect(obj["mfgr"], str, f"{where}.mfgr")
    topic = _expect(obj["topic"], str, f"{where}.topic")
    struct = _expect(obj["struct"], dict, f"{where}.struct")
    check_wire_value(struct, f"{where}.struct")
    match = _expect(obj.get("match", {}), dict, f"{where}.match")
    for key, value in match.items():
        _expect(value, str, f"{where}.match.{key}")
    newer_than = obj.get("newer_than")
    if newer_than is not None:
        _expect(newer_than, int, f"{where}.newer_than")
    return Offer(mfgr, topic, match, newer_than, struct)


def load_scenario(directory):
    """Reads and checks a scenario directory; raises ScenarioError with a readable message."""
    if not isinstance(directory, str) or not directory:
        raise ScenarioError("scenario folder not given")
    directory = os.path.abspath(directory)
    if not os.path.isdir(directory):
        raise ScenarioError(f"{directory}: not a folder")

    catalogue = _read_json(os.path.join(directory, "catalogue.json"))
    if catalogue is None:
        catalogue = []
    _expect(catalogue, list, "catalogue.json")
    check_wire_value(catalogue, "catalogue.json")

    raw_offers = _read_json(os.path.join(directory, "offers.json"))
    if raw_offers is None:
        raw_offers = []
    _expect(raw_offers, list, "offers.json")
    offers = [_parse_offer(o, f"offers.json[{i}]") for i, o in enumerate(raw_offers)]

    raw_behaviour = _read_json(os.path.join(directory, "behaviour.json"))
    if raw_behaviour is None:
        raw_behaviour = {}
    _expect(raw_behaviour, dict, "behaviour.json")
    _check_keys(raw_behaviour, set(METHODS) | {"update"}, "behaviour.json")
    behaviour = {name: _parse_method_behaviour(entry, f"behaviour.json.{name}")
                 for name, entry in raw_behaviour.items() if name != "update"}
    update = None
    if "update" in raw_behaviour:
        update = _parse_update(raw_behaviour["update"], directory, "behaviour.json.update")

    return Scenario(directory, catalogue, offers, behaviour, update)


# ---------------------------------------------------------------------------------------------
# The three methods


def substitute_base(value, base):
    """Copy of value with every "{base}" in its strings replaced; member order is kept."""
    if isinstance(value, str):
        return value.replace(BASE_TOKEN, base)
    if isinstance(value, list):
        return [substitute_base(v, base) for v in value]
    if isinstance(value, dict):
        return {k: substitute_base(v, base) for k, v in value.items()}
    return value


def _invalid(method, message):
    return xmlrpc.client.Fault(FAULT_INVALID_PARAMS, f"{method}: {message}")


def _check_client_info(method, value, where="clientInfo"):
    if not isinstance(value, dict):
        raise _invalid(method, f"{where} must be a struct")
    for key, item in value.items():
        if not isinstance(item, str):
            raise _invalid(method, f"{where}.{key} must be a string")


def _check_count(method, params, count):
    if len(params) != count:
        raise _invalid(method, f"expected {count} parameter(s), received {len(params)}")


def _check_records(method, records):
    if not isinstance(records, list):
        raise _invalid(method, "records must be an array")
    for i, record in enumerate(records):
        where = f"records[{i}]"
        if not isinstance(record, dict):
            raise _invalid(method, f"{where} must be a struct")
        if not isinstance(record.get("data"), dict):
            raise _invalid(method, f"{where}.data must be a struct")
        for key, item in record["data"].items():
            if not isinstance(item, str):
                raise _invalid(method, f"{where}.data.{key} must be a string")
        if not isinstance(record.get("topics"), list):
            raise _invalid(method, f"{where}.topics must be an array")
        for j, entry in enumerate(record["topics"]):
            at = f"{where}.topics[{j}]"
            if not isinstance(entry, dict):
                raise _invalid(method, f"{at} must be a struct")
            if not isinstance(entry.get("topic"), str):
                raise _invalid(method, f"{at}.topic must be a string")
            for stamp in ("lastCheck", "firstCheck"):
                if type(entry.get(stamp)) is not int:
                    raise _invalid(method, f"{at}.{stamp} must be an int")


def _member(struct, name):
    """Value of the member called name, compared without case; None when absent."""
    for key, value in struct.items():
        if fold(key) == fold(name):
            return value
    return None


def select_offers(offers, client_info, records):
    """The offers for clientInfo's channel and the asked topics, in the scenario's order.

    An offer qualifies when its channel equals clientInfo["mfgr"] (without case), its topic was
    asked in some record entry, every "match" condition holds in one and the same record's data,
    and, with "newer_than", some entry asking for its topic has a lastCheck below that value.
    """
    mfgr = fold(_member(client_info, "mfgr") or "")
    last_checks = {}
    for record in records:
        for entry in record["topics"]:
            last_checks.setdefault(fold(entry["topic"]), []).append(entry["lastCheck"])
    datas = [record["data"] for record in records]
    chosen = []
    for offer in offers:
        if fold(offer.mfgr) != mfgr:
            continue
        checks = last_checks.get(fold(offer.topic))
        if checks is None:
            continue
        if offer.match and not any(all(data.get(k) == v for k, v in offer.match.items()) for data in datas):
            continue
        if offer.newer_than is not None and not any(c < offer.newer_than for c in checks):
            continue
        chosen.append(offer.struct)
    return chosen


class _RequestContext(threading.local):
    """The scenario and base address of the request this thread is answering."""
    scenario = None
    base = ""


_context = _RequestContext()


def _scripted(name, params, check, answer):
    """Runs one method: parameter check, then the scenario's fault or result, else the answer."""
    scenario, base = _context.scenario, _context.base
    check(params)
    entry = behaviour_for(scenario, name, params)
    if "fault" in entry:
        raise xmlrpc.client.Fault(entry["fault"]["faultCode"], entry["fault"]["faultString"])
    if "result" in entry:
        return substitute_base(entry["result"], base)
    return substitute_base(answer(scenario, params), base)


def rpc_register_new_client(*params):
    name = "registerNewClient"

    def check(p):
        _check_count(name, p, 3)
        _check_client_info(name, p[0])
        if not isinstance(p[1], str):
            raise _invalid(name, "usid must be a string")
        if not isinstance(p[2], str):
            raise _invalid(name, "sourceManufacturer must be a string")

    return _scripted(name, params, check, lambda scenario, p: True)


def rpc_get_all_channels_with_info(*params):
    name = "getAllChannelsWithInfo"

    def check(p):
        _check_count(name, p, 1)
        _check_client_info(name, p[0])

    return _scripted(name, params, check, lambda scenario, p: scenario.catalogue)


def rpc_get_offers_for_records(*params):
    name = "getOffersForRecords"

    def check(p):
        _check_count(name, p, 2)
        _check_client_info(name, p[0])
        _check_records(name, p[1])

    return _scripted(name, params, check, lambda scenario, p: select_offers(scenario.offers, p[0], p[1]))


# ---------------------------------------------------------------------------------------------
# Request log


def jsonable(value):
    """XML-RPC values decoded by the library, turned into JSON data (order kept)."""
    if isinstance(value, (bytes, bytearray)):
        return base64.b64encode(bytes(value)).decode("ascii")
    if isinstance(value, (datetime.datetime, xmlrpc.client.DateTime)):
        return value.isoformat() if isinstance(value, datetime.datetime) else value.value
    if isinstance(value, (list, tuple)):
        return [jsonable(v) for v in value]
    if isinstance(value, dict):
        return {k: jsonable(v) for k, v in value.items()}
    if isinstance(value, float) and not math.isfinite(value):
        return str(value)
    return value


class RequestLog:
    def __init__(self):
        self._lock = threading.Lock()
        self._entries = []

    def add(self, entry):
        with self._lock:
            self._entries.append(entry)
            if len(self._entries) > MAX_RECORDED:
                del self._entries[0]

    def snapshot(self, clear=False):
        with self._lock:
            entries = list(self._entries)
            if clear:
                self._entries.clear()
            return entries


# ---------------------------------------------------------------------------------------------
# Update installers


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


# ---------------------------------------------------------------------------------------------
# HTTP


_DEFAULT_LENGTH = object()
RECORDED_HEADERS = ("User-Agent", "Content-Type", "Accept")


class VendorServer(ThreadingHTTPServer, SimpleXMLRPCDispatcher):
    """HTTP server that also owns the XML-RPC method table, the scenario and the request log.

    Installers are signed by the given TestAuthority, or else by the process's shared one.
    """

    def __init__(self, address, scenario, quiet=False, authority=None):
        self._scenario_lock = threading.Lock()
        self._scenario = scenario
        self._authority = authority
        self.requests = RequestLog()
        self.quiet = quiet
        self.logRequests = not quiet
        SimpleXMLRPCDispatcher.__init__(self, allow_none=False, encoding="utf-8", use_builtin_types=True)
        self.register_function(rpc_register_new_client, "registerNewClient")
        self.register_function(rpc_get_all_channels_with_info, "getAllChannelsWithInfo")
        self.register_function(rpc_get_offers_for_records, "getOffersForRecords")
        ThreadingHTTPServer.__init__(self, address, VendorRequestHandler)

    @property
    def scenario(self):
        with self._scenario_lock:
            return self._scenario

    @scenario.setter
    def scenario(self, value):
        with self._scenario_lock:
            self._scenario = value

    def authority(self):
        """The authority signing installers; raises InstallerError when there is none."""
        if self._authority is None:
            self._authority = shared_authority()
        return self._authority

    def installer(self, kind, size):
        """The update download of an installer kind, exactly size bytes (truncated: 100 fewer)."""
        if kind == "unsigned":
            return unsigned_installer(size)
        return self.authority().installer(kind, size)

    @property
    def base_url(self):
        host, port = self.server_address[:2]
        if host in ("0.0.0.0", "::", ""):
            host = "127.0.0.1"
        if ":" in host:
            host = f"[{host}]"
        return f"http://{host}:{port}"

    def server_bind(self):
        # The base class looks the host's full name up, which can stall on a machine without
        # name service; the loopback address is all the service needs.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def handle_error(self, request, client_address):
        # A client that hangs up early (a test of short replies does) is not worth a traceback.
        error = sys.exc_info()[1]
        if isinstance(error, (BrokenPipeError, ConnectionResetError)):
            return
        print(f"vendor-service: error while serving {client_address[0]}: {error!r}", file=sys.stderr)


class VendorServer6(VendorServer):
    address_family = socket.AF_INET6


class VendorRequestHandler(SimpleXMLRPCRequestHandler):
    rpc_paths = RPC_PATHS
    server_version = "VendorService/1.0"

    def log_message(self, format, *args):
        if not self.server.quiet:
            super().log_message(format, *args)

    def log_error(self, format, *args):
        # Errors are shown even when the request lines are not.
        sys.stderr.write("vendor-service: %s\n" % (format % args))

    # -- helpers

    def _send(self, status, body, content_type="text/plain; charset=utf-8", content_length=_DEFAULT_LENGTH):
        """Sends one whole reply; content_length None leaves the header out, an int overrides it."""
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if content_length is _DEFAULT_LENGTH:
            content_length = len(body)
        if content_length is not None:
            self.send_header("Content-Length", str(content_length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        if self.command != "HEAD":
            self.wfile.write(body)
        self.wfile.flush()

    def _send_scripted(self, entry, content, content_type, status_body, status_type):
        """Answers as a scripted entry (a method's or the update's) says, after its delay.

        With "status": that status and the entry's body, else status_body(status), in status_type.
        Otherwise: status 200 and the body content() makes, in content_type; content() returns
        None when it has sent an error reply itself.  The entry's content_type replaces either
        type, and its content_length the real length.
        """
        if entry.get("delay"):
            time.sleep(entry["delay"])
        length = entry.get("content_length", _DEFAULT_LENGTH)
        if "status" in entry:
            status = entry["status"]
            body = entry.get("body", status_body(status))
            self._send(status, body, entry.get("content_type", status_type), length)
            return
        body = content()
        if body is not None:
            self._send(200, body, entry.get("content_type", content_type), length)

    def _send_json(self, value):
        self._send(200, json.dumps(value, ensure_ascii=False, indent=1) + "\n", "application/json; charset=utf-8")

    def _not_found(self):
        self._send(404, "Not Found\n")

    def _record(self, method, params, body=b"", error=None):
        entry = {
            "http_method": self.command,
            "path": self.path,
            "method": method,
            "params": params,
            "headers": {name: self.headers.get(name) for name in RECORDED_HEADERS},
            "body": body.decode("utf-8", errors="replace"),
        }
        if error is not None:
            entry["error"] = error
        self.server.requests.add(entry)

    def _query(self):
        """The query string as a dict; the first of repeated keys wins."""
        result = {}
        for key, value in parse_qsl(urlsplit(self.path).query, keep_blank_values=True, errors="replace"):
            result.setdefault(key, value)
        return result

    def _read_body(self):
        """The request body, or None after an error reply has been sent."""
        length = self.headers.get("Content-Length")
        if length is None:
            self._send(411, "Content-Length required\n")
            return None
        try:
            length = int(length)
        except ValueError:
            length = -1
        if length < 0:
            self._send(400, "Invalid Content-Length\n")
            return None
        if length > MAX_REQUEST_BYTES:
            self._send(413, "Request body too large\n")
            return None
        body = self.rfile.read(length)
        if len(body) != length:
            self._send(400, "Request body shorter than its Content-Length\n")
            return None
        return body

    def _guarded(self, action):
        try:
            action()
        except (BrokenPipeError, ConnectionResetError):
            raise
        except Exception as e:  # one clear line for the caller instead of a dropped connection
            self.log_error("internal error: %r", e)
            try:
                self._send(500, f"vendor-service internal error: {e}\n")
            except OSError:
                pass

    # -- verbs

    def do_POST(self):
        self._guarded(self._post)

    def do_GET(self):
        self._guarded(self._get)

    def do_HEAD(self):
        self._guarded(self._get)

    def do_DELETE(self):
        self._guarded(self._delete)

    def _post(self):
        if self.is_rpc_path_valid():
            self._rpc()
        elif urlsplit(self.path).path == "/_scenario":
            self._load_scenario()
        else:
            self._not_found()

    def _get(self):
        path = urlsplit(self.path).path
        if path == "/_requests":
            clear = self._query().get("clear", "") not in ("", "0")
            self._send_json(self.server.requests.snapshot(clear=clear))
        elif path == "/_scenario":
            self._send_json({"dir": self.server.scenario.directory})
        elif path == CA_PATH:
            self._ca_certificate()
        elif path.startswith(PAGES_PREFIX):
            self._page(path[len(PAGES_PREFIX):])
        elif path == REPORT_PATH:
            self._record("report_msg", self._query())
            self._send(200, REPORT_PAGE, "text/html; charset=utf-8")
        elif path == UPDATE_PATH:
            self._record("update", self._query())
            self._update()
        else:
            self._not_found()

    def _delete(self):
        if urlsplit(self.path).path == "/_requests":
            self.server.requests.snapshot(clear=True)
            self._send(200, "ok\n")
        else:
            self._not_found()

    # -- XML-RPC

    def _rpc(self):
        body = self._read_body()
        if body is None:
            return
        data = self.decode_request_content(body)
        if data is None:  # the library has answered an unsupported Content-Encoding already
            return
        scenario = self.server.scenario
        try:
            params, method = xmlrpc.client.loads(data, use_builtin_types=True)
        except Exception as e:
            error = f"not an XML-RPC request: {e}"
            self._record(None, None, body, error)
            reply = xmlrpc.client.dumps(xmlrpc.client.Fault(FAULT_PARSE_ERROR, error),
                                        methodresponse=True, encoding="utf-8")
            self._send(200, reply, "text/xml")
            return
        self._record(method, jsonable(list(params)), body)

        entry = behaviour_for(scenario, method, params)
        self._send_scripted(entry, lambda: self._rpc_reply(entry, scenario, data), "text/xml",
                            lambda status: f"<html><body><h1>{status} {_phrase(status)}</h1></body></html>\n",
                            "text/html; charset=utf-8")

    def _rpc_reply(self, entry, scenario, data):
        """The call's raw reply when the entry scripts one, else the dispatched method's reply."""
        if "raw" in entry or "raw_base64" in entry:
            return entry["raw"].encode("utf-8") if "raw" in entry else entry["raw_base64"]
        _context.scenario, _context.base = scenario, self.server.base_url
        try:
            return self.server._marshaled_dispatch(data, path=self.path)
        finally:
            _context.scenario, _context.base = None, ""

    # -- control

    def _load_scenario(self):
        body = self._read_body()
        if body is None:
            return
        try:
            request = json.loads(body.decode("utf-8"))
            directory = request["dir"]
            if not isinstance(directory, str):
                raise TypeError
        except (ValueError, KeyError, TypeError):
            self._send(400, 'expected a JSON body {"dir": "/path/to/scenario"}\n')
            return
        try:
            self.server.scenario = load_scenario(directory)
        except ScenarioError as e:
            self._send(500, f"bad scenario: {e}\n")
            return
        self._send(200, "ok\n")

    # -- pages and downloads

    def _page(self, relative):
        try:
            path = _inside(self.server.scenario.pages_dir, unquote(relative), "pages")
        except ScenarioError:
            self._send(403, "Forbidden\n")
            return
        if os.path.isdir(path):
            path = next((os.path.join(path, n) for n in ("index.htm", "index.html")
                         if os.path.isfile(os.path.join(path, n))), path)
        if not os.path.isfile(path):
            self._not_found()
            return
        with open(path, "rb") as f:
            content = f.read()
        if path.endswith(".redirect"):
            # A page that moved: the file holds the address it moved to.
            self.send_response(302)
            self.send_header("Location", content.decode("utf-8", "replace").strip())
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            return
        content_type = CONTENT_TYPES.get(os.path.splitext(path)[1].lower(), "application/octet-stream")
        self._send(200, content, content_type)

    def _update(self):
        entry = self.server.scenario.update
        if entry is None:
            self._not_found()
            return
        self._send_scripted(entry, lambda: self._update_body(entry), "application/octet-stream",
                            lambda status: f"{status} {_phrase(status)}\n", "text/plain; charset=utf-8")

    def _update_body(self, entry):
        """The update file's or installer's bytes, or None after a 500 reply saying why not."""
        if "path" in entry:
            try:
                with open(entry["path"], "rb") as f:
                    return f.read()
            except OSError as e:
                self._send(500, f"cannot read update file: {e}\n")
                return None
        kind = entry["installer"]
        try:
            return self.server.installer(kind, entry.get("size", DEFAULT_INSTALLER_SIZE))
        except InstallerError as e:
            self.log_error("cannot make the %s installer: %s", kind, e)
            self._send(500, f"cannot make the {kind} installer: {e}\n")
            return None

    def _ca_certificate(self):
        try:
            pem = self.server.authority().ca_pem
        except InstallerError:
            self._not_found()
            return
        self._send(200, pem, "application/x-pem-file")


def _phrase(status):
    try:
        return HTTPStatus(status).phrase
    except ValueError:
        return "Status"


REPORT_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Report received</title></head>
<body style="font-family: sans-serif; color: #333; margin: 2em;">
<p>Thank you. The problem with this message has been reported.</p>
</body></html>
"""


# ---------------------------------------------------------------------------------------------
# Command line


def make_server(host, port, scenario, quiet=False, authority=None):
    cls = VendorServer6 if ":" in host else VendorServer
    return cls((host, port), scenario, quiet=quiet, authority=authority)


def _write_whole(path, data):
    """Writes through a temporary file and a rename, so readers never see half of the file."""
    directory = os.path.dirname(os.path.abspath(path))
    temporary = os.path.join(directory, f".{os.path.basename(path)}.{os.getpid()}.tmp")
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def write_port_file(path, port):
    _write_whole(path, f"{port}\n".encode("ascii"))


def write_ca_file(path, authority):
    """Writes the CA certificate, or removes an older file when there is no authority, so that a
    reader never takes a certificate of an earlier run for this one's."""
    if authority is not None:
        _write_whole(path, authority.ca_pem)
        return
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog="vendor_service.py",
                                     description="Stand-in vendor service for the VUMO client.")
    parser.add_argument("--scenario", required=True, metavar="DIR", help="scenario folder to serve")
    parser.add_argument("--port", type=int, default=0, help="port to listen on; 0 picks a free one")
    parser.add_argument("--port-file", metavar="FILE", help="write the bound port here once listening")
    parser.add_argument("--ca-file", metavar="FILE",
                        help="write the test CA certificate (PEM) here, before the port file")
    parser.add_argument("--host", default="127.0.0.1", help="address to bind (default 127.0.0.1)")
    parser.add_argument("--quiet", action="store_true", help="do not log each request on stderr")
    args = parser.parse_args(argv)
    if not 0 <= args.port <= 65535:
        parser.error("--port must be between 0 and 65535")
    return args


def main(argv=None):
    args = parse_arguments(argv)
    try:
        scenario = load_scenario(args.scenario)
    except ScenarioError as e:
        print(f"vendor-service: bad scenario {args.scenario}: {e}", file=sys.stderr)
        return 2
    try:
        authority = shared_authority()
    except InstallerError as e:
        authority = None
        print(f"vendor-service: no test certificate authority, signed installers answer 500: {e}",
              file=sys.stderr, flush=True)
    try:
        server = make_server(args.host, args.port, scenario, quiet=args.quiet, authority=authority)
    except OSError as e:
        print(f"vendor-service: cannot listen on {args.host}:{args.port}: {e.strerror or e}", file=sys.stderr)
        if authority is not None:
            authority.close()
        return 1

    stop = threading.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: stop.set())

    try:
        # The CA file comes first: whoever waits for the port file finds it complete.
        for option, write, value in [(args.ca_file, write_ca_file, authority),
                                     (args.port_file, write_port_file, server.server_address[1])]:
            if option:
                try:
                    write(option, value)
                except OSError as e:
                    print(f"vendor-service: cannot write {option}: {e.strerror or e}", file=sys.stderr)
                    return 1
        print(f"vendor-service listening on {server.base_url}", flush=True)
        worker = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
        worker.start()
        while not stop.wait(0.5):
            pass
        server.shutdown()
        worker.join()
    finally:
        server.server_close()
        if authority is not None:
            authority.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

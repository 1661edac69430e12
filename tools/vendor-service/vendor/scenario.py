"""Loading and checking a scenario folder: catalogue.json, offers.json, behaviour.json, pages/.

Every check happens at load time so that a running service never meets data it cannot send;
errors name the file and the place in it.
"""

import base64
import json
import math
import os
import re

# The XML-RPC methods a behaviour.json member may script.
METHODS = ("registerNewClient", "getAllChannelsWithInfo", "getOffersForRecords")

MAX_DELAY_SECONDS = 60

# Update installers the service can make: the maker's signed one, one signed by another publisher,
# the bare script, and two damaged copies of the maker's; sizes in bytes.
INSTALLER_KINDS = ("maker", "other", "unsigned", "truncated", "tampered")
MIN_INSTALLER_SIZE = 1024
MAX_INSTALLER_SIZE = 16 * 1024 * 1024
DEFAULT_INSTALLER_SIZE = 600000

I4_MIN, I4_MAX = -2**31, 2**31 - 1

# Characters XML 1.0 cannot carry; a string holding one would make the reply ill-formed, which
# only a raw reply should be able to do on purpose.
_XML_ILLEGAL = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ud800-\udfff\ufffe\uffff]")

_ASCII_FOLD = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")

_REPLY_KINDS = ("result", "fault", "raw", "raw_base64", "status")
_METHOD_KEYS = set(_REPLY_KINDS) | {"body", "content_type", "content_length", "delay", "mfgr"}
_UPDATE_KINDS = ("file", "status", "installer")
_UPDATE_KEYS = set(_UPDATE_KINDS) | {"size", "body", "content_type", "content_length", "delay"}
_OFFER_KEYS = {"mfgr", "topic", "match", "newer_than", "struct"}


def fold(text):
    """Lower-cases ASCII letters only: codes compare without case the way the client does."""
    return text.translate(_ASCII_FOLD)


class ScenarioError(Exception):
    """Scenario data that cannot be used; the message names the file and the offending place."""


class Offer:
    __slots__ = ("mfgr", "topic", "match", "newer_than", "struct")

    def __init__(self, mfgr, topic, match, newer_than, struct):
        self.mfgr = mfgr
        self.topic = topic
        self.match = match
        self.newer_than = newer_than
        self.struct = struct


class Scenario:
    """One loaded scenario folder; immutable once built, so requests share it freely."""

    def __init__(self, directory, catalogue, offers, behaviour, update):
        self.directory = directory
        self.catalogue = catalogue
        self.offers = offers
        self.behaviour = behaviour
        self.update = update

    @property
    def pages_dir(self):
        return os.path.join(self.directory, "pages")


def behaviour_for(scenario, method, params):
    """The scripted behaviour of a call; an entry with "mfgr" applies only to calls whose client
    description names that channel (compared without case)."""
    entry = scenario.behaviour.get(method, {})
    if "mfgr" in entry:
        info = params[0] if params and isinstance(params[0], dict) else {}
        if fold(str(info.get("mfgr", ""))) != fold(entry["mfgr"]):
            return {}
    return entry


def inside(directory, relative, where):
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


def load_scenario(directory):
    """Reads and checks a scenario folder; raises ScenarioError with a readable message."""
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


# -- reading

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


# -- checking

def _type_name(value):
    return {dict: "an object", list: "an array", str: "a string", bool: "a boolean",
            int: "an integer", float: "a number", type(None): "null"}.get(type(value), type(value).__name__)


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


def _parse_update(entry, directory, where):
    _expect(entry, dict, where)
    _check_keys(entry, _UPDATE_KEYS, where)
    if sum(kind in entry for kind in _UPDATE_KINDS) != 1:
        raise ScenarioError(f"{where}: needs exactly one of 'file', 'status' and 'installer'")
    if "file" in entry:
        _expect(entry["file"], str, f"{where}.file")
        path = inside(directory, entry["file"], f"{where}.file")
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

"""The log of received requests that GET /_requests shows, oldest first."""

import base64
import datetime
import math
import threading
import xmlrpc.client

# The log keeps this many entries, dropping the oldest.
MAX_RECORDED = 10000

# Request headers kept with each entry.
RECORDED_HEADERS = ("User-Agent", "Content-Type", "Accept")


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


def entry(http_method, path, method, params, headers, body=b"", error=None):
    """One log entry: params already JSON data, headers a mapping looked up by RECORDED_HEADERS
    (None for an absent one), body bytes shown as UTF-8 text."""
    result = {
        "http_method": http_method,
        "path": path,
        "method": method,
        "params": params,
        "headers": {name: headers.get(name) for name in RECORDED_HEADERS},
        "body": body.decode("utf-8", errors="replace"),
    }
    if error is not None:
        result["error"] = error
    return result


class RequestLog:
    """Entries in arrival order, safe to use from the server's request threads."""

    def __init__(self, limit=MAX_RECORDED):
        self._limit = limit
        self._lock = threading.Lock()
        self._entries = []

    def add(self, entry):
        with self._lock:
            self._entries.append(entry)
            if len(self._entries) > self._limit:
                del self._entries[0]

    def snapshot(self, clear=False):
        """A copy of the entries; with clear, the log is emptied in the same step."""
        with self._lock:
            entries = list(self._entries)
            if clear:
                self._entries.clear()
            return entries

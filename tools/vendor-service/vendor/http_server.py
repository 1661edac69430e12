"""The service's HTTP server: the XML-RPC endpoint, message pages, the report page, the update
download and the control endpoints tests use (request log, scenario swap, the test CA).

Every reply is whole: a status, Content-Type, Content-Length (unless a scenario leaves it out)
and "Connection: close"; HTTP/1.0, one request per connection.
"""

import gzip
import io
import json
import os
import socket
import socketserver
import sys
import threading
import time
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, unquote, urlsplit

from . import methods, recording, rpc
from .scenario import DEFAULT_INSTALLER_SIZE, ScenarioError, behaviour_for, inside, load_scenario
from .signing import InstallerError, shared_authority, unsigned_installer

RPC_PATH = "/zelplex/vumo/rpc/vumo.php"
RPC_PATHS = (RPC_PATH, RPC_PATH + "?debug=1")
REPORT_PATH = "/vumo/report_msg.php"
UPDATE_PATH = "/vumo/update.php"
CA_PATH = "/_update/ca.pem"
PAGES_PREFIX = "/pages/"

# A request body larger than this is refused; a gzip-encoded one may unpack to at most this.
MAX_REQUEST_BYTES = 16 * 1024 * 1024
MAX_DECODED_BYTES = 20 * 1024 * 1024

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

REPORT_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Report received</title></head>
<body style="font-family: sans-serif; color: #333; margin: 2em;">
<p>Thank you. The problem with this message has been reported.</p>
</body></html>
"""

_DEFAULT_LENGTH = object()


class VendorServer(ThreadingHTTPServer):
    """HTTP server that owns the scenario in use and the request log.

    Installers are signed by the given TestAuthority, or else by the process's shared one.
    Error lines go to errors (standard error when None).
    """

    def __init__(self, address, scenario, quiet=False, authority=None, errors=None):
        self._scenario_lock = threading.Lock()
        self._scenario = scenario
        self._authority = authority
        self.requests = recording.RequestLog()
        self.quiet = quiet
        self.errors = errors
        super().__init__(address, VendorRequestHandler)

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

    def log_error_line(self, text):
        (self.errors or sys.stderr).write(f"vendor-service: {text}\n")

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
        self.log_error_line(f"error while serving {client_address[0]}: {error!r}")


class VendorServer6(VendorServer):
    address_family = socket.AF_INET6


def make_server(host, port, scenario, quiet=False, authority=None, errors=None):
    """A VendorServer bound to (host, port), IPv6 when host has a colon; not yet serving."""
    cls = VendorServer6 if ":" in host else VendorServer
    return cls((host, port), scenario, quiet=quiet, authority=authority, errors=errors)


class VendorRequestHandler(BaseHTTPRequestHandler):
    server_version = "VendorService/1.0"
    # Replies are written whole from a buffer, without Nagle's delay.
    wbufsize = -1
    disable_nagle_algorithm = True

    def log_message(self, format, *args):
        if not self.server.quiet:
            super().log_message(format, *args)

    def log_error(self, format, *args):
        # Errors are shown even when the request lines are not.
        self.server.log_error_line(format % args)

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

    def _send_bare(self, status, message=None, headers=()):
        """Sends a status line with a reason of its own, the given headers and no body."""
        self.send_response(status, message)
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()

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
        self.server.requests.add(recording.entry(self.command, self.path, method, params, self.headers, body, error))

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

    def _decode_content(self, body):
        """The body undone from its Content-Encoding (identity or gzip), or None after a reply
        with no body and the reason in the status line: 400 for gzip data that does not unpack
        (or unpacks to more than MAX_DECODED_BYTES), 501 for another encoding."""
        encoding = self.headers.get("Content-Encoding", "identity").lower()
        if encoding == "identity":
            return body
        if encoding == "gzip":
            try:
                return _gunzip(body)
            except ValueError:
                self._send_bare(400, "error decoding gzip content", [("Content-length", "0")])
                return None
        self._send_bare(501, f"encoding {encoding!r} not supported", [("Content-length", "0")])
        return None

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
        if self.path in RPC_PATHS:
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
        data = self._decode_content(body)
        if data is None:
            return
        scenario = self.server.scenario
        try:
            method, params = rpc.parse_call(data)
        except rpc.NotACall as e:
            self._record(None, None, body, str(e))
            self._send(200, rpc.not_a_call_reply(e), "text/xml")
            return
        self._record(method, recording.jsonable(list(params)), body)

        entry = behaviour_for(scenario, method, params)
        self._send_scripted(entry, lambda: self._rpc_reply(entry, scenario, method, params), "text/xml",
                            lambda status: f"<html><body><h1>{status} {_phrase(status)}</h1></body></html>\n",
                            "text/html; charset=utf-8")

    def _rpc_reply(self, entry, scenario, method, params):
        """The call's raw reply when the entry scripts one, else the method's reply."""
        if "raw" in entry:
            return entry["raw"].encode("utf-8")
        if "raw_base64" in entry:
            return entry["raw_base64"]
        return methods.reply(scenario, self.server.base_url, method, params)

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
            path = inside(self.server.scenario.pages_dir, unquote(relative), "pages")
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


def _gunzip(data):
    """data unpacked from gzip; ValueError when it is not gzip or unpacks to too much.

    A stream cut short raises EOFError, which the request's guard answers with 500.
    """
    with gzip.GzipFile(mode="rb", fileobj=io.BytesIO(data)) as f:
        try:
            unpacked = f.read(MAX_DECODED_BYTES + 1)
        except OSError:
            raise ValueError("invalid data") from None
    if len(unpacked) > MAX_DECODED_BYTES:
        raise ValueError("unpacked request body too large")
    return unpacked


def _phrase(status):
    try:
        return HTTPStatus(status).phrase
    except ValueError:
        return "Status"

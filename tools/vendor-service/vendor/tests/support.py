"""Helpers shared by the tests: scenario folders, an in-process server, plain HTTP exchanges
and openssl checks."""

import http.client
import io
import json
import os
import subprocess
import tempfile
import threading
import unittest
import xmlrpc.client

from vendor.http_server import RPC_PATH, make_server
from vendor.scenario import load_scenario

PACKAGE_PARENT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVICE = os.path.join(PACKAGE_PARENT, "vendor_service.py")
DEMO_SCENARIO = os.path.join(PACKAGE_PARENT, "scenarios", "demo")
RPC = RPC_PATH
UPDATE = "/vumo/update.php?PLAT=linux&VERS=0120&SRCE=QORV"

CLIENT = {"ctry": "US", "lang": "en", "oemn": "Vesk", "osys": "Linux", "plat": "linux",
          "sess": "s1", "srce": "VESK", "usid": "U-1", "vers": "0120"}

# Scenario files that cannot be loaded, and text the message saying why must contain.
BAD_SCENARIOS = [
    ({"catalogue.json": "[{\"mfgr\": \"VESK\",]"}, "catalogue.json: invalid JSON at line 1"),
    ({"catalogue.json": {"mfgr": "VESK"}}, "catalogue.json: expected an array"),
    ({"catalogue.json": [{"mfgr": "VESK", "channel_title": None}]}, "catalogue.json[0].channel_title"),
    ({"catalogue.json": [{"topics": [{"x": 2**31}]}]}, "does not fit an XML-RPC i4"),
    ({"offers.json": [{"mfgr": "VESK", "topic": "support"}]}, "offers.json[0]: missing member 'struct'"),
    ({"offers.json": [{"mfgr": "VESK", "topic": "t", "struct": {}, "newer": 5}]}, "unknown member 'newer'"),
    ({"offers.json": [{"mfgr": "VESK", "topic": "t", "struct": {}, "match": {"MODL": 15}}]},
     "offers.json[0].match.MODL: expected a string"),
    ({"behaviour.json": {"registerNewClien": {"result": True}}}, "unknown member 'registerNewClien'"),
    ({"behaviour.json": {"getAllChannelsWithInfo": {"fault": {"faultCode": 4}}}},
     "needs both faultCode and faultString"),
    ({"behaviour.json": {"getOffersForRecords": {"raw": "x", "status": 500}}}, "cannot be combined"),
    ({"behaviour.json": {"update": {"file": "../outside.bin"}}}, "inside the scenario folder"),
    ({"behaviour.json": {"update": {"file": "missing.bin"}}}, "is not a file"),
]


def write_scenario(root, files):
    """Creates a scenario folder: JSON-able values are written as JSON, bytes and text as they are."""
    os.makedirs(root, exist_ok=True)
    for name, content in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(content, bytes):
            with open(path, "wb") as f:
                f.write(content)
        elif isinstance(content, str):
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)
        else:
            with open(path, "w", encoding="utf-8") as f:
                json.dump(content, f)
    return root


def record(topics, **data):
    """A record entry as the client sends it: data fields plus (topic, lastCheck) pairs."""
    return {"data": {**data, "USID": "U-1"},
            "topics": [{"topic": t, "lastCheck": last, "firstCheck": 0} for t, last in topics]}


def request(port, method, path, body=None, headers=None, allow_short=False):
    """(status, headers, body bytes) of one plain HTTP exchange with the service on port.

    With allow_short, a body that ends before its Content-Length gives the bytes received.
    """
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        conn.request(method, path, body=body, headers=headers or {})
        response = conn.getresponse()
        try:
            content = response.read()
        except http.client.IncompleteRead as short:
            if not allow_short:
                raise
            content = short.partial
        return response.status, response.headers, content
    finally:
        conn.close()


def openssl(*args):
    """(exit status, standard output) of one openssl run."""
    done = subprocess.run(["openssl", *args], capture_output=True, timeout=30)
    return done.returncode, done.stdout


def subject_of(certificate):
    """The subject of a PEM certificate file as {attribute: value}."""
    status, out = openssl("x509", "-in", certificate, "-noout", "-subject", "-nameopt", "RFC2253")
    assert status == 0
    return dict(field.split("=", 1) for field in out.decode().strip().removeprefix("subject=").split(","))


class Folder:
    """A private temporary folder; path(name, content) gives a file in it, written when content
    is given."""

    def __init__(self, test):
        self._tmp = tempfile.TemporaryDirectory()
        test.addCleanup(self._tmp.cleanup)
        self.name = self._tmp.name

    def path(self, name, content=None):
        path = os.path.join(self.name, name)
        if content is not None:
            with open(path, "wb") as f:
                f.write(content)
        return path


class ServerTestCase(unittest.TestCase):
    """Runs one in-process service per test class, quiet, its error lines kept in self.errors;
    each test loads its own scenario through the control endpoint."""

    @classmethod
    def setUpClass(cls):
        cls._empty = tempfile.TemporaryDirectory()
        cls.errors = io.StringIO()
        cls.server = make_server("127.0.0.1", 0, load_scenario(cls._empty.name), quiet=True, errors=cls.errors)
        cls._worker = threading.Thread(target=cls.server.serve_forever, kwargs={"poll_interval": 0.05})
        cls._worker.start()
        cls.port = cls.server.server_address[1]
        cls.base = cls.server.base_url

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls._worker.join()
        cls.server.server_close()
        cls._empty.cleanup()

    def request(self, method, path, body=None, headers=None, allow_short=False):
        return request(self.port, method, path, body, headers, allow_short)

    def proxy(self, path=RPC):
        return xmlrpc.client.ServerProxy(self.base + path)

    def use_scenario(self, files):
        """Loads a scenario folder made of files and clears the request log; its path."""
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        root = write_scenario(os.path.join(tmp.name, "scenario"), files)
        status, _, body = self.request("POST", "/_scenario", json.dumps({"dir": root}))
        self.assertEqual((status, body), (200, b"ok\n"))
        self.request("DELETE", "/_requests")
        return root

    def recorded(self):
        status, _, body = self.request("GET", "/_requests")
        self.assertEqual(status, 200)
        return json.loads(body)

"""Tests of the stand-in vendor service, run against the real program in a subprocess.

One service process is shared by most tests; each test loads its own scenario through the
control endpoint, which also exercises scenario reloading.  Start-up and shutdown are tested on
processes of their own.
"""

import base64
import datetime
import http.client
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE = os.path.join(HERE, "vendor_service.py")
RPC = "/zelplex/vumo/rpc/vumo.php"

CLIENT = {"ctry": "US", "lang": "en", "oemn": "Vesk", "osys": "Linux", "plat": "linux",
          "sess": "s1", "srce": "VESK", "usid": "U-1", "vers": "0120"}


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


class Service:
    """The service program on a free port, stopped with SIGTERM.

    program replaces the script's path on the Python command line (["-c", code] runs code with
    the same arguments); env replaces the environment.
    """

    def __init__(self, scenario, extra=(), program=(SERVICE,), env=None):
        self.tmp = tempfile.TemporaryDirectory()
        self.port_file = os.path.join(self.tmp.name, "port")
        self.proc = subprocess.Popen(
            [sys.executable, *program, "--scenario", scenario, "--port", "0",
             "--port-file", self.port_file, "--quiet", *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.port_file):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.proc.kill()
                raise RuntimeError("service did not start: " + self.proc.stderr.read())
            time.sleep(0.02)
        with open(self.port_file) as f:
            self.port_text = f.read()
        self.port = int(self.port_text)
        self.base = f"http://127.0.0.1:{self.port}"
        self.banner = self.proc.stdout.readline()

    def stop(self, signum=signal.SIGTERM):
        """The exit status; what the service wrote on standard error is left in self.errors."""
        self.proc.send_signal(signum)
        try:
            status = self.proc.wait(timeout=10)
            self.errors = self.proc.stderr.read()
            return status
        finally:
            self.proc.stdout.close()
            self.proc.stderr.close()
            self.tmp.cleanup()


SERVICE_PROCESS = None
_EMPTY = tempfile.TemporaryDirectory()


def setUpModule():
    global SERVICE_PROCESS
    SERVICE_PROCESS = Service(_EMPTY.name)


def tearDownModule():
    SERVICE_PROCESS.stop()
    _EMPTY.cleanup()


def request(method, path, body=None, headers=None, allow_short=False, service=None):
    """(status, headers, body bytes) of one plain HTTP exchange with the shared service (or the
    one given).

    With allow_short, a body that ends before its Content-Length gives the bytes received.
    """
    conn = http.client.HTTPConnection("127.0.0.1", (service or SERVICE_PROCESS).port, timeout=10)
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


def proxy(path=RPC):
    return xmlrpc.client.ServerProxy(SERVICE_PROCESS.base + path)


def record(topics, **data):
    """A record entry as the client sends it: data fields plus (topic, lastCheck) pairs."""
    return {"data": {**data, "USID": "U-1"},
            "topics": [{"topic": t, "lastCheck": last, "firstCheck": 0} for t, last in topics]}


UPDATE = "/vumo/update.php?PLAT=linux&VERS=0120&SRCE=QORV"
SCRIPT_START = b"#!/bin/sh\n"
MAKER = "Quorvane Technologies Inc"
OTHER = "Other Publisher Inc"
CA_NAME = "VUMO Stand-in Test Root CA"
LOG_LINE = re.compile(r"VUMO Client 1\.21 update applied \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\n")


def openssl(*args):
    """(exit status, standard output) of one openssl run."""
    done = subprocess.run(["openssl", *args], capture_output=True, timeout=30)
    return done.returncode, done.stdout


def subject_of(certificate):
    """The subject of a PEM certificate file as {attribute: value}."""
    status, out = openssl("x509", "-in", certificate, "-noout", "-subject", "-nameopt", "RFC2253")
    assert status == 0
    return dict(field.split("=", 1) for field in out.decode().strip().removeprefix("subject=").split(","))


class ScenarioTestCase(unittest.TestCase):
    """Loads a fresh scenario into the shared service and clears its request log."""

    def use_scenario(self, files):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        root = write_scenario(os.path.join(tmp.name, "scenario"), files)
        status, _, body = request("POST", "/_scenario", json.dumps({"dir": root}))
        self.assertEqual((status, body), (200, b"ok\n"))
        request("DELETE", "/_requests")
        return root

    def recorded(self):
        status, _, body = request("GET", "/_requests")
        self.assertEqual(status, 200)
        return json.loads(body)


class StartupTest(unittest.TestCase):
    def test_announces_port_and_stops_cleanly_on_signals(self):
        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signum):
                service = Service(_EMPTY.name)
                self.assertRegex(service.port_text, r"^[1-9][0-9]*\n$")
                self.assertEqual(service.banner, f"vendor-service listening on {service.base}\n")
                with urllib.request.urlopen(service.base + "/_requests", timeout=10) as r:
                    self.assertEqual(json.load(r), [])
                self.assertEqual(service.stop(signum), 0)

    def test_bad_scenario_exits_with_status_2_and_a_clear_message(self):
        cases = [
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
        for files, expected in cases:
            with self.subTest(expected=expected), tempfile.TemporaryDirectory() as tmp:
                root = write_scenario(os.path.join(tmp, "s"), files)
                result = subprocess.run([sys.executable, SERVICE, "--scenario", root, "--port", "0"],
                                        capture_output=True, text=True, timeout=10)
                self.assertEqual(result.returncode, 2)
                self.assertIn(expected, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertEqual(result.stdout, "")

    # Runs the service with a port-file writer that first checks the CA file is complete.
    CHECKED_PORT_FILE = """if True:
        import sys
        sys.path.insert(0, %r)
        sys.dont_write_bytecode = True
        import vendor_service
        ca_file, write_port_file = sys.argv[sys.argv.index("--ca-file") + 1], vendor_service.write_port_file

        def checked(path, port):
            with open(ca_file, "rb") as f:
                if not f.read().endswith(b"-----END CERTIFICATE-----\\n"):
                    sys.exit(9)
            write_port_file(path, port)

        vendor_service.write_port_file = checked
        sys.exit(vendor_service.main())
    """ % HERE

    def test_ca_file_is_written_before_the_port_file_and_keys_go_at_exit(self):
        with tempfile.TemporaryDirectory() as tmp:
            ca_file, private = os.path.join(tmp, "ca.pem"), os.path.join(tmp, "private")
            os.makedirs(private)
            service = Service(_EMPTY.name, ["--ca-file", ca_file], program=["-c", self.CHECKED_PORT_FILE],
                              env=dict(os.environ, TMPDIR=private))
            try:
                with open(ca_file, "rb") as f:
                    self.assertEqual(request("GET", "/_update/ca.pem", service=service)[2], f.read())
                [folder] = os.listdir(private)
                self.assertEqual(os.stat(os.path.join(private, folder)).st_mode & 0o777, 0o700)
                self.assertIn("ca.key", os.listdir(os.path.join(private, folder)))
            finally:
                self.assertEqual(service.stop(), 0)
            self.assertEqual(os.listdir(private), [])

    def test_without_openssl_the_service_runs_and_signed_installers_answer_500(self):
        with tempfile.TemporaryDirectory() as tmp:
            ca_file, no_programs = os.path.join(tmp, "ca.pem"), os.path.join(tmp, "bin")
            os.makedirs(no_programs)
            with open(ca_file, "w") as f:
                f.write("a certificate of an earlier run\n")
            scenario = write_scenario(os.path.join(tmp, "s"), {"behaviour.json": {"update": {"installer": "maker"}}})
            service = Service(scenario, ["--ca-file", ca_file], env=dict(os.environ, PATH=no_programs))
            try:
                self.assertFalse(os.path.exists(ca_file))
                self.assertEqual(request("GET", "/_update/ca.pem", service=service)[0], 404)
                status, _, body = request("GET", UPDATE, service=service)
                self.assertEqual(status, 500)
                self.assertRegex(body.decode(), r"^cannot make the maker installer: [^\n]*openssl[^\n]*\n$")
                write_scenario(scenario, {"behaviour.json": {"update": {"installer": "unsigned", "size": 4096}}})
                request("POST", "/_scenario", json.dumps({"dir": scenario}), service=service)
                status, _, body = request("GET", UPDATE, service=service)
                self.assertEqual((status, len(body)), (200, 4096))
            finally:
                self.assertEqual(service.stop(), 0)
            [line] = [l for l in service.errors.splitlines() if "certificate authority" in l]
            self.assertIn("openssl", line)

    def test_missing_scenario_folder_exits_with_status_2(self):
        result = subprocess.run([sys.executable, SERVICE, "--scenario", "/nonexistent/scenario"],
                                capture_output=True, text=True, timeout=10)
        self.assertEqual(result.returncode, 2)
        self.assertIn("/nonexistent/scenario: not a folder", result.stderr)


class MethodsTest(ScenarioTestCase):
    def test_register_new_client_answers_the_scripted_value(self):
        for behaviour, expected in [({}, True), ({"registerNewClient": {"result": False}}, False),
                                    ({"registerNewClient": {"result": 1}}, 1)]:
            with self.subTest(behaviour=behaviour):
                self.use_scenario({"behaviour.json": behaviour})
                answer = proxy().registerNewClient(CLIENT, "U-1", "VESK")
                self.assertEqual((answer, type(answer)), (expected, type(expected)))

    def test_catalogue_keeps_member_order_and_values_on_the_wire(self):
        # "topics" before "mfgr" and unsorted members: the client reacts to the order received.
        catalogue = [
            {"topics": [{"topic": "support", "topic_title": "Support", "fields": ["SERN", "MODL"],
                         "topic_filter": "(eq (field MODL) \"Aero 15\")"}],
             "mfgr": "VESK", "channel_title": "Vesk Computer Corp.", "channel_description": "Ünïcødé & <ok>"},
            {"mfgr": "QORV", "channel_title": "Quorvane Technologies, Inc.", "topics": []},
            "not a struct",
        ]
        self.use_scenario({"catalogue.json": catalogue})
        self.assertEqual(proxy().getAllChannelsWithInfo(CLIENT), catalogue)
        answer = proxy().getAllChannelsWithInfo(CLIENT)
        self.assertEqual([list(c) for c in answer[:2]], [list(c) for c in catalogue[:2]])
        self.assertEqual(list(answer[0]["topics"][0]), ["topic", "topic_title", "fields", "topic_filter"])

    def test_both_endpoint_paths_answer_and_others_do_not(self):
        self.use_scenario({"catalogue.json": [{"mfgr": "VESK"}]})
        call = xmlrpc.client.dumps((CLIENT,), "getAllChannelsWithInfo").encode()
        for path, status in [(RPC, 200), (RPC + "?debug=1", 200), (RPC + "?debug=2", 404),
                             ("/zelplex/vumo/rpc/other.php", 404)]:
            with self.subTest(path=path):
                got, headers, body = request("POST", path, call, {"Content-Type": "text/xml"})
                self.assertEqual(got, status)
                if status == 200:
                    self.assertEqual(int(headers["Content-Length"]), len(body))
                    self.assertEqual(headers["Content-Type"], "text/xml")
                    self.assertEqual(xmlrpc.client.loads(body)[0][0], [{"mfgr": "VESK"}])

    def test_scripted_faults(self):
        calls = {"registerNewClient": (CLIENT, "U-1", "VESK"), "getAllChannelsWithInfo": (CLIENT,),
                 "getOffersForRecords": (CLIENT, [record([("support", 0)])])}
        for method, params in calls.items():
            with self.subTest(method=method):
                self.use_scenario({"behaviour.json": {method: {"fault": {"faultCode": 4, "faultString": "x & y"}}}})
                with self.assertRaises(xmlrpc.client.Fault) as caught:
                    getattr(proxy(), method)(*params)
                self.assertEqual((caught.exception.faultCode, caught.exception.faultString), (4, "x & y"))

    def test_a_fault_for_one_channel_leaves_the_others_answered(self):
        self.use_scenario({
            "offers.json": [{"mfgr": m, "topic": "t", "struct": {"id": m, "name": "t"}} for m in ("AAAA", "BBBB")],
            "behaviour.json": {"getOffersForRecords": {"mfgr": "bbbb", "fault": {"faultCode": 7, "faultString": "down"}}}})
        asked = [record([("t", 0)])]
        self.assertEqual([o["id"] for o in proxy().getOffersForRecords(dict(CLIENT, mfgr="AAAA"), asked)], ["AAAA"])
        with self.assertRaises(xmlrpc.client.Fault) as caught:
            proxy().getOffersForRecords(dict(CLIENT, mfgr="BBBB"), asked)
        self.assertEqual(caught.exception.faultCode, 7)

    def test_calls_of_the_wrong_shape_fault(self):
        self.use_scenario({})
        cases = [
            ("registerNewClient", (CLIENT, "U-1"), "expected 3 parameter(s)"),
            ("registerNewClient", (CLIENT, "U-1", 7), "sourceManufacturer must be a string"),
            ("getAllChannelsWithInfo", ({"lang": 1},), "clientInfo.lang must be a string"),
            ("getOffersForRecords", (CLIENT, [{"data": {}, "topics": [{"topic": "t", "lastCheck": "0",
                                                                       "firstCheck": 0}]}]),
             "records[0].topics[0].lastCheck must be an int"),
            ("getOffersForRecords", (CLIENT, [{"topics": []}]), "records[0].data must be a struct"),
            ("noSuchMethod", (), 'method "noSuchMethod" is not supported'),
        ]
        for method, params, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(xmlrpc.client.Fault) as caught:
                    getattr(proxy(), method)(*params)
                self.assertIn(message, caught.exception.faultString)

    def test_a_body_that_is_not_xml_rpc_gets_a_fault_and_is_recorded(self):
        self.use_scenario({})
        status, _, body = request("POST", RPC, b"<html>hello", {"Content-Type": "text/xml"})
        self.assertEqual(status, 200)
        with self.assertRaises(xmlrpc.client.Fault) as caught:
            xmlrpc.client.loads(body)
        self.assertEqual(caught.exception.faultCode, -32700)
        [entry] = self.recorded()
        self.assertEqual((entry["method"], entry["body"]), (None, "<html>hello"))
        self.assertIn("not an XML-RPC request", entry["error"])


class OfferSelectionTest(ScenarioTestCase):
    OFFERS = [
        {"mfgr": "VESK", "topic": "support",
         "struct": {"id": "plain", "name": "support", "offer": "BIOS A07", "url": "u", "endtime": "0"}},
        {"mfgr": "VESK", "topic": "support", "match": {"MODL": "Aero 15"},
         "struct": {"id": "aero", "name": "support"}},
        {"mfgr": "VESK", "topic": "support", "match": {"MODL": "Aero 15", "SERN": "S-2"},
         "struct": {"id": "aero-s2", "name": "support"}},
        {"mfgr": "VESK", "topic": "News", "newer_than": 1000, "struct": {"id": "news", "name": "news"}},
        {"mfgr": "QORV", "topic": "vumo", "struct": {"id": "qorv", "name": "vumo"}},
    ]

    def test_offers_are_chosen_by_channel_topics_match_and_newer_than(self):
        self.use_scenario({"offers.json": self.OFFERS})
        cases = [
            ("channel and topic", "VESK", [record([("support", 0)], MODL="Vesk 5")], ["plain"]),
            ("channel without case", "vesk", [record([("support", 0)], MODL="Vesk 5")], ["plain"]),
            ("other channel", "QORV", [record([("support", 0), ("vumo", 0)])], ["qorv"]),
            ("unknown channel", "ACME", [record([("support", 0)])], []),
            ("no mfgr member", None, [record([("support", 0)])], []),
            ("topic not asked", "VESK", [record([("offers", 0)], MODL="Aero 15")], []),
            ("match in one record", "VESK",
             [record([("support", 0)], MODL="Vesk 5"), record([], MODL="Aero 15", SERN="S-1")],
             ["plain", "aero"]),
            ("all conditions in the same record", "VESK",
             [record([("support", 0)], MODL="Aero 15", SERN="S-2")], ["plain", "aero", "aero-s2"]),
            ("conditions split over records", "VESK",
             [record([("support", 0)], MODL="Aero 15", SERN="S-1"), record([], MODL="Vesk 5", SERN="S-2")],
             ["plain", "aero"]),
            ("match compares values exactly", "VESK", [record([("support", 0)], MODL="aero 15")], ["plain"]),
            ("newer_than, older check", "VESK", [record([("news", 999)])], ["news"]),
            ("newer_than, no subscription", "VESK", [record([("news", -1)])], ["news"]),
            ("newer_than, check at the limit", "VESK", [record([("news", 1000)])], []),
            ("newer_than, one entry older", "VESK", [record([("news", 5000)]), record([("news", 10)])], ["news"]),
            ("no records", "VESK", [], []),
        ]
        for name, mfgr, records, expected in cases:
            with self.subTest(name):
                info = dict(CLIENT, **({"mfgr": mfgr} if mfgr else {}))
                answer = proxy().getOffersForRecords(info, records)
                self.assertEqual([o["id"] for o in answer], expected)

    def test_offer_structs_are_sent_as_written(self):
        struct = {"offer": "20% off", "id": "42", "name": "support", "url": "http://x/?a=1&b=2",
                  "endtime": "2000000000", "priority": 3, "message_filter": "(eq (field MODL) \"A<B\")"}
        self.use_scenario({"offers.json": [{"mfgr": "VESK", "topic": "support", "struct": struct}]})
        [offer] = proxy().getOffersForRecords(dict(CLIENT, mfgr="VESK"), [record([("support", 0)])])
        self.assertEqual(list(offer.items()), list(struct.items()))

    def test_scripted_result_replaces_the_selection(self):
        self.use_scenario({"offers.json": self.OFFERS,
                           "behaviour.json": {"getOffersForRecords": {"result": "not an array"}}})
        self.assertEqual(proxy().getOffersForRecords(dict(CLIENT, mfgr="VESK"), [record([("support", 0)])]),
                         "not an array")


class ScriptedHttpTest(ScenarioTestCase):
    CALL = xmlrpc.client.dumps((CLIENT,), "getAllChannelsWithInfo").encode()

    def test_raw_replies_and_content_length_overrides(self):
        raw = "<?xml version='1.0'?><methodResponse><params><param><value><i4>1</i4></value></param></params>"
        invalid_utf8 = b"<?xml version='1.0'?>\xff\xfe"
        cases = [
            ({"raw": raw}, raw.encode(), str(len(raw.encode()))),
            ({"raw": ""}, b"", "0"),
            ({"raw": "<html>Ünï</html>", "content_type": "text/html"}, "<html>Ünï</html>".encode(), "18"),
            ({"raw_base64": base64.b64encode(invalid_utf8).decode()}, invalid_utf8, str(len(invalid_utf8))),
            ({"raw": "chunk of a reply", "content_length": None}, b"chunk of a reply", None),
        ]
        for entry, body, length in cases:
            with self.subTest(entry=entry):
                self.use_scenario({"behaviour.json": {"getAllChannelsWithInfo": entry}})
                status, headers, got = request("POST", RPC, self.CALL)
                self.assertEqual((status, got, headers["Content-Length"]), (200, body, length))
        self.assertEqual(len(self.recorded()), 1)

    def test_announced_length_longer_than_the_body_leaves_the_reply_short(self):
        self.use_scenario({"behaviour.json": {"getAllChannelsWithInfo": {"raw": "short", "content_length": 100}}})
        with self.assertRaises(http.client.IncompleteRead):
            request("POST", RPC, self.CALL)
        status, headers, body = request("POST", RPC, self.CALL, allow_short=True)
        self.assertEqual((status, headers["Content-Length"], body), (200, "100", b"short"))

    def test_http_status_override(self):
        for entry, body in [({"status": 500}, b"500 Internal Server Error"),
                            ({"status": 503, "body": "down for maintenance"}, b"down for maintenance")]:
            with self.subTest(entry=entry):
                self.use_scenario({"behaviour.json": {"registerNewClient": entry}})
                with self.assertRaises(xmlrpc.client.ProtocolError) as caught:
                    proxy().registerNewClient(CLIENT, "U-1", "VESK")
                self.assertEqual(caught.exception.errcode, entry["status"])
                status, headers, got = request("POST", RPC, xmlrpc.client.dumps((CLIENT, "U", "V"),
                                                                                 "registerNewClient").encode())
                self.assertEqual(status, entry["status"])
                self.assertIn(body, got)
                self.assertEqual(int(headers["Content-Length"]), len(got))


class RecordingTest(ScenarioTestCase):
    def test_calls_are_recorded_in_order_with_params_headers_and_body(self):
        self.use_scenario({})
        records = [{"data": {"MODL": "Aero 15", "SERN": "", "USID": "U-1"},
                    "topics": [{"topic": "support", "lastCheck": -1, "firstCheck": -1}]}]
        request("POST", RPC + "?debug=1", xmlrpc.client.dumps((CLIENT, "U-1", "VESK"), "registerNewClient").encode(),
                {"Content-Type": "text/xml", "User-Agent": "VUMO Client/1.20", "Accept": "text/xml"})
        proxy().getOffersForRecords(dict(CLIENT, mfgr="VESK"), records)
        first, second = self.recorded()
        self.assertEqual(first["method"], "registerNewClient")
        self.assertEqual(first["params"], [CLIENT, "U-1", "VESK"])
        self.assertEqual(first["path"], RPC + "?debug=1")
        self.assertEqual(first["headers"], {"User-Agent": "VUMO Client/1.20", "Content-Type": "text/xml",
                                            "Accept": "text/xml"})
        self.assertIn("<methodName>registerNewClient</methodName>", first["body"])
        self.assertEqual(second["method"], "getOffersForRecords")
        self.assertEqual(second["params"][1], records)
        self.assertEqual(list(second["params"][0]), list(dict(CLIENT, mfgr="VESK")))
        self.assertEqual(second["path"], RPC)

    def test_clearing_the_log(self):
        self.use_scenario({})
        for clear in (lambda: request("DELETE", "/_requests"), lambda: request("GET", "/_requests?clear=1")):
            proxy().getAllChannelsWithInfo(CLIENT)
            proxy().getAllChannelsWithInfo(CLIENT)
            status, _, _ = clear()
            self.assertEqual(status, 200)
            self.assertEqual(self.recorded(), [])
        proxy().getAllChannelsWithInfo(CLIENT)
        status, _, body = request("GET", "/_requests?clear=1")
        self.assertEqual([e["method"] for e in json.loads(body)], ["getAllChannelsWithInfo"])
        self.assertEqual(self.recorded(), [])

    def test_report_and_update_hits_are_recorded_with_their_query(self):
        self.use_scenario({})
        status, headers, body = request("GET", "/vumo/report_msg.php?msgid=vesk-42&err=Received%20invalid%20HTTP"
                                               "%20code%20404%20from%20server")
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/html"))
        self.assertIn(b"<html", body)
        request("GET", "/vumo/update.php?PLAT=win&VERS=0120&SRCE=VESK")
        report, update = self.recorded()
        self.assertEqual((report["method"], report["params"]),
                         ("report_msg", {"msgid": "vesk-42", "err": "Received invalid HTTP code 404 from server"}))
        self.assertEqual((update["method"], update["params"]),
                         ("update", {"PLAT": "win", "VERS": "0120", "SRCE": "VESK"}))


class ScenarioReloadTest(ScenarioTestCase):
    def test_reload_replaces_the_data_and_a_bad_one_keeps_the_old(self):
        self.use_scenario({"catalogue.json": [{"mfgr": "ONE"}]})
        self.assertEqual(proxy().getAllChannelsWithInfo(CLIENT), [{"mfgr": "ONE"}])
        self.use_scenario({"catalogue.json": [{"mfgr": "TWO"}]})
        self.assertEqual(proxy().getAllChannelsWithInfo(CLIENT), [{"mfgr": "TWO"}])

        with tempfile.TemporaryDirectory() as tmp:
            bad = write_scenario(tmp, {"offers.json": [{"mfgr": "X"}]})
            for body, status, message in [(json.dumps({"dir": bad}), 500, b"offers.json[0]: missing member"),
                                          (json.dumps({"dir": tmp + "/none"}), 500, b"not a folder"),
                                          (b"{dir", 400, b"expected a JSON body")]:
                with self.subTest(body=body):
                    got, _, text = request("POST", "/_scenario", body)
                    self.assertEqual(got, status)
                    self.assertIn(message, text)
        self.assertEqual(proxy().getAllChannelsWithInfo(CLIENT), [{"mfgr": "TWO"}])


class PagesTest(ScenarioTestCase):
    PNG = b"\x89PNG\r\n\x1a\n" + bytes(range(256))

    def setUp(self):
        self.root = self.use_scenario({
            "pages/vesk/index.htm": "<html>index</html>", "pages/a.html": "<p>a</p>",
            "pages/css/s.css": "body{}", "pages/js/s.js": "var a;", "pages/img/logo.png": self.PNG,
            "pages/moved.redirect": "http://elsewhere.test/a.html\n",
            "catalogue.json": [], "secret.txt": "SECRET",
        })
        os.symlink(os.path.join(self.root, "secret.txt"), os.path.join(self.root, "pages", "link.txt"))

    def test_files_are_served_with_their_type(self):
        cases = [("/pages/vesk/index.htm", "text/html; charset=utf-8", b"<html>index</html>"),
                 ("/pages/vesk/", "text/html; charset=utf-8", b"<html>index</html>"),
                 ("/pages/a.html?x=1", "text/html; charset=utf-8", b"<p>a</p>"),
                 ("/pages/css/s.css", "text/css; charset=utf-8", b"body{}"),
                 ("/pages/js/s.js", "text/javascript; charset=utf-8", b"var a;"),
                 ("/pages/img/logo.png", "image/png", self.PNG)]
        for path, content_type, body in cases:
            with self.subTest(path=path):
                status, headers, got = request("GET", path)
                self.assertEqual((status, headers["Content-Type"], got), (200, content_type, body))
                self.assertEqual(int(headers["Content-Length"]), len(body))

    def test_a_redirect_file_moves_the_page(self):
        status, headers, body = request("GET", "/pages/moved.redirect")
        self.assertEqual((status, headers["Location"], body), (302, "http://elsewhere.test/a.html", b""))

    def test_nothing_outside_the_pages_folder_is_served(self):
        for path in ["/pages/missing.htm", "/pages/../secret.txt", "/pages/%2e%2e/secret.txt",
                     "/pages/vesk/../../secret.txt", "/pages/vesk/%2E%2E%2F%2E%2E%2Fsecret.txt",
                     "/pages//etc/passwd", "/pages/%2Fetc%2Fpasswd", "/pages/..%5Csecret.txt",
                     "/pages/link.txt", "/secret.txt", "/pages/"]:
            with self.subTest(path=path):
                status, _, body = request("GET", path)
                self.assertIn(status, (403, 404))
                self.assertNotIn(b"SECRET", body)
                self.assertNotIn(b"root:", body)


class BaseSubstitutionTest(ScenarioTestCase):
    def test_base_token_becomes_the_service_address(self):
        self.use_scenario({
            "catalogue.json": [{"mfgr": "VESK", "channel_website": "{base}/pages/vesk/index.htm",
                                "topics": [{"topic": "t", "topic_description": "see {base}/pages/a and {base}"}]}],
            "offers.json": [{"mfgr": "VESK", "topic": "t",
                             "struct": {"id": "1", "name": "t", "url": "{base}/pages/vesk/offer.htm"}}],
            "behaviour.json": {"registerNewClient": {"result": ["{base}"]}},
            "pages/vesk/offer.htm": "<html>offer</html>",
        })
        base = SERVICE_PROCESS.base
        [channel] = proxy().getAllChannelsWithInfo(CLIENT)
        self.assertEqual(channel["channel_website"], base + "/pages/vesk/index.htm")
        self.assertEqual(channel["topics"][0]["topic_description"], f"see {base}/pages/a and {base}")
        [offer] = proxy().getOffersForRecords(dict(CLIENT, mfgr="VESK"), [record([("t", 0)])])
        with urllib.request.urlopen(offer["url"], timeout=10) as r:
            self.assertEqual(r.read(), b"<html>offer</html>")
        self.assertEqual(proxy().registerNewClient(CLIENT, "U", "V"), [base])


class UpdateTest(ScenarioTestCase):
    def test_update_answers_as_scripted(self):
        program = bytes(range(256)) * 8
        cases = [({"update": {"file": "bin/setup.bin"}}, 200, program, str(len(program))),
                 ({"update": {"file": "bin/setup.bin", "content_length": 511999}}, 200, program, "511999"),
                 ({"update": {"status": 404}}, 404, None, None),
                 ({}, 404, None, None)]
        for behaviour, status, body, length in cases:
            with self.subTest(behaviour=behaviour):
                self.use_scenario({"behaviour.json": behaviour, "bin/setup.bin": program})
                got, headers, content = request("GET", "/vumo/update.php?PLAT=win&VERS=0120&SRCE=VESK",
                                                allow_short=True)
                self.assertEqual(got, status)
                if body is not None:
                    self.assertEqual(content, body)
                if length is not None:
                    self.assertEqual(headers["Content-Length"], length)


class InstallerTestCase(ScenarioTestCase):
    """Fetches the shared service's CA certificate once; helpers to download and check installers."""

    @classmethod
    def setUpClass(cls):
        cls.files = tempfile.TemporaryDirectory()
        cls.ca = os.path.join(cls.files.name, "ca.pem")
        status, headers, pem = request("GET", "/_update/ca.pem")
        assert status == 200 and headers["Content-Type"] == "application/x-pem-file", status
        with open(cls.ca, "wb") as f:
            f.write(pem)

    @classmethod
    def tearDownClass(cls):
        cls.files.cleanup()

    def download(self, entry):
        """(status, headers, body) of the update download with entry as the scenario's update."""
        self.use_scenario({"behaviour.json": {"update": entry}})
        return request("GET", UPDATE, allow_short=True)

    def path(self, name, content=None):
        """A file of this test's own folder, written with content when given."""
        if not hasattr(self, "folder"):
            self.folder = tempfile.TemporaryDirectory()
            self.addCleanup(self.folder.cleanup)
        path = os.path.join(self.folder.name, name)
        if content is not None:
            with open(path, "wb") as f:
                f.write(content)
        return path

    def verify(self, envelope):
        """(exit status, embedded content, signer certificate file) of checking envelope against
        the service's CA the way the client does."""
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
                status, headers, envelope = self.download({"installer": kind})
                self.assertEqual((status, headers["Content-Type"]), (200, "application/octet-stream"))
                self.assertEqual((len(envelope), headers["Content-Length"]), (600000, "600000"))
                verified, content, signer = self.verify(envelope)
                self.assertEqual(verified, 0)
                self.assertEqual(subject_of(signer), {"CN": signer_name, "O": signer_name})
                self.assertTrue(content.startswith(SCRIPT_START))
                # The signed program is the same padded script the unsigned download serves.
                self.assertEqual(content, self.download({"installer": "unsigned", "size": len(content)})[2])
                # Only the signer's certificate travels with the envelope; the CA is the client's anchor.
                _, certificates = openssl("pkcs7", "-inform", "DER", "-in", self.path("e.der", envelope),
                                          "-print_certs", "-noout")
                self.assertEqual(certificates.count(b"subject="), 1)

    def test_unsigned_truncated_and_tampered_downloads(self):
        maker = self.download({"installer": "maker"})[2]
        downloads = {kind: self.download({"installer": kind})[2] for kind in ("unsigned", "truncated", "tampered")}

        unsigned = downloads["unsigned"]
        self.assertEqual(len(unsigned), 600000)
        self.assertTrue(unsigned.startswith(SCRIPT_START))
        self.assertFalse(self.parses(unsigned))

        self.assertEqual(downloads["truncated"], maker[:-100])
        self.assertFalse(self.parses(downloads["truncated"]))

        tampered = downloads["tampered"]
        self.assertEqual(len(tampered), len(maker))
        [changed] = [i for i in range(len(maker)) if maker[i] != tampered[i]]
        self.assertEqual(maker[changed:changed + 1], b"x")  # a padding byte after the script's end
        self.assertGreater(changed, maker.find(b"\nexit 0\n"))
        self.assertLess(abs(changed - len(maker) // 2), 100)
        self.assertTrue(self.parses(tampered))
        self.assertNotEqual(self.verify(tampered)[0], 0)

    def test_maker_envelope_has_exactly_the_size_asked(self):
        for size in (512000, 5242880):
            with self.subTest(size=size):
                status, headers, envelope = self.download({"installer": "maker", "size": size})
                self.assertEqual(status, 200)
                self.assertEqual((len(envelope), int(headers["Content-Length"])), (size, size))
                verified, content, _ = self.verify(envelope)
                self.assertEqual(verified, 0)
                self.assertTrue(content.startswith(SCRIPT_START))

    def test_padding_is_comment_lines_after_the_last_command(self):
        script_length = self.download({"installer": "unsigned", "size": 1024})[2].index(b"\nexit 0\n") + 8
        first = script_length + 81 * ((1024 - script_length) // 81 + 1)
        # Around a multiple of whole 81-byte lines: no remainder, and remainders too short for "# x\n".
        for size in [1024] + list(range(first - 1, first + 5)):
            with self.subTest(size=size):
                body = self.download({"installer": "unsigned", "size": size})[2]
                self.assertEqual(len(body), size)
                self.assertTrue(body.endswith(b"\n"))
                for line in body[script_length:].decode().splitlines():
                    self.assertRegex(line, r"^#( x*)?$")
                    self.assertLessEqual(len(line), 80)

    def test_headers_follow_the_entry_and_impossible_sizes_answer_500(self):
        cases = [
            ({"installer": "unsigned", "size": 1024}, 200, "application/octet-stream", "1024", 1024),
            ({"installer": "unsigned", "size": 2048, "content_type": "application/x-sh", "content_length": None},
             200, "application/x-sh", None, 2048),
            ({"installer": "maker", "size": 4096, "content_length": 5000}, 200, "application/octet-stream",
             "5000", 4096),
            ({"installer": "truncated", "size": 4096, "content_length": 4096}, 200, "application/octet-stream",
             "4096", 3996),
            ({"installer": "maker", "size": 1024}, 500, "text/plain; charset=utf-8", None, None),
        ]
        for entry, status, content_type, length, body_length in cases:
            with self.subTest(entry=entry):
                got, headers, body = self.download(entry)
                self.assertEqual((got, headers["Content-Type"]), (status, content_type))
                if status == 500:
                    self.assertRegex(body.decode(), r"^cannot make the maker installer: [^\n]*1024[^\n]*\n$")
                    continue
                self.assertEqual((headers["Content-Length"], len(body)), (length, body_length))

    def test_installer_entries_are_checked_at_load(self):
        cases = [
            ({"installer": "signed"}, "behaviour.json.update.installer: 'signed' is not one of maker, other"),
            ({"installer": 1}, "behaviour.json.update.installer: expected a string"),
            ({"installer": "maker", "size": 1023}, "behaviour.json.update.size: expected bytes from 1024 to 16777216"),
            ({"installer": "maker", "size": 16777217}, "behaviour.json.update.size: expected bytes from 1024"),
            ({"installer": "maker", "size": "600000"}, "behaviour.json.update.size: expected an integer"),
            ({"installer": "maker", "file": "setup.bin"}, "needs exactly one of 'file', 'status' and 'installer'"),
            ({"installer": "maker", "status": 404}, "needs exactly one of 'file', 'status' and 'installer'"),
            ({"status": 404, "size": 2048}, "behaviour.json.update.size: only allowed with 'installer'"),
            ({"installer": "maker", "body": "x"}, "update.body: not allowed together with 'installer'"),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            for entry, message in cases:
                with self.subTest(entry=entry):
                    root = write_scenario(os.path.join(tmp, str(len(os.listdir(tmp)))),
                                          {"behaviour.json": {"update": entry}, "setup.bin": b"x"})
                    status, _, body = request("POST", "/_scenario", json.dumps({"dir": root}))
                    self.assertEqual(status, 500)
                    self.assertIn(message, body.decode())


class TestAuthorityTest(InstallerTestCase):
    def dates(self, certificate):
        _, out = openssl("x509", "-in", certificate, "-noout", "-startdate", "-enddate")
        values = dict(line.split("=", 1) for line in out.decode().splitlines())
        return [datetime.datetime.strptime(values[k], "%b %d %H:%M:%S %Y GMT") for k in ("notBefore", "notAfter")]

    def test_certificates_have_the_names_keys_and_extensions_the_client_checks(self):
        signers = {}
        for kind in ("maker", "other"):
            _, _, signer = self.verify(self.download({"installer": kind})[2])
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


class InstallerScriptTest(InstallerTestCase):
    CLIENT = b'#!/bin/sh\nprintf "%s\\n" "$*" > "$(dirname "$0")/client-args"\nexit 5\n'

    def test_the_signed_script_records_the_update_and_restarts_the_client(self):
        _, program, _ = self.verify(self.download({"installer": "maker"})[2])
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


class DemoScenarioTest(ScenarioTestCase):
    def test_demo_links_point_at_pages_it_serves(self):
        demo = os.path.join(HERE, "scenarios", "demo")
        status, _, body = request("POST", "/_scenario", json.dumps({"dir": demo}))
        self.assertEqual((status, body), (200, b"ok\n"))
        catalogue = proxy().getAllChannelsWithInfo(CLIENT)
        self.assertEqual([c["mfgr"] for c in catalogue], ["QORV", "VESK"])
        urls = [c["channel_website"] for c in catalogue]
        for mfgr, channel in [("QORV", catalogue[0]), ("VESK", catalogue[1])]:
            topics = [t["topic"] for t in channel["topics"]]
            records = [record([(t, -1) for t in topics], MODL="Aero 15", SERN="S-1")]
            offers = proxy().getOffersForRecords(dict(CLIENT, mfgr=mfgr), records)
            self.assertTrue(offers)
            urls += [o["url"] for o in offers]
        self.assertEqual(len(urls), 7)
        status, headers, envelope = request("GET", UPDATE)
        self.assertEqual((status, len(envelope)), (200, 600000))
        with tempfile.TemporaryDirectory() as tmp:
            ca, source = os.path.join(tmp, "ca.pem"), os.path.join(tmp, "update.der")
            for path, content in [(ca, request("GET", "/_update/ca.pem")[2]), (source, envelope)]:
                with open(path, "wb") as f:
                    f.write(content)
            self.assertEqual(openssl("cms", "-verify", "-inform", "DER", "-in", source, "-CAfile", ca,
                                     "-purpose", "any", "-binary", "-out", os.devnull)[0], 0)
        for url in urls:
            with self.subTest(url=url):
                self.assertTrue(url.startswith(SERVICE_PROCESS.base + "/pages/"))
                with urllib.request.urlopen(url, timeout=10) as r:
                    page = r.read().decode("utf-8")
                self.assertIn("<title>", page)
                css = urllib.request.urlopen(urllib.parse.urljoin(url, "../css/demo.css"), timeout=10)
                self.assertEqual(css.status, 200)
                css.close()


if __name__ == "__main__":
    unittest.main()

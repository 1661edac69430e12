"""Tests of the stand-in vendor service, run against the real program in a subprocess.

One service process is shared by most tests; each test loads its own scenario through the
control endpoint, which also exercises scenario reloading.  Start-up and shutdown are tested on
processes of their own.
"""

import base64
import http.client
import json
import os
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
    """The service program on a free port, stopped with SIGTERM."""

    def __init__(self, scenario, extra=()):
        self.tmp = tempfile.TemporaryDirectory()
        self.port_file = os.path.join(self.tmp.name, "port")
        self.proc = subprocess.Popen(
            [sys.executable, SERVICE, "--scenario", scenario, "--port", "0",
             "--port-file", self.port_file, "--quiet", *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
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
        self.proc.send_signal(signum)
        try:
            return self.proc.wait(timeout=10)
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


def request(method, path, body=None, headers=None, allow_short=False):
    """(status, headers, body bytes) of one plain HTTP exchange with the shared service.

    With allow_short, a body that ends before its Content-Length gives the bytes received.
    """
    conn = http.client.HTTPConnection("127.0.0.1", SERVICE_PROCESS.port, timeout=10)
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

"""The HTTP server: the XML-RPC endpoint, pages, report and update downloads, control endpoints."""

import base64
import gzip
import http.client
import json
import os
import re
import socket
import sys
import tempfile
import time
import unittest
import urllib.request
import xmlrpc.client

from vendor.http_server import make_server
from vendor.scenario import load_scenario

from .support import CLIENT, RPC, UPDATE, ServerTestCase, record, write_scenario

CALL = xmlrpc.client.dumps((CLIENT,), "getAllChannelsWithInfo").encode()


def exchange(port, data):
    """Every byte the server sends back for the raw request data, Date header masked."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(data)
        s.shutdown(socket.SHUT_WR)
        chunks = []
        while chunk := s.recv(65536):
            chunks.append(chunk)
    return re.sub(rb"\r\nDate: [^\r]+\r\n", b"\r\nDate: -\r\n", b"".join(chunks))


class WireTest(ServerTestCase):
    def test_a_method_reply_is_exactly_what_the_client_reads(self):
        self.use_scenario({})
        body = xmlrpc.client.dumps((CLIENT, "U-1", "VESK"), "registerNewClient").encode()
        reply = exchange(self.port, b"POST " + RPC.encode() + b" HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\n"
                         b"Content-Length: %d\r\n\r\n" % len(body) + body)
        python = "Python/" + sys.version.split()[0]
        self.assertEqual(reply, (
            "HTTP/1.0 200 OK\r\n"
            f"Server: VendorService/1.0 {python}\r\n"
            "Date: -\r\n"
            "Content-Type: text/xml\r\n"
            "Content-Length: 129\r\n"
            "Connection: close\r\n"
            "\r\n"
            "<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n"
            "<value><boolean>1</boolean></value>\n</param>\n</params>\n</methodResponse>\n").encode())

    def test_both_endpoint_paths_answer_and_others_do_not(self):
        self.use_scenario({"catalogue.json": [{"mfgr": "VESK"}]})
        for path, status in [(RPC, 200), (RPC + "?debug=1", 200), (RPC + "?debug=2", 404),
                             ("/zelplex/vumo/rpc/other.php", 404)]:
            with self.subTest(path=path):
                got, headers, body = self.request("POST", path, CALL, {"Content-Type": "text/xml"})
                self.assertEqual(got, status)
                if status == 200:
                    self.assertEqual(int(headers["Content-Length"]), len(body))
                    self.assertEqual(headers["Content-Type"], "text/xml")
                    self.assertEqual(xmlrpc.client.loads(body)[0][0], [{"mfgr": "VESK"}])

    def test_a_body_that_is_not_xml_rpc_gets_a_fault_and_is_recorded(self):
        self.use_scenario({})
        status, _, body = self.request("POST", RPC, b"<html>hello", {"Content-Type": "text/xml"})
        self.assertEqual(status, 200)
        with self.assertRaises(xmlrpc.client.Fault) as caught:
            xmlrpc.client.loads(body)
        self.assertEqual(caught.exception.faultCode, -32700)
        [entry] = self.recorded()
        self.assertEqual((entry["method"], entry["params"], entry["body"]), (None, None, "<html>hello"))
        self.assertEqual(entry["error"], caught.exception.faultString)
        self.assertIn("not an XML-RPC request", entry["error"])

    def test_request_bodies_that_cannot_be_read(self):
        self.use_scenario({})
        head = b"POST " + RPC.encode() + b" HTTP/1.0\r\n"
        server = f"Server: VendorService/1.0 Python/{sys.version.split()[0]}\r\nDate: -\r\n".encode()

        def text_reply(status, body):
            return (b"HTTP/1.0 " + status + b"\r\n" + server + b"Content-Type: text/plain; charset=utf-8\r\n"
                    b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)

        def bare_reply(status):
            return b"HTTP/1.0 " + status + b"\r\n" + server + b"Content-length: 0\r\n\r\n"

        cases = [
            (head + b"\r\n", text_reply(b"411 Length Required", b"Content-Length required\n")),
            (head + b"Content-Length: x\r\n\r\n", text_reply(b"400 Bad Request", b"Invalid Content-Length\n")),
            (head + b"Content-Length: -1\r\n\r\n", text_reply(b"400 Bad Request", b"Invalid Content-Length\n")),
            (head + b"Content-Length: 16777217\r\n\r\n",
             text_reply(b"413 Request Entity Too Large", b"Request body too large\n")),
            (head + b"Content-Length: 10\r\n\r\nabc",
             text_reply(b"400 Bad Request", b"Request body shorter than its Content-Length\n")),
            (head + b"Content-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc",
             bare_reply(b"400 error decoding gzip content")),
            (head + b"Content-Encoding: gzip\r\nContent-Length: %d\r\n\r\n" % len(self.GZIP_BOMB) + self.GZIP_BOMB,
             bare_reply(b"400 error decoding gzip content")),
            (head + b"Content-Encoding: deflate\r\nContent-Length: 3\r\n\r\nabc",
             bare_reply(b"501 encoding 'deflate' not supported")),
        ]
        for data, reply in cases:
            with self.subTest(reply=reply.split(b"\r\n")[0]):
                self.assertEqual(exchange(self.port, data), reply)
        self.assertEqual(self.recorded(), [])

    # More than the 20 MiB a request body may unpack to.
    GZIP_BOMB = gzip.compress(b" " * (20 * 1024 * 1024 + 1), mtime=0)

    def test_gzip_and_identity_request_bodies_are_answered(self):
        self.use_scenario({"catalogue.json": [{"mfgr": "VESK"}]})
        for encoding, body in [("gzip", gzip.compress(CALL)), ("GZip", gzip.compress(CALL)), ("Identity", CALL)]:
            with self.subTest(encoding=encoding):
                status, _, reply = self.request("POST", RPC, body, {"Content-Encoding": encoding})
                self.assertEqual((status, xmlrpc.client.loads(reply)[0][0]), (200, [{"mfgr": "VESK"}]))
        # The log keeps the body as it came.
        self.assertEqual(self.recorded()[0]["body"], gzip.compress(CALL).decode("utf-8", "replace"))

    def test_other_paths_and_verbs(self):
        self.use_scenario({})
        cases = [("GET", "/nothing", 404, b"Not Found\n"), ("GET", RPC, 404, b"Not Found\n"),
                 ("DELETE", "/_scenario", 404, b"Not Found\n"), ("POST", "/_requests", 404, b"Not Found\n"),
                 ("PUT", RPC, 501, None)]
        for method, path, status, body in cases:
            with self.subTest(method=method, path=path):
                got, _, content = self.request(method, path, b"x" if method in ("POST", "PUT") else None)
                self.assertEqual(got, status)
                if body is not None:
                    self.assertEqual(content, body)


class ScriptedHttpTest(ServerTestCase):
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
                status, headers, got = self.request("POST", RPC, CALL)
                self.assertEqual((status, got, headers["Content-Length"]), (200, body, length))
                self.assertEqual(headers["Content-Type"], entry.get("content_type", "text/xml"))
        self.assertEqual(len(self.recorded()), 1)

    def test_a_scripted_entry_for_another_channel_leaves_the_call_answered(self):
        self.use_scenario({"behaviour.json": {"getAllChannelsWithInfo": {"mfgr": "QORV", "status": 500}}})
        status, _, body = self.request("POST", RPC, CALL)
        self.assertEqual((status, xmlrpc.client.loads(body)[0][0]), (200, []))
        qorv = xmlrpc.client.dumps((dict(CLIENT, mfgr="qorv"),), "getAllChannelsWithInfo").encode()
        self.assertEqual(self.request("POST", RPC, qorv)[0], 500)

    def test_announced_length_longer_than_the_body_leaves_the_reply_short(self):
        self.use_scenario({"behaviour.json": {"getAllChannelsWithInfo": {"raw": "short", "content_length": 100}}})
        with self.assertRaises(http.client.IncompleteRead):
            self.request("POST", RPC, CALL)
        status, headers, body = self.request("POST", RPC, CALL, allow_short=True)
        self.assertEqual((status, headers["Content-Length"], body), (200, "100", b"short"))

    def test_http_status_override(self):
        for entry, body, content_type in [
                ({"status": 500}, b"<html><body><h1>500 Internal Server Error</h1></body></html>\n",
                 "text/html; charset=utf-8"),
                ({"status": 299}, b"<html><body><h1>299 Status</h1></body></html>\n", "text/html; charset=utf-8"),
                ({"status": 503, "body": "down for maintenance", "content_type": "text/plain"},
                 b"down for maintenance", "text/plain")]:
            with self.subTest(entry=entry):
                self.use_scenario({"behaviour.json": {"registerNewClient": entry}})
                with self.assertRaises(xmlrpc.client.ProtocolError) as caught:
                    self.proxy().registerNewClient(CLIENT, "U-1", "VESK")
                self.assertEqual(caught.exception.errcode, entry["status"])
                status, headers, got = self.request("POST", RPC, xmlrpc.client.dumps((CLIENT, "U", "V"),
                                                                                      "registerNewClient").encode())
                self.assertEqual((status, got, headers["Content-Type"]), (entry["status"], body, content_type))
                self.assertEqual(int(headers["Content-Length"]), len(got))

    def test_a_delay_is_waited_before_answering(self):
        self.use_scenario({"behaviour.json": {"registerNewClient": {"delay": 0.3}}})
        start = time.monotonic()
        self.assertIs(self.proxy().registerNewClient(CLIENT, "U-1", "VESK"), True)
        self.assertGreaterEqual(time.monotonic() - start, 0.3)


class RecordingTest(ServerTestCase):
    def test_calls_are_recorded_in_order_with_params_headers_and_body(self):
        self.use_scenario({})
        records = [{"data": {"MODL": "Aero 15", "SERN": "", "USID": "U-1"},
                    "topics": [{"topic": "support", "lastCheck": -1, "firstCheck": -1}]}]
        self.request("POST", RPC + "?debug=1",
                     xmlrpc.client.dumps((CLIENT, "U-1", "VESK"), "registerNewClient").encode(),
                     {"Content-Type": "text/xml", "User-Agent": "VUMO Client/1.20", "Accept": "text/xml"})
        self.proxy().getOffersForRecords(dict(CLIENT, mfgr="VESK"), records)
        first, second = self.recorded()
        self.assertEqual(first["http_method"], "POST")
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

    def test_the_log_is_indented_utf8_json(self):
        self.use_scenario({})
        self.proxy().getAllChannelsWithInfo(dict(CLIENT, note="a & <b> é"))
        status, headers, body = self.request("GET", "/_requests")
        self.assertEqual((status, headers["Content-Type"]), (200, "application/json; charset=utf-8"))
        text = body.decode("utf-8")
        self.assertIn('\n  "method": "getAllChannelsWithInfo",\n', text)
        self.assertIn('"note": "a & <b> é"', text)
        self.assertTrue(text.endswith("]\n"))

    def test_clearing_the_log(self):
        self.use_scenario({})
        for clear in (lambda: self.request("DELETE", "/_requests"), lambda: self.request("GET", "/_requests?clear=1")):
            self.proxy().getAllChannelsWithInfo(CLIENT)
            self.proxy().getAllChannelsWithInfo(CLIENT)
            status, _, _ = clear()
            self.assertEqual(status, 200)
            self.assertEqual(self.recorded(), [])
        self.proxy().getAllChannelsWithInfo(CLIENT)
        self.assertEqual(len(json.loads(self.request("GET", "/_requests?clear=0")[2])), 1)
        status, _, body = self.request("GET", "/_requests?clear=1")
        self.assertEqual([e["method"] for e in json.loads(body)], ["getAllChannelsWithInfo"])
        self.assertEqual(self.recorded(), [])

    def test_report_and_update_hits_are_recorded_with_their_query(self):
        self.use_scenario({})
        status, headers, body = self.request("GET", "/vumo/report_msg.php?msgid=vesk-42&err=Received%20invalid%20HTTP"
                                                    "%20code%20404%20from%20server&msgid=later")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "text/html; charset=utf-8")
        self.assertIn(b"<html", body)
        self.request("GET", "/vumo/update.php?PLAT=win&VERS=0120&SRCE=VESK")
        report, update = self.recorded()
        self.assertEqual((report["method"], report["params"], report["body"]),
                         ("report_msg", {"msgid": "vesk-42", "err": "Received invalid HTTP code 404 from server"}, ""))
        self.assertEqual((update["http_method"], update["method"], update["params"]),
                         ("GET", "update", {"PLAT": "win", "VERS": "0120", "SRCE": "VESK"}))


class ScenarioControlTest(ServerTestCase):
    def test_reload_replaces_the_data_and_a_bad_one_keeps_the_old(self):
        self.use_scenario({"catalogue.json": [{"mfgr": "ONE"}]})
        self.assertEqual(self.proxy().getAllChannelsWithInfo(CLIENT), [{"mfgr": "ONE"}])
        root = self.use_scenario({"catalogue.json": [{"mfgr": "TWO"}]})
        self.assertEqual(self.proxy().getAllChannelsWithInfo(CLIENT), [{"mfgr": "TWO"}])

        with tempfile.TemporaryDirectory() as tmp:
            bad = write_scenario(tmp, {"offers.json": [{"mfgr": "X"}]})
            for body, status, message in [(json.dumps({"dir": bad}), 500, b"offers.json[0]: missing member"),
                                          (json.dumps({"dir": tmp + "/none"}), 500, b"not a folder"),
                                          (b"{dir", 400, b"expected a JSON body"),
                                          (b'{"dir": 1}', 400, b"expected a JSON body"),
                                          (b'["dir"]', 400, b"expected a JSON body"),
                                          (b"\xff", 400, b"expected a JSON body")]:
                with self.subTest(body=body):
                    got, _, text = self.request("POST", "/_scenario", body)
                    self.assertEqual(got, status)
                    self.assertIn(message, text)
        self.assertEqual(self.proxy().getAllChannelsWithInfo(CLIENT), [{"mfgr": "TWO"}])
        status, _, body = self.request("GET", "/_scenario")
        self.assertEqual((status, json.loads(body)), (200, {"dir": root}))


class PagesTest(ServerTestCase):
    PNG = b"\x89PNG\r\n\x1a\n" + bytes(range(256))

    def setUp(self):
        self.root = self.use_scenario({
            "pages/vesk/index.htm": "<html>index</html>", "pages/a.html": "<p>a</p>",
            "pages/css/s.css": "body{}", "pages/js/s.js": "var a;", "pages/img/logo.png": self.PNG,
            "pages/img/LOGO.JPG": b"jpg", "pages/files/data.bin": b"\x00\x01",
            "pages/moved.redirect": "http://elsewhere.test/a.html\n",
            "catalogue.json": [], "secret.txt": "SECRET",
        })
        os.symlink(os.path.join(self.root, "secret.txt"), os.path.join(self.root, "pages", "link.txt"))

    def test_files_are_served_with_their_type(self):
        cases = [("/pages/vesk/index.htm", "text/html; charset=utf-8", b"<html>index</html>"),
                 ("/pages/vesk/", "text/html; charset=utf-8", b"<html>index</html>"),
                 ("/pages/vesk", "text/html; charset=utf-8", b"<html>index</html>"),
                 ("/pages/a.html?x=1", "text/html; charset=utf-8", b"<p>a</p>"),
                 ("/pages/css/s.css", "text/css; charset=utf-8", b"body{}"),
                 ("/pages/js/s.js", "text/javascript; charset=utf-8", b"var a;"),
                 ("/pages/img/logo.png", "image/png", self.PNG),
                 ("/pages/img/LOGO.JPG", "image/jpeg", b"jpg"),
                 ("/pages/files/data.bin", "application/octet-stream", b"\x00\x01")]
        for path, content_type, body in cases:
            with self.subTest(path=path):
                status, headers, got = self.request("GET", path)
                self.assertEqual((status, headers["Content-Type"], got), (200, content_type, body))
                self.assertEqual(int(headers["Content-Length"]), len(body))

    def test_head_sends_the_headers_only(self):
        status, headers, body = self.request("HEAD", "/pages/img/logo.png")
        self.assertEqual((status, headers["Content-Length"], body), (200, str(len(self.PNG)), b""))

    def test_a_redirect_file_moves_the_page(self):
        status, headers, body = self.request("GET", "/pages/moved.redirect")
        self.assertEqual((status, headers["Location"], body), (302, "http://elsewhere.test/a.html", b""))

    def test_nothing_outside_the_pages_folder_is_served(self):
        for path in ["/pages/missing.htm", "/pages/../secret.txt", "/pages/%2e%2e/secret.txt",
                     "/pages/vesk/../../secret.txt", "/pages/vesk/%2E%2E%2F%2E%2E%2Fsecret.txt",
                     "/pages//etc/passwd", "/pages/%2Fetc%2Fpasswd", "/pages/..%5Csecret.txt",
                     "/pages/link.txt", "/secret.txt", "/pages/"]:
            with self.subTest(path=path):
                status, _, body = self.request("GET", path)
                self.assertIn(status, (403, 404))
                self.assertNotIn(b"SECRET", body)
                self.assertNotIn(b"root:", body)


class BaseSubstitutionTest(ServerTestCase):
    def test_base_token_becomes_the_service_address(self):
        self.use_scenario({
            "catalogue.json": [{"mfgr": "VESK", "channel_website": "{base}/pages/vesk/index.htm",
                                "topics": [{"topic": "t", "topic_description": "see {base}/pages/a and {base}"}]}],
            "offers.json": [{"mfgr": "VESK", "topic": "t",
                             "struct": {"id": "1", "name": "t", "url": "{base}/pages/vesk/offer.htm"}}],
            "behaviour.json": {"registerNewClient": {"result": ["{base}"]}},
            "pages/vesk/offer.htm": "<html>offer</html>",
        })
        self.assertEqual(self.base, f"http://127.0.0.1:{self.port}")
        [channel] = self.proxy().getAllChannelsWithInfo(CLIENT)
        self.assertEqual(channel["channel_website"], self.base + "/pages/vesk/index.htm")
        self.assertEqual(channel["topics"][0]["topic_description"], f"see {self.base}/pages/a and {self.base}")
        [offer] = self.proxy().getOffersForRecords(dict(CLIENT, mfgr="VESK"), [record([("t", 0)])])
        with urllib.request.urlopen(offer["url"], timeout=10) as r:
            self.assertEqual(r.read(), b"<html>offer</html>")
        self.assertEqual(self.proxy().registerNewClient(CLIENT, "U", "V"), [self.base])


class UpdateTest(ServerTestCase):
    def download(self, entry, files=None):
        """(status, headers, body) of the update download with entry as the scenario's update."""
        self.use_scenario({"behaviour.json": {"update": entry}, **(files or {})})
        return self.request("GET", UPDATE, allow_short=True)

    def test_update_answers_as_scripted(self):
        program = bytes(range(256)) * 8
        files = {"bin/setup.bin": program}
        cases = [({"file": "bin/setup.bin"}, 200, "application/octet-stream", program, str(len(program))),
                 ({"file": "bin/setup.bin", "content_length": 511999}, 200, "application/octet-stream", program,
                  "511999"),
                 ({"file": "bin/setup.bin", "content_type": "application/x-sh"}, 200, "application/x-sh", program,
                  str(len(program))),
                 ({"status": 404}, 404, "text/plain; charset=utf-8", b"404 Not Found\n", "14"),
                 ({"status": 410, "body": "gone", "content_type": "text/html"}, 410, "text/html", b"gone", "4")]
        for entry, status, content_type, body, length in cases:
            with self.subTest(entry=entry):
                got, headers, content = self.download(entry, files)
                self.assertEqual((got, headers["Content-Type"], content, headers["Content-Length"]),
                                 (status, content_type, body, length))

    def test_without_an_update_entry_the_download_is_not_found(self):
        self.use_scenario({})
        self.assertEqual(self.request("GET", UPDATE)[0], 404)

    def test_installer_headers_follow_the_entry_and_impossible_sizes_answer_500(self):
        cases = [
            ({"installer": "unsigned", "size": 1024}, 200, "application/octet-stream", "1024", 1024),
            ({"installer": "unsigned", "size": 2048, "content_type": "application/x-sh", "content_length": None},
             200, "application/x-sh", None, 2048),
            ({"installer": "maker", "size": 4096, "content_length": 5000}, 200, "application/octet-stream",
             "5000", 4096),
            ({"installer": "truncated", "size": 4096, "content_length": 4096}, 200, "application/octet-stream",
             "4096", 3996),
            ({"installer": "maker"}, 200, "application/octet-stream", "600000", 600000),
            ({"installer": "maker", "size": 1024}, 500, "text/plain; charset=utf-8", None, None),
        ]
        for entry, status, content_type, length, body_length in cases:
            with self.subTest(entry=entry):
                got, headers, body = self.download(entry)
                self.assertEqual((got, headers["Content-Type"]), (status, content_type))
                if status == 500:
                    self.assertRegex(body.decode(), r"^cannot make the maker installer: [^\n]*1024[^\n]*\n$")
                    self.assertRegex(self.errors.getvalue(),
                                     r"(?m)^vendor-service: cannot make the maker installer: [^\n]*1024")
                    continue
                self.assertEqual((headers["Content-Length"], len(body)), (length, body_length))

    def test_the_ca_certificate_is_served(self):
        status, headers, pem = self.request("GET", "/_update/ca.pem")
        self.assertEqual((status, headers["Content-Type"]), (200, "application/x-pem-file"))
        self.assertEqual(pem, self.server.authority().ca_pem)
        self.assertTrue(pem.startswith(b"-----BEGIN CERTIFICATE-----\n"))


class AddressTest(unittest.TestCase):
    def test_the_base_address_names_a_reachable_host(self):
        with tempfile.TemporaryDirectory() as empty:
            scenario = load_scenario(empty)
            for host, base in [("127.0.0.1", "http://127.0.0.1:{}"), ("0.0.0.0", "http://127.0.0.1:{}"),
                               ("::1", "http://[::1]:{}")]:
                with self.subTest(host=host):
                    try:
                        server = make_server(host, 0, scenario, quiet=True)
                    except OSError as e:  # a machine without IPv6
                        self.skipTest(f"cannot bind {host}: {e}")
                    with server:
                        self.assertEqual(server.base_url, base.format(server.server_address[1]))


if __name__ == "__main__":
    unittest.main()

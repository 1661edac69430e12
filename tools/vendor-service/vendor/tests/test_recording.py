"""The request log and how decoded XML-RPC values are shown in it."""

import datetime
import json
import threading
import unittest
import xmlrpc.client

from vendor.recording import RequestLog, entry, jsonable


class JsonableTest(unittest.TestCase):
    def test_decoded_values_become_json_data(self):
        cases = [
            (b"\x00\xff", "AP8="),
            (bytearray(b"ab"), "YWI="),
            (datetime.datetime(2024, 1, 2, 3, 4, 5), "2024-01-02T03:04:05"),
            (xmlrpc.client.DateTime("20240102T03:04:05"), "20240102T03:04:05"),
            (float("nan"), "nan"),
            (float("-inf"), "-inf"),
            ((1, [b"a", {"k": b"b"}]), [1, ["YQ==", {"k": "Yg=="}]]),
            ({"z": 1, "a": None, "m": True, "f": 1.5, "s": "é"}, {"z": 1, "a": None, "m": True, "f": 1.5, "s": "é"}),
        ]
        for value, expected in cases:
            with self.subTest(value=value):
                got = jsonable(value)
                self.assertEqual(got, expected)
                self.assertEqual(json.loads(json.dumps(got)), expected)
        self.assertEqual(list(jsonable({"z": 1, "a": 2})), ["z", "a"])


class EntryTest(unittest.TestCase):
    def test_an_entry_holds_the_request_as_text(self):
        headers = {"User-Agent": "VUMO Client/1.20", "Accept": "text/xml", "Cookie": "not kept"}
        self.assertEqual(entry("POST", "/p?debug=1", "m", [1], headers, "é\xff".encode("latin-1")), {
            "http_method": "POST", "path": "/p?debug=1", "method": "m", "params": [1],
            "headers": {"User-Agent": "VUMO Client/1.20", "Content-Type": None, "Accept": "text/xml"},
            "body": "\ufffd\ufffd"})
        self.assertEqual(entry("GET", "/x", None, None, {}, error="why")["error"], "why")


class RequestLogTest(unittest.TestCase):
    def test_the_latest_entries_are_kept_in_order(self):
        log = RequestLog(limit=3)
        for i in range(5):
            log.add(i)
        self.assertEqual(log.snapshot(), [2, 3, 4])
        self.assertEqual(log.snapshot(clear=True), [2, 3, 4])
        self.assertEqual(log.snapshot(), [])

    def test_entries_added_while_clearing_are_either_returned_or_kept(self):
        log = RequestLog(limit=10**6)
        seen = []
        stop = threading.Event()

        def reader():
            while not stop.is_set():
                seen.extend(log.snapshot(clear=True))

        thread = threading.Thread(target=reader)
        thread.start()
        for i in range(20000):
            log.add(i)
        stop.set()
        thread.join()
        self.assertEqual(seen + log.snapshot(), list(range(20000)))


if __name__ == "__main__":
    unittest.main()

"""The demo scenario served as the demo script serves it."""

import json
import os
import tempfile
import unittest
import urllib.parse
import urllib.request

from .support import CLIENT, DEMO_SCENARIO, UPDATE, ServerTestCase, openssl, record


class DemoScenarioTest(ServerTestCase):
    def test_demo_links_point_at_pages_it_serves(self):
        status, _, body = self.request("POST", "/_scenario", json.dumps({"dir": DEMO_SCENARIO}))
        self.assertEqual((status, body), (200, b"ok\n"))
        catalogue = self.proxy().getAllChannelsWithInfo(CLIENT)
        self.assertEqual([c["mfgr"] for c in catalogue], ["QORV", "VESK"])
        urls = [c["channel_website"] for c in catalogue]
        for mfgr, channel in [("QORV", catalogue[0]), ("VESK", catalogue[1])]:
            topics = [t["topic"] for t in channel["topics"]]
            records = [record([(t, -1) for t in topics], MODL="Aero 15", SERN="S-1")]
            offers = self.proxy().getOffersForRecords(dict(CLIENT, mfgr=mfgr), records)
            self.assertTrue(offers)
            urls += [o["url"] for o in offers]
        self.assertEqual(len(urls), 7)
        status, headers, envelope = self.request("GET", UPDATE)
        self.assertEqual((status, len(envelope)), (200, 600000))
        with tempfile.TemporaryDirectory() as tmp:
            ca, source = os.path.join(tmp, "ca.pem"), os.path.join(tmp, "update.der")
            for path, content in [(ca, self.request("GET", "/_update/ca.pem")[2]), (source, envelope)]:
                with open(path, "wb") as f:
                    f.write(content)
            self.assertEqual(openssl("cms", "-verify", "-inform", "DER", "-in", source, "-CAfile", ca,
                                     "-purpose", "any", "-binary", "-out", os.devnull)[0], 0)
        for url in urls:
            with self.subTest(url=url):
                self.assertTrue(url.startswith(self.base + "/pages/"))
                with urllib.request.urlopen(url, timeout=10) as r:
                    page = r.read().decode("utf-8")
                self.assertIn("<title>", page)
                css = urllib.request.urlopen(urllib.parse.urljoin(url, "../css/demo.css"), timeout=10)
                self.assertEqual(css.status, 200)
                css.close()


if __name__ == "__main__":
    unittest.main()

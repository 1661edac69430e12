"""The three methods, called through their XML-RPC wire form against loaded scenarios."""

import tempfile
import unittest
import xmlrpc.client

from vendor import methods, rpc, scenario

from .support import CLIENT, record, write_scenario

BASE = "http://127.0.0.1:8123"


class MethodTestCase(unittest.TestCase):
    def load(self, files):
        return scenario.load_scenario(write_scenario(self.enterContext(tempfile.TemporaryDirectory()), files))

    def call(self, loaded, name, *params):
        """The decoded answer to the call name(*params) as the client would send it; a fault raises."""
        body = xmlrpc.client.dumps(params, name).encode("utf-8")
        reply = methods.reply(loaded, BASE, *rpc.parse_call(body))
        return xmlrpc.client.loads(reply)[0][0]


class MethodsTest(MethodTestCase):
    def test_every_method_a_scenario_can_script_is_answered(self):
        self.assertEqual(set(methods.METHODS), set(scenario.METHODS))

    def test_register_new_client_answers_the_scripted_value(self):
        for behaviour, expected in [({}, True), ({"registerNewClient": {"result": False}}, False),
                                    ({"registerNewClient": {"result": 1}}, 1)]:
            with self.subTest(behaviour=behaviour):
                answer = self.call(self.load({"behaviour.json": behaviour}), "registerNewClient", CLIENT, "U-1", "VESK")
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
        answer = self.call(self.load({"catalogue.json": catalogue}), "getAllChannelsWithInfo", CLIENT)
        self.assertEqual(answer, catalogue)
        self.assertEqual([list(c) for c in answer[:2]], [list(c) for c in catalogue[:2]])
        self.assertEqual(list(answer[0]["topics"][0]), ["topic", "topic_title", "fields", "topic_filter"])

    def test_scripted_faults(self):
        calls = {"registerNewClient": (CLIENT, "U-1", "VESK"), "getAllChannelsWithInfo": (CLIENT,),
                 "getOffersForRecords": (CLIENT, [record([("support", 0)])])}
        for method, params in calls.items():
            with self.subTest(method=method):
                loaded = self.load({"behaviour.json": {method: {"fault": {"faultCode": 4, "faultString": "x & y"}}}})
                with self.assertRaises(xmlrpc.client.Fault) as caught:
                    self.call(loaded, method, *params)
                self.assertEqual((caught.exception.faultCode, caught.exception.faultString), (4, "x & y"))

    def test_a_fault_for_one_channel_leaves_the_others_answered(self):
        loaded = self.load({
            "offers.json": [{"mfgr": m, "topic": "t", "struct": {"id": m, "name": "t"}} for m in ("AAAA", "BBBB")],
            "behaviour.json": {"getOffersForRecords": {"mfgr": "bbbb", "fault": {"faultCode": 7, "faultString": "down"}}}})
        asked = [record([("t", 0)])]
        self.assertEqual([o["id"] for o in self.call(loaded, "getOffersForRecords", dict(CLIENT, mfgr="AAAA"), asked)],
                         ["AAAA"])
        with self.assertRaises(xmlrpc.client.Fault) as caught:
            self.call(loaded, "getOffersForRecords", dict(CLIENT, mfgr="BBBB"), asked)
        self.assertEqual(caught.exception.faultCode, 7)

    def test_calls_of_the_wrong_shape_fault(self):
        loaded = self.load({"behaviour.json": {"registerNewClient": {"result": 1},
                                               "getOffersForRecords": {"fault": {"faultCode": 4, "faultString": "x"}}}})
        topic = {"topic": "t", "lastCheck": 0, "firstCheck": 0}
        # The shape is checked before any scripted answer.
        cases = [
            ("registerNewClient", (CLIENT, "U-1"), -32602, "registerNewClient: expected 3 parameter(s), received 2"),
            ("registerNewClient", (CLIENT, 1, "VESK"), -32602, "registerNewClient: usid must be a string"),
            ("registerNewClient", (CLIENT, "U-1", 7), -32602, "sourceManufacturer must be a string"),
            ("getAllChannelsWithInfo", (), -32602, "getAllChannelsWithInfo: expected 1 parameter(s), received 0"),
            ("getAllChannelsWithInfo", ("x",), -32602, "getAllChannelsWithInfo: clientInfo must be a struct"),
            ("getAllChannelsWithInfo", ({"lang": 1},), -32602, "clientInfo.lang must be a string"),
            ("getOffersForRecords", (CLIENT, "x"), -32602, "getOffersForRecords: records must be an array"),
            ("getOffersForRecords", (CLIENT, [1]), -32602, "records[0] must be a struct"),
            ("getOffersForRecords", (CLIENT, [{"topics": []}]), -32602, "records[0].data must be a struct"),
            ("getOffersForRecords", (CLIENT, [{"data": {"A": 1}, "topics": []}]), -32602,
             "records[0].data.A must be a string"),
            ("getOffersForRecords", (CLIENT, [{"data": {}}]), -32602, "records[0].topics must be an array"),
            ("getOffersForRecords", (CLIENT, [{"data": {}, "topics": ["t"]}]), -32602,
             "records[0].topics[0] must be a struct"),
            ("getOffersForRecords", (CLIENT, [{"data": {}, "topics": [dict(topic, topic=1)]}]), -32602,
             "records[0].topics[0].topic must be a string"),
            ("getOffersForRecords", (CLIENT, [{"data": {}, "topics": [dict(topic, lastCheck="0")]}]), -32602,
             "records[0].topics[0].lastCheck must be an int"),
            ("getOffersForRecords", (CLIENT, [{"data": {}, "topics": [dict(topic, firstCheck=True)]}]), -32602,
             "records[0].topics[0].firstCheck must be an int"),
            ("noSuchMethod", (), 1, 'method "noSuchMethod" is not supported'),
        ]
        for method, params, code, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(xmlrpc.client.Fault) as caught:
                    self.call(loaded, method, *params)
                self.assertEqual(caught.exception.faultCode, code)
                self.assertIn(message, caught.exception.faultString)

    def test_base_token_becomes_the_given_address(self):
        loaded = self.load({
            "catalogue.json": [{"mfgr": "VESK", "channel_website": "{base}/pages/vesk/index.htm",
                                "topics": [{"topic": "t", "topic_description": "see {base}/pages/a and {base}"}]}],
            "offers.json": [{"mfgr": "VESK", "topic": "t", "struct": {"id": "1", "url": "{base}/pages/o.htm"}}],
            "behaviour.json": {"registerNewClient": {"result": ["{base}", {"u": "{base}{base}"}, 1]}},
        })
        [channel] = self.call(loaded, "getAllChannelsWithInfo", CLIENT)
        self.assertEqual(channel["channel_website"], BASE + "/pages/vesk/index.htm")
        self.assertEqual(channel["topics"][0]["topic_description"], f"see {BASE}/pages/a and {BASE}")
        [offer] = self.call(loaded, "getOffersForRecords", dict(CLIENT, mfgr="VESK"), [record([("t", 0)])])
        self.assertEqual(offer["url"], BASE + "/pages/o.htm")
        self.assertEqual(self.call(loaded, "registerNewClient", CLIENT, "U", "V"), [BASE, {"u": BASE + BASE}, 1])
        # The loaded scenario itself keeps the token for the next call.
        self.assertEqual(loaded.catalogue[0]["channel_website"], "{base}/pages/vesk/index.htm")


class OfferSelectionTest(MethodTestCase):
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
        loaded = self.load({"offers.json": self.OFFERS})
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
                answer = self.call(loaded, "getOffersForRecords", info, records)
                self.assertEqual([o["id"] for o in answer], expected)

    def test_the_mfgr_member_is_found_without_case(self):
        loaded = self.load({"offers.json": self.OFFERS})
        info = dict(CLIENT, MFGR="Vesk")
        self.assertEqual([o["id"] for o in self.call(loaded, "getOffersForRecords", info, [record([("support", 0)])])],
                         ["plain"])

    def test_offer_structs_are_sent_as_written(self):
        struct = {"offer": "20% off", "id": "42", "name": "support", "url": "http://x/?a=1&b=2",
                  "endtime": "2000000000", "priority": 3, "message_filter": "(eq (field MODL) \"A<B\")"}
        loaded = self.load({"offers.json": [{"mfgr": "VESK", "topic": "support", "struct": struct}]})
        [offer] = self.call(loaded, "getOffersForRecords", dict(CLIENT, mfgr="VESK"), [record([("support", 0)])])
        self.assertEqual(list(offer.items()), list(struct.items()))

    def test_scripted_result_replaces_the_selection(self):
        loaded = self.load({"offers.json": self.OFFERS,
                            "behaviour.json": {"getOffersForRecords": {"result": "not an array"}}})
        self.assertEqual(self.call(loaded, "getOffersForRecords", dict(CLIENT, mfgr="VESK"), [record([("support", 0)])]),
                         "not an array")


if __name__ == "__main__":
    unittest.main()

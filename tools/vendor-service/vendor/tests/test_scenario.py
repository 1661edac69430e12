"""Loading and checking scenario folders."""

import os
import tempfile
import unittest

from vendor.scenario import ScenarioError, behaviour_for, inside, load_scenario

from .support import BAD_SCENARIOS, write_scenario

# Update entries that cannot be loaded (the folder also holds setup.bin), and the message.
BAD_UPDATES = [
    ({"installer": "signed"}, "behaviour.json.update.installer: 'signed' is not one of maker, other"),
    ({"installer": 1}, "behaviour.json.update.installer: expected a string"),
    ({"installer": "maker", "size": 1023}, "behaviour.json.update.size: expected bytes from 1024 to 16777216"),
    ({"installer": "maker", "size": 16777217}, "behaviour.json.update.size: expected bytes from 1024"),
    ({"installer": "maker", "size": "600000"}, "behaviour.json.update.size: expected an integer"),
    ({"installer": "maker", "file": "setup.bin"}, "needs exactly one of 'file', 'status' and 'installer'"),
    ({"installer": "maker", "status": 404}, "needs exactly one of 'file', 'status' and 'installer'"),
    ({"status": 404, "size": 2048}, "behaviour.json.update.size: only allowed with 'installer'"),
    ({"installer": "maker", "body": "x"}, "update.body: not allowed together with 'installer'"),
    ({"file": "setup.bin", "body": "x"}, "update.body: not allowed together with 'file'"),
    ({"file": "/etc/passwd"}, "update.file: '/etc/passwd' must be a relative path inside the scenario folder"),
    ({"file": "."}, "update.file: '.' is not a file in the scenario folder"),
    ({}, "needs exactly one of 'file', 'status' and 'installer'"),
]

# Further files that cannot be loaded: JSON the reader refuses, values without an XML-RPC form,
# and scripted replies whose members do not go together.
MORE_BAD_SCENARIOS = [
    ({"catalogue.json": '[{"a": 1, "a": 2}]'}, "catalogue.json: invalid JSON: duplicate member 'a'"),
    ({"offers.json": "[NaN]"}, "offers.json: invalid JSON: NaN is not allowed"),
    ({"catalogue.json": b"[\"\xff\"]"}, "catalogue.json: cannot read"),
    ({"catalogue.json": ["a\u0001b"]}, "catalogue.json[0]: character U+0001 cannot appear in XML"),
    ({"catalogue.json": [{"when": -2**31 - 1}]}, "catalogue.json[0].when: integer -2147483649 does not fit"),
    ({"offers.json": [{"mfgr": "V", "topic": "t", "struct": {}, "newer_than": True}]},
     "offers.json[0].newer_than: expected an integer, found a boolean"),
    ({"offers.json": {"mfgr": "V"}}, "offers.json: expected an array"),
    ({"behaviour.json": []}, "behaviour.json: expected an object"),
    ({"behaviour.json": {"registerNewClient": {"result": None}}}, "registerNewClient.result: null has no XML-RPC form"),
    ({"behaviour.json": {"registerNewClient": {"fault": {"faultCode": "4", "faultString": "x"}}}},
     "registerNewClient.fault.faultCode: expected an integer"),
    ({"behaviour.json": {"registerNewClient": {"fault": {"faultCode": 2**31, "faultString": "x"}}}},
     "registerNewClient.fault.faultCode: integer 2147483648 does not fit"),
    ({"behaviour.json": {"registerNewClient": {"result": 1, "body": "x"}}},
     "registerNewClient.body: only allowed with raw, raw_base64 or status"),
    ({"behaviour.json": {"registerNewClient": {"raw": "x", "body": "y"}}},
     "registerNewClient.body: a raw reply is its own body"),
    ({"behaviour.json": {"registerNewClient": {"raw_base64": "not base64!"}}},
     "registerNewClient.raw_base64: not valid base64"),
    ({"behaviour.json": {"registerNewClient": {"status": 99}}}, "HTTP status 99 is not between 100 and 599"),
    ({"behaviour.json": {"registerNewClient": {"status": 600}}}, "HTTP status 600 is not between 100 and 599"),
    ({"behaviour.json": {"registerNewClient": {"raw": "x", "content_length": -1}}},
     "registerNewClient.content_length: must not be negative"),
    ({"behaviour.json": {"registerNewClient": {"delay": 61}}}, "registerNewClient.delay: expected seconds from 0 to 60"),
    ({"behaviour.json": {"registerNewClient": {"delay": True}}}, "registerNewClient.delay: expected seconds"),
    ({"behaviour.json": {"registerNewClient": {"mfgr": 7, "result": 1}}}, "registerNewClient.mfgr: expected a string"),
]


class LoadTest(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name

    def folder(self, files):
        return write_scenario(os.path.join(self.tmp, str(len(os.listdir(self.tmp)))), files)

    def test_bad_scenarios_are_refused_naming_the_file_and_place(self):
        cases = BAD_SCENARIOS + MORE_BAD_SCENARIOS + [
            ({"behaviour.json": {"update": entry}, "setup.bin": b"x"}, message) for entry, message in BAD_UPDATES]
        for files, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(ScenarioError) as caught:
                    load_scenario(self.folder(files))
                self.assertIn(message, str(caught.exception))

    def test_an_update_file_reached_through_a_link_out_of_the_folder_is_refused(self):
        outside = os.path.join(self.tmp, "outside.bin")
        with open(outside, "wb") as f:
            f.write(b"x")
        root = self.folder({"behaviour.json": {"update": {"file": "link.bin"}}})
        os.symlink(outside, os.path.join(root, "link.bin"))
        with self.assertRaisesRegex(ScenarioError, "'link.bin' leads outside the scenario folder"):
            load_scenario(root)

    def test_missing_or_unnamed_folder(self):
        for directory, message in [(os.path.join(self.tmp, "none"), "none: not a folder"),
                                   ("", "scenario folder not given"), (None, "scenario folder not given")]:
            with self.subTest(directory=directory), self.assertRaises(ScenarioError) as caught:
                load_scenario(directory)
            self.assertIn(message, str(caught.exception))

    def test_an_empty_folder_means_no_channels_no_offers_default_behaviour(self):
        scenario = load_scenario(self.folder({}))
        self.assertEqual((scenario.catalogue, scenario.offers, scenario.behaviour, scenario.update),
                         ([], [], {}, None))

    def test_data_is_kept_as_written(self):
        catalogue = [{"topics": [], "mfgr": "VESK", "zeta": 1.5, "alpha": [True, "ü"]}]
        root = self.folder({
            # A byte-order mark is allowed; member order and value types are kept.
            "catalogue.json": "\ufeff" + '[{"topics": [], "mfgr": "VESK", "zeta": 1.5, "alpha": [true, "ü"]}]',
            "offers.json": [{"mfgr": "VESK", "topic": "t", "match": {"MODL": "A"}, "newer_than": 5,
                             "struct": {"z": "1", "a": "2"}}],
            "behaviour.json": {"getOffersForRecords": {"raw_base64": "/wA="},
                               "update": {"file": "bin/setup.bin", "delay": 0.5}},
            "bin/setup.bin": b"program",
        })
        scenario = load_scenario(os.path.relpath(root))
        self.assertEqual(scenario.directory, root)
        self.assertEqual(scenario.catalogue, catalogue)
        self.assertEqual(list(scenario.catalogue[0]), ["topics", "mfgr", "zeta", "alpha"])
        [offer] = scenario.offers
        self.assertEqual((offer.mfgr, offer.topic, offer.match, offer.newer_than, list(offer.struct)),
                         ("VESK", "t", {"MODL": "A"}, 5, ["z", "a"]))
        self.assertEqual(scenario.behaviour["getOffersForRecords"]["raw_base64"], b"\xff\x00")
        self.assertEqual(scenario.update["path"], os.path.join(root, "bin", "setup.bin"))
        self.assertEqual(scenario.pages_dir, os.path.join(root, "pages"))


class BehaviourForTest(unittest.TestCase):
    def test_an_entry_with_mfgr_applies_only_to_that_channel(self):
        scripted = {"registerNewClient": {"result": 1}, "getOffersForRecords": {"mfgr": "vesk", "result": 2}}
        scenario = load_scenario(write_scenario(self.enterContext(tempfile.TemporaryDirectory()),
                                                {"behaviour.json": scripted}))
        cases = [
            ("registerNewClient", ({"mfgr": "ANY"},), {"result": 1}),
            ("getOffersForRecords", ({"mfgr": "VESK"}, []), {"mfgr": "vesk", "result": 2}),
            ("getOffersForRecords", ({"mfgr": "QORV"}, []), {}),
            ("getOffersForRecords", ({}, []), {}),
            ("getOffersForRecords", ("not a struct",), {}),
            ("getOffersForRecords", (), {}),
            ("getAllChannelsWithInfo", ({"mfgr": "VESK"},), {}),
            (None, (), {}),
        ]
        for method, params, expected in cases:
            with self.subTest(method=method, params=params):
                self.assertEqual(behaviour_for(scenario, method, params), expected)


class InsideTest(unittest.TestCase):
    def test_only_paths_inside_the_folder_are_resolved(self):
        root = self.enterContext(tempfile.TemporaryDirectory())
        real = os.path.realpath(root)
        os.makedirs(os.path.join(root, "a", "b"))
        os.symlink("/etc", os.path.join(root, "out"))
        os.symlink(os.path.join(root, "a", "b"), os.path.join(root, "in"))
        cases = [("a/b/c.htm", os.path.join(real, "a", "b", "c.htm")), ("a/./b", os.path.join(real, "a", "b")),
                 ("a/", os.path.join(real, "a")), ("in/x", os.path.join(real, "a", "b", "x")),
                 ("", None), ("/etc/passwd", None), ("../x", None), ("a/../../x", None), ("a/..", None),
                 ("a\\b", None), ("a\0b", None), ("out/passwd", None)]
        for relative, expected in cases:
            with self.subTest(relative=relative):
                if expected is None:
                    with self.assertRaises(ScenarioError):
                        inside(root, relative, "pages")
                else:
                    self.assertEqual(inside(root, relative, "pages"), expected)


if __name__ == "__main__":
    unittest.main()

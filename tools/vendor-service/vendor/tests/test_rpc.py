"""XML-RPC calls and replies on the wire."""

import datetime
import unittest
import xmlrpc.client

from vendor import rpc

HEAD = b"<?xml version='1.0'?>\n<methodResponse>\n"


def params_reply(value_xml):
    return HEAD + b"<params>\n<param>\n" + value_xml + b"\n</param>\n</params>\n</methodResponse>\n"


def fault_xml(code, text):
    return (HEAD + b"<fault>\n<value><struct>\n<member>\n<name>faultCode</name>\n<value><int>" + code
            + b"</int></value>\n</member>\n<member>\n<name>faultString</name>\n<value><string>" + text
            + b"</string></value>\n</member>\n</struct></value>\n</fault>\n</methodResponse>\n")


class ReplyBytesTest(unittest.TestCase):
    def test_replies_are_the_bytes_the_client_parses(self):
        # The client's parser sees exactly these: the plain header, one element per line.
        cases = [
            (rpc.result_reply(True), params_reply(b"<value><boolean>1</boolean></value>")),
            (rpc.result_reply(-7), params_reply(b"<value><int>-7</int></value>")),
            (rpc.result_reply("a & <b> é"), params_reply("<value><string>a &amp; &lt;b&gt; é</string></value>"
                                                         .encode())),
            (rpc.result_reply("\ud800"), params_reply(b"<value><string>&#55296;</string></value>")),
            (rpc.result_reply({"z": [1.5], "a": {}}),
             params_reply(b"<value><struct>\n<member>\n<name>z</name>\n<value><array><data>\n"
                          b"<value><double>1.5</double></value>\n</data></array></value>\n</member>\n"
                          b"<member>\n<name>a</name>\n<value><struct>\n</struct></value>\n</member>\n"
                          b"</struct></value>")),
            (rpc.fault_reply(4, "x & y"), fault_xml(b"4", b"x &amp; y")),
            (rpc.not_a_call_reply(rpc.NotACall("not an XML-RPC request: why")),
             fault_xml(b"-32700", b"not an XML-RPC request: why")),
        ]
        for got, expected in cases:
            with self.subTest(expected=expected):
                self.assertEqual(got, expected)


class ParseCallTest(unittest.TestCase):
    def test_calls_are_read_with_builtin_types(self):
        body = xmlrpc.client.dumps(({"b": 1, "a": [True, 2.5]}, xmlrpc.client.Binary(b"\x00\xff"),
                                    xmlrpc.client.DateTime("20240102T03:04:05"), "é"), "getThings").encode()
        method, params = rpc.parse_call(body)
        self.assertEqual(method, "getThings")
        self.assertEqual(params, ({"b": 1, "a": [True, 2.5]}, b"\x00\xff", datetime.datetime(2024, 1, 2, 3, 4, 5), "é"))
        self.assertEqual(list(params[0]), ["b", "a"])

    def test_a_body_without_a_method_name_has_none(self):
        for body in [b"<methodCall><params></params></methodCall>",
                     xmlrpc.client.dumps((1,), methodresponse=True).encode()]:
            with self.subTest(body=body):
                self.assertEqual(rpc.parse_call(body)[0], None)

    def test_bodies_that_are_not_calls_are_refused_saying_why(self):
        cases = [(b"", "no element found: line 1, column 0"),
                 (b"<html>hello", "no element found: line 1, column 11"),
                 (b"<methodCall><methodName>\xff</methodName></methodCall>", "not well-formed (invalid token)"),
                 (b"<methodCall><methodName>m</methodName><params><param><value><i4>abc</i4></value>"
                  b"</param></params></methodCall>", "invalid literal for int()"),
                 (xmlrpc.client.dumps(xmlrpc.client.Fault(4, "x")).encode(), "<Fault 4: 'x'>")]
        for body, reason in cases:
            with self.subTest(body=body):
                with self.assertRaises(rpc.NotACall) as caught:
                    rpc.parse_call(body)
                self.assertTrue(str(caught.exception).startswith("not an XML-RPC request: "))
                self.assertIn(reason, str(caught.exception))


class DispatchTest(unittest.TestCase):
    @staticmethod
    def failing(error):
        def method(params, *context):
            raise error
        return method

    def test_results_faults_and_failures(self):
        methods = {
            "echo": lambda params, first, second: [list(params), first, second],
            "fault": self.failing(xmlrpc.client.Fault(7, "down")),
            "broken": self.failing(ValueError("boom")),
            "huge": lambda params, *context: 2**40,
        }
        cases = [
            ("echo", (1, "a"), rpc.result_reply([[1, "a"], "one", 2])),
            ("fault", (), rpc.fault_reply(7, "down")),
            ("broken", (), rpc.fault_reply(1, "<class 'ValueError'>:boom")),
            ("huge", (), rpc.fault_reply(1, "<class 'OverflowError'>:int exceeds XML-RPC limits")),
            ("missing", (), rpc.fault_reply(1, "<class 'Exception'>:method \"missing\" is not supported")),
            (None, (), rpc.fault_reply(1, "<class 'Exception'>:method \"None\" is not supported")),
        ]
        for name, params, expected in cases:
            with self.subTest(name=name):
                self.assertEqual(rpc.dispatch(methods, name, params, "one", 2), expected)


if __name__ == "__main__":
    unittest.main()

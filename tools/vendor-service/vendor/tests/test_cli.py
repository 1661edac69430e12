"""The program vendor_service.py, run as the demo, the C++ tests and the benchmarks run it."""

import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

from .support import BAD_SCENARIOS, PACKAGE_PARENT, SERVICE, UPDATE, request, write_scenario


class Service:
    """The service program on a free port, stopped with SIGTERM.

    program replaces the script's path on the Python command line (["-c", code] runs code with
    the same arguments); env replaces the environment; quiet gives --quiet.
    """

    def __init__(self, scenario, extra=(), program=(SERVICE,), env=None, quiet=True):
        self.tmp = tempfile.TemporaryDirectory()
        self.port_file = os.path.join(self.tmp.name, "port")
        self.proc = subprocess.Popen(
            [sys.executable, *program, "--scenario", scenario, "--port", "0",
             "--port-file", self.port_file, *(["--quiet"] if quiet else []), *extra],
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


def run(*args, env=None):
    """The finished run of the program with args (it is expected to exit by itself)."""
    return subprocess.run([sys.executable, SERVICE, *args], capture_output=True, text=True, timeout=20, env=env)


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.empty = self.enterContext(tempfile.TemporaryDirectory())

    def test_announces_port_and_stops_cleanly_on_signals(self):
        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signum):
                service = Service(self.empty)
                self.assertRegex(service.port_text, r"^[1-9][0-9]*\n$")
                self.assertEqual(service.banner, f"vendor-service listening on {service.base}\n")
                with urllib.request.urlopen(service.base + "/_requests", timeout=10) as r:
                    self.assertEqual(json.load(r), [])
                self.assertEqual(service.stop(signum), 0)
                self.assertEqual(service.errors, "")

    def test_bad_scenario_exits_with_status_2_and_a_clear_message(self):
        for files, expected in BAD_SCENARIOS:
            with self.subTest(expected=expected), tempfile.TemporaryDirectory() as tmp:
                root = write_scenario(os.path.join(tmp, "s"), files)
                result = run("--scenario", root, "--port", "0")
                self.assertEqual(result.returncode, 2)
                self.assertIn(expected, result.stderr)
                self.assertTrue(result.stderr.startswith(f"vendor-service: bad scenario {root}: "))
                self.assertNotIn("Traceback", result.stderr)
                self.assertEqual(result.stdout, "")

    def test_missing_scenario_folder_exits_with_status_2(self):
        result = run("--scenario", "/nonexistent/scenario")
        self.assertEqual(result.returncode, 2)
        self.assertIn("/nonexistent/scenario: not a folder", result.stderr)

    def test_a_wrong_command_line_exits_with_status_2(self):
        for args, message in [((), "the following arguments are required: --scenario"),
                              (("--scenario", self.empty, "--port", "65536"), "--port must be between 0 and 65535"),
                              (("--scenario", self.empty, "--port", "x"), "invalid int value"),
                              (("--scenario", self.empty, "--verbose"), "unrecognized arguments: --verbose")]:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)
                self.assertTrue(result.stderr.startswith("usage: vendor_service.py "))

    def test_a_port_in_use_or_a_file_that_cannot_be_written_exits_with_status_1(self):
        with socket.socket() as taken, tempfile.TemporaryDirectory() as tmp:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            missing = os.path.join(tmp, "missing", "file")
            cases = [(("--port", str(port)), f"vendor-service: cannot listen on 127.0.0.1:{port}: "),
                     (("--port-file", missing), f"vendor-service: cannot write {missing}: "),
                     (("--ca-file", missing), f"vendor-service: cannot write {missing}: ")]
            for args, message in cases:
                with self.subTest(args=args):
                    result = run("--scenario", self.empty, "--quiet", *args)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(message, result.stderr)
                    self.assertEqual(result.stdout, "")

    # Runs the service with a port-file writer that first checks the CA file is complete.
    CHECKED_PORT_FILE = """if True:
        import sys
        sys.path.insert(0, %r)
        sys.dont_write_bytecode = True
        from vendor import cli
        ca_file, write_port_file = sys.argv[sys.argv.index("--ca-file") + 1], cli.write_port_file

        def checked(path, port):
            with open(ca_file, "rb") as f:
                if not f.read().endswith(b"-----END CERTIFICATE-----\\n"):
                    sys.exit(9)
            write_port_file(path, port)

        cli.write_port_file = checked
        sys.exit(cli.main())
    """ % PACKAGE_PARENT

    def test_ca_file_is_written_before_the_port_file_and_keys_go_at_exit(self):
        with tempfile.TemporaryDirectory() as tmp:
            ca_file, private = os.path.join(tmp, "ca.pem"), os.path.join(tmp, "private")
            os.makedirs(private)
            service = Service(self.empty, ["--ca-file", ca_file], program=["-c", self.CHECKED_PORT_FILE],
                              env=dict(os.environ, TMPDIR=private))
            try:
                with open(ca_file, "rb") as f:
                    self.assertEqual(request(service.port, "GET", "/_update/ca.pem")[2], f.read())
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
                self.assertEqual(request(service.port, "GET", "/_update/ca.pem")[0], 404)
                status, _, body = request(service.port, "GET", UPDATE)
                self.assertEqual(status, 500)
                self.assertRegex(body.decode(), r"^cannot make the maker installer: [^\n]*openssl[^\n]*\n$")
                write_scenario(scenario, {"behaviour.json": {"update": {"installer": "unsigned", "size": 4096}}})
                request(service.port, "POST", "/_scenario", json.dumps({"dir": scenario}))
                status, _, body = request(service.port, "GET", UPDATE)
                self.assertEqual((status, len(body)), (200, 4096))
            finally:
                self.assertEqual(service.stop(), 0)
            [line] = [l for l in service.errors.splitlines() if "certificate authority" in l]
            self.assertIn("openssl", line)

    def test_requests_are_logged_on_standard_error_without_quiet(self):
        service = Service(self.empty, quiet=False)
        request(service.port, "GET", "/nothing")
        self.assertEqual(service.stop(), 0)
        self.assertRegex(service.errors, r'(?m)^127\.0\.0\.1 - - \[[^]]+\] "GET /nothing HTTP/1\.1" 404 -$')


if __name__ == "__main__":
    unittest.main()

"""The command line of vendor_service.py: load the scenario, make the test authority, listen,
write the CA file and then the port file, serve until SIGTERM or SIGINT.

Exit status: 0 after a signal, 2 for a bad scenario or command line, 1 when the port cannot be
bound or a file cannot be written.
"""

import argparse
import os
import signal
import sys
import threading

from .http_server import make_server
from .scenario import ScenarioError, load_scenario
from .signing import InstallerError, shared_authority


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog="vendor_service.py",
                                     description="Stand-in vendor service for the VUMO client.")
    parser.add_argument("--scenario", required=True, metavar="DIR", help="scenario folder to serve")
    parser.add_argument("--port", type=int, default=0, help="port to listen on; 0 picks a free one")
    parser.add_argument("--port-file", metavar="FILE", help="write the bound port here once listening")
    parser.add_argument("--ca-file", metavar="FILE",
                        help="write the test CA certificate (PEM) here, before the port file")
    parser.add_argument("--host", default="127.0.0.1", help="address to bind (default 127.0.0.1)")
    parser.add_argument("--quiet", action="store_true", help="do not log each request on stderr")
    args = parser.parse_args(argv)
    if not 0 <= args.port <= 65535:
        parser.error("--port must be between 0 and 65535")
    return args


def write_port_file(path, port):
    _write_whole(path, f"{port}\n".encode("ascii"))


def write_ca_file(path, authority):
    """Writes the CA certificate, or removes an older file when there is no authority, so that a
    reader never takes a certificate of an earlier run for this one's."""
    if authority is not None:
        _write_whole(path, authority.ca_pem)
        return
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def main(argv=None):
    args = parse_arguments(argv)
    try:
        scenario = load_scenario(args.scenario)
    except ScenarioError as e:
        print(f"vendor-service: bad scenario {args.scenario}: {e}", file=sys.stderr)
        return 2
    try:
        authority = shared_authority()
    except InstallerError as e:
        authority = None
        print(f"vendor-service: no test certificate authority, signed installers answer 500: {e}",
              file=sys.stderr, flush=True)
    try:
        server = make_server(args.host, args.port, scenario, quiet=args.quiet, authority=authority)
    except OSError as e:
        print(f"vendor-service: cannot listen on {args.host}:{args.port}: {e.strerror or e}", file=sys.stderr)
        if authority is not None:
            authority.close()
        return 1

    stop = threading.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: stop.set())

    try:
        # The CA file comes first: whoever waits for the port file finds it complete.  The
        # writers are looked up here, at call time, so a test can replace them.
        for option, write, value in [(args.ca_file, write_ca_file, authority),
                                     (args.port_file, write_port_file, server.server_address[1])]:
            if option:
                try:
                    write(option, value)
                except OSError as e:
                    print(f"vendor-service: cannot write {option}: {e.strerror or e}", file=sys.stderr)
                    return 1
        print(f"vendor-service listening on {server.base_url}", flush=True)
        worker = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
        worker.start()
        while not stop.wait(0.5):
            pass
        server.shutdown()
        worker.join()
    finally:
        server.server_close()
        if authority is not None:
            authority.close()
    return 0


def _write_whole(path, data):
    """Writes through a temporary file and a rename, so readers never see half of the file."""
    directory = os.path.dirname(os.path.abspath(path))
    temporary = os.path.join(directory, f".{os.path.basename(path)}.{os.getpid()}.tmp")
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)

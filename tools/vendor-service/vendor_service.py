#!/usr/bin/env python3
"""Stand-in vendor service for the VUMO client's demo and end-to-end tests.

One loopback HTTP server that answers the three XML-RPC methods the client calls, serves the
message pages and the update download, records every request it receives, and lets a test swap
the scenario (catalogue, offers, scripted behaviour) while it runs.  Update installers are
signed by a throw-away test certificate authority made with the openssl program at start-up.
Python 3 standard library only.  The program is the package vendor/ beside this file; see
README.md for the command line, the scenario format and the control endpoints.
"""

import sys

from vendor.cli import main

if __name__ == "__main__":
    sys.exit(main())

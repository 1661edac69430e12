"""Stand-in vendor service for the VUMO client, as a package.

scenario     loading and checking a scenario folder
rpc          XML-RPC requests and replies on the wire
methods      the three methods the client calls and their answers
signing      update installers and the test certificate authority that signs them
recording    the log of received requests
http_server  the HTTP server: endpoints, pages, downloads and control endpoints
cli          the command line of vendor_service.py
"""

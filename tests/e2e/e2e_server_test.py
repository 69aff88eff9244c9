#!/usr/bin/env python3
"""The e2e world's HTTPS server on a loopback port of its own, without the program."""

import os
import socket
import ssl
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_env as env  # noqa: E402

HOST = "gallery.test.example"
# A bound on a hang, not a speed target: an answered request takes milliseconds.
HANG_LIMIT = 30


class IdleClientTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        ca, cert, key = env.make_test_pki(self.folder.name, [HOST])
        self.site = env.Site()
        self.site.route(HOST, "/", lambda r: (200, {"Content-Type": "text/plain"}, b"hello"))
        self.server = env.serve_https(self.site, cert, key, port=0)
        self.port = self.server.server_address[1]
        self.client = ssl.create_default_context(cafile=ca)

    def tearDown(self):
        self.server.shutdown()
        self.server.server_close()
        self.folder.cleanup()

    def get(self, connection):
        tls = self.client.wrap_socket(connection, server_hostname=HOST)
        with tls:
            tls.sendall(b"GET / HTTP/1.1\r\nHost: " + HOST.encode() +
                        b"\r\nConnection: close\r\n\r\n")
            answer = b""
            while chunk := tls.recv(4096):
                answer += chunk
        return answer

    def test_an_idle_client_does_not_hold_up_another(self):
        # Connected, and silent: no ClientHello.
        idle = socket.create_connection(("127.0.0.1", self.port), timeout=HANG_LIMIT)
        with idle:
            other = socket.create_connection(("127.0.0.1", self.port), timeout=HANG_LIMIT)
            try:
                answer = self.get(other)
            except TimeoutError:
                self.fail("no answer in %d s while another client sat idle" % HANG_LIMIT)
            self.assertTrue(answer.startswith(b"HTTP/1.1 200 "), answer[:80])
            self.assertTrue(answer.endswith(b"\r\n\r\nhello"), answer[-80:])
            # The idle client was not dropped: its own request, made late, is answered too.
            self.assertTrue(self.get(idle).endswith(b"\r\n\r\nhello"))
        self.assertEqual([r["path"] for r in self.site.requests], ["/", "/"])


if __name__ == "__main__":
    unittest.main()

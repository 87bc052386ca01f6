#!/usr/bin/python3
"""A real SMTP server on 127.0.0.1 for the mail tests, started and stopped by the tests.

Runs aiosmtpd (Debian: python3-aiosmtpd) with STARTTLS or implicit TLS on a certificate made at
start by openssl, with AUTH LOGIN/PLAIN, and writes every message it accepts as one .eml file into
the given folder. "drop" is a hand-made server that reads part of a message and closes the
connection. Prints "PORT <n>" on its standard output once it listens, then runs until stdin closes
or it is killed.
"""
import argparse
import asyncio
import os
import socket
import ssl
import subprocess
import sys
import threading


def make_certificate(folder, name):
    key = os.path.join(folder, "server.key")
    cert = os.path.join(folder, "server.crt")
    san = "IP:" + name if name.replace(".", "").isdigit() else "DNS:" + name
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=" + san],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Keeper:
    def __init__(self, folder, refuse):
        self.folder = folder
        self.refuse = refuse
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refuse:
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "%03d" % self.count)
        with open(base + ".tmp", "wb") as f:
            f.write(("X-Envelope-From: %s\r\n" % envelope.mail_from).encode())
            f.write(("X-Envelope-To: %s\r\n" % ",".join(envelope.rcpt_tos)).encode())
            f.write(envelope.original_content)
        os.rename(base + ".tmp", base + ".eml")
        return "250 Message accepted for delivery"


def drop_server(port, ready):
    """Accepts a message's envelope, takes part of the data and hangs up."""
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(5)
    ready.set()
    while True:
        conn, _ = listener.accept()
        f = conn.makefile("rb")
        conn.sendall(b"220 drop ESMTP\r\n")
        try:
            while True:
                line = f.readline()
                if not line:
                    break
                cmd = line[:4].upper()
                if cmd in (b"EHLO", b"HELO"):
                    conn.sendall(b"250-drop\r\n250 SIZE 10000000\r\n")
                elif cmd == b"DATA":
                    conn.sendall(b"354 go ahead\r\n")
                    f.read(512)
                    break
                elif cmd == b"QUIT":
                    conn.sendall(b"221 bye\r\n")
                    break
                else:
                    conn.sendall(b"250 OK\r\n")
        finally:
            conn.shutdown(socket.SHUT_RDWR)
            conn.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--mode", choices=["starttls", "tls", "plain", "drop"], default="starttls")
    p.add_argument("--folder", required=True)
    p.add_argument("--user", default="")
    p.add_argument("--password", default="")
    p.add_argument("--cert-name", default="127.0.0.1")
    p.add_argument("--refuse", action="append", default=[])
    a = p.parse_args()

    port = free_port()
    if a.mode == "drop":
        ready = threading.Event()
        threading.Thread(target=drop_server, args=(port, ready), daemon=True).start()
        ready.wait()
    else:
        from aiosmtpd.controller import Controller
        from aiosmtpd.smtp import AuthResult, LoginPassword

        def authenticate(server, session, envelope, mechanism, auth_data):
            good = isinstance(auth_data, LoginPassword) and auth_data.login == a.user.encode() \
                and auth_data.password == a.password.encode()
            return AuthResult(success=good, handled=False)

        tls = make_certificate(a.folder, a.cert_name) if a.mode != "plain" else None
        kwargs = dict(authenticator=authenticate, auth_require_tls=a.mode != "plain",
                      auth_exclude_mechanism=["CRAM-MD5"])
        if a.mode == "starttls":
            kwargs.update(tls_context=tls, require_starttls=True)
        controller = Controller(Keeper(a.folder, set(a.refuse)), hostname="127.0.0.1", port=port,
                                ssl_context=tls if a.mode == "tls" else None, **kwargs)
        controller.start()
    print("PORT %d" % port, flush=True)
    sys.stdin.read()  # until the test closes our input or kills us
    os._exit(0)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The TLS side of the Windows build's local test server, run under Wine as a Linux program.

Wine's schannel has no server side, so the test process starts this relay with a folder and the port of its own
plain server: the relay serves folder/server.pem (and its key) on 127.0.0.1, writes the port it listens on to
folder/port, and carries each connection's bytes to and from the test's server, one connection to the server per
client accepted (before the handshake, so a client that refuses the certificate still counts as a connection).
It ends when folder/running goes (Wine gives the test no handle to a Unix process), or after ten minutes at
most (a server lives for one test; a test process that crashed removes nothing).
"""
import os
import select
import socket
import ssl
import sys
import threading
import time

folder, backend_port = sys.argv[1], int(sys.argv[2])
running = os.path.join(folder, "running")
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)


def carry(client):
    with client:
        try:
            inner = socket.create_connection(("127.0.0.1", backend_port), timeout=10)
        except OSError:
            return
        with inner:
            try:
                client.settimeout(10)
                tls = context.wrap_socket(client, server_side=True)
            except (ssl.SSLError, OSError):
                return  # the client refused the certificate or spoke no TLS
            with tls:
                # The server stalls up to half a minute on purpose; the client's own limits end a stall first.
                tls.settimeout(60)
                inner.settimeout(60)
                sources = [tls, inner]
                try:
                    while os.path.exists(running):
                        ready = [tls] if tls in sources and tls.pending() else []
                        if not ready:
                            ready, _, _ = select.select(sources, [], [], 0.05)
                        if inner in ready:
                            data = inner.recv(65536)
                            if not data:
                                # The server's answer is complete: close the session as a TLS server does.
                                tls.unwrap()
                                return
                            tls.sendall(data)
                        if tls in ready:
                            data = tls.recv(65536)
                            if data:
                                inner.sendall(data)
                            else:
                                inner.shutdown(socket.SHUT_WR)
                                sources.remove(tls)
                except (ssl.SSLError, OSError):
                    return



def main():
    context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server-key.pem"))
    listener = socket.create_server(("127.0.0.1", 0))
    port = listener.getsockname()[1]
    listeners = [listener]
    # "localhost" may name ::1 first on some hosts: the same port there too, where it is free.
    try:
        listeners.append(socket.create_server(("::1", port), family=socket.AF_INET6))
    except OSError:
        pass
    with open(os.path.join(folder, "port.part"), "w") as f:
        f.write(str(port))
    os.replace(os.path.join(folder, "port.part"), os.path.join(folder, "port"))

    deadline = time.monotonic() + 600
    while os.path.exists(running) and time.monotonic() < deadline:
        ready, _, _ = select.select(listeners, [], [], 0.05)
        for waiting in ready:
            try:
                client, _ = waiting.accept()
            except OSError:
                continue
            threading.Thread(target=carry, args=(client,), daemon=True).start()
    for waiting in listeners:
        waiting.close()


try:
    main()
finally:
    # The test stops waiting for the port once this is there.
    try:
        open(os.path.join(folder, "ended"), "w").close()
    except OSError:
        pass

"""Clients of the bridge that have yet to log in, some of which flood it and read nothing."""

import contextlib
import os
import queue
import socket
import struct
import threading

import paramiko
from paramiko import common

from harness.bridge import PORT

KEY_TYPE = "ssh-ed25519"
KEY_IS_ACCEPTABLE = common.MSG_USERAUTH_PK_OK


def encode(*fields):
    message = paramiko.Message()
    message.add(*fields)
    return message.asbytes()


class Client(paramiko.Transport):
    def __init__(self, connection=None):
        super().__init__(connection or ("127.0.0.1", PORT))
        self.start_client()
        self.answers = queue.Queue()

    def watch(self, *kinds):
        """Messages of these kinds go to `answers` rather than to paramiko."""
        self._handler_table = self._handler_table | {
            kind: lambda *_, kind=kind: self.answers.put(kind) for kind in kinds}

    def send(self, kind, *fields):
        self._send_user_message(paramiko.Message(bytes([kind]) + encode(*fields)))


class Stranger(Client):
    """A client that has yet to log in."""

    def __init__(self, connection=None):
        super().__init__(connection)
        self.watch(common.MSG_SERVICE_ACCEPT, common.MSG_USERAUTH_FAILURE,
                   common.MSG_USERAUTH_SUCCESS, KEY_IS_ACCEPTABLE)
        self.send(common.MSG_SERVICE_REQUEST, "ssh-userauth")
        self.answers.get()

    def attempt(self, *method):
        self.send(common.MSG_USERAUTH_REQUEST, "dev", "ssh-connection", *method)

    def attempt_key(self, key, signer):
        method = "publickey", True, KEY_TYPE, key.asbytes()
        signed = (encode(self.session_id) + common.cMSG_USERAUTH_REQUEST
                  + encode("dev", "ssh-connection", *method))
        self.attempt(*method, signer.sign_ssh_data(signed).asbytes())


class Counted(socket.socket):
    """A socket that counts what it has sent."""

    sent = 0

    def send(self, data, *flags):
        sent = super().send(data, *flags)
        self.sent += sent
        return sent

    def sendall(self, data, *flags):
        with memoryview(data) as rest:
            while rest:
                # paramiko gives its socket a timeout.
                with contextlib.suppress(TimeoutError):
                    rest = rest[self.send(rest, *flags):]


def deaf_socket():
    """Its small buffers let it send little more than the bridge reads, and take little of what the
    bridge sends, so that the bridge soon has answers to it that wait."""
    connection = Counted()
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 64 << 10)
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 10)
    connection.connect(("127.0.0.1", PORT))
    return connection


class Deaf(Stranger):
    """A client that has yet to log in, sends so many mebibytes of requests and reads none of the
    answers but the first."""

    def __init__(self, mebibytes, request, start=None):
        """It begins to send once `start` is set, if it is given."""
        self.connection = deaf_socket()
        self.address = "{}:{}".format(*self.connection.getsockname())
        super().__init__(self.connection)
        # Its reader takes the message that it may be reading, and then waits for ever.
        self.packetizer.read_message = threading.Event().wait
        self.asking = threading.Thread(target=self.ask, args=(mebibytes, request, start),
                                       daemon=True)
        self.asking.start()

    @property
    def sent(self):
        return self.connection.sent

    def ask(self, mebibytes, request, start):
        kind, *fields = request
        payload = bytes([kind]) + encode(*fields)
        if start:
            start.wait()
        with contextlib.suppress(OSError):
            while self.sent < mebibytes << 20:
                self.connection.sendall(sealed(self.packetizer, payload))


def sealed(packetizer, payload, size=256 << 10):
    """About `size` bytes of packets of that payload, as the packetizer would send them one by one,
    in one piece: one send a packet takes far longer than the bridge takes to read them."""
    pieces = []
    packetizer.write_all = pieces.append
    try:
        packetizer.send_message(payload)
        for _ in range(size // len(pieces[0]) - 1):
            packetizer.send_message(payload)
    finally:
        del packetizer.write_all
    return b"".join(pieces)


# Each answer as long as the request: a service of a long name, whose answer repeats it, and a packet
# of a type that the bridge does not know, which its SSH layer answers by itself. Then the smallest
# service request, and the payload of a packet that gets no answer, to be sent in the clear.
SERVICES = common.MSG_SERVICE_REQUEST, "s" * 30000
UNKNOWN = 200,
SMALL_SERVICES = common.MSG_SERVICE_REQUEST, ""
IGNORED = bytes([common.MSG_IGNORE]) + encode("")


class DeafDuringTheExchange:
    """A client that offers to exchange keys, as one that is not strict about what comes meanwhile,
    then sends packets in the clear, so many mebibytes of them or until it is closed, and reads
    nothing."""

    def __init__(self, mebibytes=None, payload=bytes(UNKNOWN)):
        self.connection = deaf_socket()
        self.address = "{}:{}".format(*self.connection.getsockname())
        kinds = ["curve25519-sha256", "ssh-ed25519", "aes128-ctr", "aes128-ctr", "hmac-sha2-256",
                 "hmac-sha2-256", "none", "none", "", ""]
        offer = bytes([common.MSG_KEXINIT]) + os.urandom(16) + encode(*kinds, False, 0)
        self.connection.sendall(b"SSH-2.0-deaf\r\n" + packet(offer))
        self.asking = threading.Thread(target=self.ask, args=(mebibytes, packet(payload)),
                                       daemon=True)
        self.asking.start()

    @property
    def sent(self):
        return self.connection.sent

    def ask(self, mebibytes, each):
        with contextlib.suppress(OSError):
            while mebibytes is None or self.sent < mebibytes << 20:
                self.connection.sendall(each * 1024)

    def close(self):
        self.connection.close()


def packet(payload):
    """In the clear, as before the first keys are in use."""
    padding = 8 - (len(payload) + 5) % 8
    padding += 8 if padding < 4 else 0
    return struct.pack("!IB", len(payload) + padding + 1, padding) + payload + bytes(padding)

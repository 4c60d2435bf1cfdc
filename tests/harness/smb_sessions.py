"""A raw SMB2 client that does what well-behaved clients do not: it logs in again on a session that
it already has, signs with keys that anyone can derive, binds a session to a second connection and
packs requests into compounds of its own choosing.

NTLM's messages come from impacket; the framing, the key derivation and the signatures are written
out here, so that each can be bent.
"""

import hashlib
import hmac
import os
import socket
import struct

from cryptography.hazmat.primitives.ciphers import algorithms
from cryptography.hazmat.primitives.cmac import CMAC
from impacket import ntlm
from impacket.spnego import SPNEGO_NegTokenInit, SPNEGO_NegTokenResp, TypesMech

NEGOTIATE, SESSION_SETUP, LOGOFF, TREE_CONNECT, ECHO = 0, 1, 2, 3, 13
DIALECTS = {"2.1": 0x210, "3.0": 0x300, "3.1.1": 0x311}
SUCCESS, MORE_PROCESSING, USER_SESSION_DELETED = 0, 0xC0000016, 0xC0000203
SIGNED, RELATED = 0x08, 0x04
BINDING = 0x01


ECHO_BODY = struct.pack("<HH", 4, 0)
EVERY_SESSION = 0xFFFFFFFFFFFFFFFF


class Answer:
    """One header of what smbd sent, and the rest of its message from there on."""

    def __init__(self, data):
        self.data = data
        (self.status, self.command, self.flags, self.next, self.message_id,
         self.session) = (*struct.unpack_from("<IHxxIIQ", data, 8), struct.unpack_from("<Q", data, 40)[0])

    @property
    def signed(self):
        return bool(self.flags & SIGNED)

    def body(self):
        return self.data[64:self.next or None]

    def parts(self):
        """This header and each that follows it in a compound."""
        parts = [self]
        while parts[-1].next:
            parts.append(Answer(parts[-1].data[parts[-1].next:]))
        return parts


def header(command, message_id, session=0, flags=0, next_command=0, tree=0, credits=64):
    return (b"\xfeSMB" + struct.pack("<HHIHHIIQIIQ", 64, 1, 0, command, credits, flags, next_command,
                                     message_id, 0xFEFF, tree, session) + bytes(16))


def kdf(key, label, context):
    """SP800-108 in counter mode, with HMAC-SHA256, for 128 bits."""
    return hmac.new(key, b"\0\0\0\1" + label + b"\0" + context + b"\0\0\0\x80", hashlib.sha256).digest()[:16]


class Connection:
    def __init__(self, port, dialect="3.1.1", guid=None, signing=1, address="127.0.0.1"):
        self.socket = socket.create_connection((address, port))
        self.dialect = DIALECTS[dialect]
        self.guid = guid or os.urandom(16)
        self.next_id = 0
        self.preauth = bytes(64)
        self.negotiate(signing)

    def close(self):
        self.socket.close()

    # The framing.

    def send(self, message):
        self.socket.sendall(struct.pack(">I", len(message)) + message)

    def receive(self):
        """A whole message."""
        def exactly(size):
            data = b""
            while len(data) < size:
                chunk = self.socket.recv(size - len(data))
                if not chunk:
                    raise ConnectionError("smbd closed the connection")
                data += chunk
            return data
        return exactly(int.from_bytes(exactly(4)[1:], "big"))

    def answer(self):
        """The next message; an interim answer of a request still in progress is passed over."""
        while True:
            message = self.receive()
            if Answer(message).status != 0x103:
                return message

    def exchange(self, message):
        self.send(message)
        return self.answer()

    def message_id(self):
        self.next_id += 1
        return self.next_id - 1

    def ask_credits(self):
        """smbd grants one at a time while a session is set up, and a compound needs one a part."""
        self.exchange(header(ECHO, self.message_id(), credits=64) + ECHO_BODY)

    def compound(self, *parts):
        """Requests in one message, each but the last padded to eight bytes. A part is a request
        and the session that signs it, or None. Returns the answers."""
        packed = []
        for index, (request, signer) in enumerate(parts):
            if index < len(parts) - 1:
                request += bytes(-len(request) % 8)
                request = request[:20] + struct.pack("<I", len(request)) + request[24:]
            packed.append(signer.sign(request) if signer else request)
        self.send(b"".join(packed))
        return Answer(self.answer()).parts()

    # The steps.

    def negotiate(self, signing):
        dialects = [self.dialect]
        fixed = struct.pack("<HHHHI16s", 36, len(dialects), signing, 0, 0x7F if self.dialect >= 0x300 else 0,
                            self.guid)
        listed = b"".join(struct.pack("<H", dialect) for dialect in dialects)
        if self.dialect == 0x311:
            offset = 64 + 36 + len(listed)
            padding = -offset % 8
            preauth = struct.pack("<HHH", 1, 32, 1) + os.urandom(32)
            context = struct.pack("<HHI", 1, len(preauth), 0) + preauth
            body = fixed + struct.pack("<IHH", offset + padding, 1, 0) + listed + bytes(padding) + context
        else:
            body = fixed + bytes(8) + listed
        request = header(NEGOTIATE, self.message_id()) + body
        answer = self.exchange(request)
        self.preauth = hashlib.sha512(hashlib.sha512(self.preauth + request).digest() + answer).digest()
        assert Answer(answer).status == SUCCESS, hex(Answer(answer).status)


class Session:
    """One session's login steps and signing key. `key` is what its signing key is derived from."""

    def __init__(self, connection, session_id=0):
        self.connection = connection
        self.id = session_id
        self.key = None
        self.preauth = connection.preauth

    def signing_key(self, preauth=None):
        if self.connection.dialect == 0x210:
            return self.key
        if self.connection.dialect == 0x300:
            return kdf(self.key, b"SMB2AESCMAC\0", b"SmbSign\0")
        return kdf(self.key, b"SMBSigningKey\0", preauth or self.preauth)

    def sign(self, message, key=None):
        """With the session's key, or with the one given."""
        key = key or self.signing_key()
        message = bytearray(message)
        struct.pack_into("<I", message, 16, struct.unpack_from("<I", message, 16)[0] | SIGNED)
        message[48:64] = bytes(16)
        if self.connection.dialect == 0x210:
            signature = hmac.new(key, bytes(message), hashlib.sha256).digest()[:16]
        else:
            mac = CMAC(algorithms.AES(key))
            mac.update(bytes(message))
            signature = mac.finalize()
        message[48:64] = signature
        return bytes(message)

    def setup_request(self, token, flags=0):
        body = struct.pack("<HBBIIHHQ", 25, flags, 1, 0, 0, 88, len(token), 0) + token
        return header(SESSION_SETUP, self.connection.message_id(), self.id) + body

    def login(self, user="", password="", sign_first=False, sign_last=False, flags=0, then=None,
              key=None):
        """Both rounds of NTLM. `sign_first` and `sign_last` sign those requests with the key that
        the session has from before, or with `key`; `then` gives more requests to follow the last
        in a compound. Returns the answer to the last request."""
        preauth = self.connection.preauth if self.key is None or flags & BINDING else self.preauth
        first_type = ntlm.getNTLMSSPType1("", "", signingRequired=True)
        init = SPNEGO_NegTokenInit()
        init["MechTypes"] = [TypesMech["NTLMSSP - Microsoft NTLM Security Support Provider"]]
        init["MechToken"] = first_type.getData()
        request = self.setup_request(init.getData(), flags)
        if sign_first:
            request = self.sign(request, key)
        answer = self.connection.exchange(request)
        challenge = Answer(answer)
        if challenge.status != MORE_PROCESSING:
            return challenge
        self.id = challenge.session
        hashed = hashlib.sha512(hashlib.sha512(preauth + request).digest() + answer).digest()
        if then:
            self.connection.ask_credits()
        token = SPNEGO_NegTokenResp(challenge.body()[8:])["ResponseToken"]
        third, exported = ntlm.getNTLMSSPType3(first_type, token, user, password, "")
        response = SPNEGO_NegTokenResp()
        response["ResponseToken"] = third.getData()
        last = self.setup_request(response.getData(), flags)
        following = then(self) if then else []
        padding = bytes(-len(last) % 8 if following else 0)
        if following:
            last = last[:20] + struct.pack("<I", len(last) + len(padding)) + last[24:]
        if sign_last:
            last = self.sign(last + padding, key)[:len(last)]
            following = [self.sign(message, key) for message in following]
        hashed = hashlib.sha512(hashed + last).digest()
        self.connection.send(last + padding + b"".join(following))
        done = Answer(self.connection.answer())
        # A new session takes the keys of its own rounds; one that signs in again keeps its first.
        if done.status == SUCCESS and (self.key is None or flags & BINDING):
            self.preauth = hashed
            self.key = exported
        return done

    def request(self, command, body, signed=True, tree=0, key=None):
        message = header(command, self.connection.message_id(), self.id, tree=tree) + body
        return Answer(self.connection.exchange(self.sign(message, key) if signed else message))

    def echo(self, signed=True):
        return self.request(ECHO, ECHO_BODY, signed)

    def logoff(self, signed=True):
        return self.request(LOGOFF, ECHO_BODY, signed)

    def part(self, command, body, related=False, named=None):
        """A request of a compound: on this session, or related, on the session of the part before,
        naming `named` in its header or, as well-behaved clients do, every session."""
        if not related:
            return header(command, self.connection.message_id(), self.id) + body
        named = EVERY_SESSION if named is None else named
        return header(command, self.connection.message_id(), named, flags=RELATED,
                      tree=0xFFFFFFFF) + body

    def tree_connect_body(self, share="IPC$"):
        path = f"\\\\127.0.0.1\\{share}".encode("utf-16le")
        return struct.pack("<HHHH", 9, 0, 72, len(path)) + path

    def tree_connect(self, share="IPC$", signed=True):
        return self.request(TREE_CONNECT, self.tree_connect_body(share), signed)

    def related_tree_connect(self, share="IPC$"):
        """The next of a compound, on the session of the one before it."""
        return self.part(TREE_CONNECT, self.tree_connect_body(share), related=True)


def anonymous(port, dialect="3.1.1", **how):
    """A connection with one anonymous session."""
    connection = Connection(port, dialect, **how)
    session = Session(connection)
    assert session.login().status == SUCCESS
    return connection, session


def signed_in_again(port, dialect):
    """An anonymous session that logs in again, anonymously, with its requests signed by the key
    that every anonymous session has: smbd signs its answer."""
    connection, session = anonymous(port, dialect)
    done = session.login(sign_first=True, sign_last=True)
    assert done.status == SUCCESS and done.signed, hex(done.status)
    return connection, session


def logged_off_under_another_id(port, dialect, parts=2):
    """Two anonymous sessions, the second logged off by a compound of an echo on it and a related
    logoff that names the first, with a related echo between them when there are three parts.
    smbd logs the second off and answers with the first's id, while the first lives on, as tree
    connects on the two show; the first is then signed in again with the key that every anonymous session has, and smbd signs its
    answer. Returns the connection and the first session."""
    connection, first = anonymous(port, dialect)
    second = Session(connection)
    assert second.login().status == SUCCESS
    connection.ask_credits()
    echo = second.part(ECHO, ECHO_BODY)
    between = [second.part(ECHO, ECHO_BODY, related=True, named=first.id) for _ in range(parts - 2)]
    off = second.part(LOGOFF, ECHO_BODY, related=True, named=first.id)
    answers = connection.compound(*[(request, None) for request in [echo, *between, off]])
    off = answers[-1]
    assert (off.command, off.status, off.session) == (LOGOFF, SUCCESS, first.id), answers
    assert second.tree_connect(signed=False).status == USER_SESSION_DELETED
    assert first.tree_connect(signed=False).status == SUCCESS
    done = first.login(sign_first=True, sign_last=True)
    assert done.status == SUCCESS and done.signed, hex(done.status)
    return connection, first


def logged_off_as_a_related_part(port, user, password, dialect="3.1.1"):
    """A session of the user's, logged off by the related part of a compound after an echo on it,
    which names every session, as well-behaved clients name it. Returns the connection."""
    connection = Connection(port, dialect)
    session = Session(connection)
    assert session.login(user, password).status == SUCCESS
    connection.ask_credits()
    answers = connection.compound((session.part(ECHO, ECHO_BODY), session),
                                  (session.part(LOGOFF, ECHO_BODY, related=True), session))
    assert [(part.status, part.session) for part in answers] == [
        (SUCCESS, session.id), (SUCCESS, EVERY_SESSION)], answers
    return connection

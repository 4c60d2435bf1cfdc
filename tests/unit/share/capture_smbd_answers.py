#!/usr/bin/python3
"""Records what smbd answers to the SMB clients that a share meets, into smbd_answers.inc beside
this file, for the sign-in watch's tests.

Run it as root with Debian's smbd, smbclient and python3-impacket installed. smbd runs in mount,
network and PID namespaces of its own, with the share's own smb.conf (read from the source that
writes it) and a user "dev" that exists only there, and ends with them. Each client connects
through a recorder that keeps what smbd sends; only that side reaches the watch. Inside, a folder
of its own hides the system's temporary folder, which may hold this checkout: so the sources are
read before, and what was recorded comes out on standard output for this process to write.
"""

import os
import re
import socket
import struct
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1]))
from harness import smb_sessions as raw  # noqa: E402

SCRIPTS = HERE.parents[2] / "src/share/smbd/scripts.cpp"
PASSWORD = "Hunter2Hunter2"
SMBD, RECORDER = 445, 1445

COMMANDS = ["NEGOTIATE", "SESSION_SETUP", "LOGOFF", "TREE_CONNECT", "TREE_DISCONNECT", "CREATE",
            "CLOSE", "FLUSH", "READ", "WRITE", "LOCK", "IOCTL", "CANCEL", "ECHO", "QUERY_DIRECTORY",
            "CHANGE_NOTIFY", "QUERY_INFO", "SET_INFO", "OPLOCK_BREAK"]
STATUSES = {0: "STATUS_SUCCESS", 0xC0000016: "STATUS_MORE_PROCESSING_REQUIRED",
            0xC000006D: "STATUS_LOGON_FAILURE", 0xC0000022: "STATUS_ACCESS_DENIED",
            0xC0000203: "STATUS_USER_SESSION_DELETED", 0xC00000CC: "STATUS_BAD_NETWORK_NAME",
            0xC000000D: "STATUS_INVALID_PARAMETER",
            0x103: "STATUS_PENDING", 0x80000006: "STATUS_NO_MORE_FILES"}


def smb_conf():
    source = SCRIPTS.read_text()
    conf = re.search(r'constexpr auto smb_conf = R"\((.*?)\)";', source, re.S)[1]
    return conf.replace("{home}", "/tmp/home").replace("{user}", "dev")


def run(*argv, **how):
    return subprocess.run(argv, check=True, **how)


def start_smbd(conf):
    """In the namespaces that this process was started in."""
    run("mount", "-t", "tmpfs", "tmpfs", "/tmp")
    run("ip", "link", "set", "lo", "up")
    for name, line in [("passwd", "dev:x:4321:4321::/tmp/home:/bin/sh"), ("group", "dev:x:4321:")]:
        copy = Path("/tmp") / name
        copy.write_text(Path("/etc", name).read_text() + line + "\n")
        run("mount", "--bind", copy, f"/etc/{name}")
    os.makedirs("/tmp/ncalrpc")
    os.makedirs("/tmp/home")
    os.chown("/tmp/home", 4321, 4321)
    Path("/tmp/smb.conf").write_text(conf + "\n")
    run("smbpasswd", "-c", "/tmp/smb.conf", "-s", "-a", "dev", input=f"{PASSWORD}\n{PASSWORD}\n",
        text=True, stdout=subprocess.DEVNULL)
    log = open("/tmp/smbd.log", "wb")
    # It ends at the end of its input, which is held open for as long as this process runs, and
    # then signals its process group, which is made its own.
    subprocess.Popen(["smbd", "--foreground", "--no-process-group", "--debug-stdout", "-s",
                      "/tmp/smb.conf"], stdin=subprocess.PIPE, stdout=log, stderr=log,
                     start_new_session=True)
    for _ in range(300):
        with socket.socket() as probe:
            if probe.connect_ex(("127.0.0.1", SMBD)) == 0:
                return
        time.sleep(0.1)
    sys.exit("smbd did not listen:\n" + Path("/tmp/smbd.log").read_text())


class Recorder:
    """Carries each connection to smbd and keeps, of each, what smbd sent."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", RECORDER))
        self.answers = []
        self.lock = threading.Lock()
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.listener.accept()
            smbd = socket.create_connection(("127.0.0.1", SMBD))
            answer = bytearray()
            done = threading.Event()
            with self.lock:
                self.answers.append((answer, done))
            threading.Thread(target=self.carry, args=(client, smbd, None, None), daemon=True).start()
            threading.Thread(target=self.carry, args=(smbd, client, answer, done), daemon=True).start()

    @staticmethod
    def carry(source, destination, kept, done):
        try:
            while data := source.recv(65536):
                if kept is not None:
                    kept += data
                destination.sendall(data)
        except OSError:
            pass
        for end in (source, destination):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        if done:
            done.set()

    def take(self, connections=1):
        """What smbd sent on the last of the connections made since the last call, once they have
        ended."""
        with self.lock:
            answers, self.answers = self.answers, []
        assert len(answers) == connections, f"{len(answers)} connections"
        for answer, done in answers:
            assert done.wait(30)
        return bytes(answers[-1][0])


def impacket(dialect, user, password, then=None):
    def client():
        from impacket.smbconnection import SMBConnection
        from impacket import smb3structs
        connection = SMBConnection(
            "127.0.0.1", "127.0.0.1", sess_port=RECORDER,
            preferredDialect=dialect and getattr(smb3structs, f"SMB2_DIALECT_{dialect}"))
        try:
            connection.login(user, password)
            if then:
                then(connection)
        except Exception as error:  # Refusals are what some of these record.
            print(f"  impacket: {error}", file=sys.stderr)
        connection.close()
    return client


def smbclient(*options, commands="ls", user=f"dev%{PASSWORD}", target="//127.0.0.1/tavrin-59"):
    def client():
        login = ["-N"] if user is None else ["-U", user]
        done = subprocess.run(["smbclient", target, "-s", "/dev/null", "-p", str(RECORDER), *login,
                               *options, "-c", commands], capture_output=True, text=True)
        print("  smbclient:", (done.stdout + done.stderr).strip().replace("\n", " | ")[:300],
              file=sys.stderr)
    return client


def tree_and_file(connection):
    tree = connection.connectTree("tavrin-59")
    file = connection.createFile(tree, "open.txt")
    connection.writeFile(tree, file, b"data")
    connection.closeFile(tree, file)


def log_off(connection):
    tree_and_file(connection)
    connection.logoff()


def log_off_in_a_compound(connection):
    """An echo and a logoff in one message, unsigned, as a session that need not sign may send;
    the echo before them asks for the credits that two need."""
    smb = connection.getSMBServer()
    session = smb._Session["SessionID"]

    def header(command, next_command=0, credits=1):
        message = smb._Connection["SequenceWindow"]
        smb._Connection["SequenceWindow"] += 1
        return (b"\xfeSMB" + (64).to_bytes(2, "little") + (1).to_bytes(2, "little") + bytes(4)
                + command.to_bytes(2, "little") + credits.to_bytes(2, "little") + bytes(4)
                + next_command.to_bytes(4, "little") + message.to_bytes(8, "little") + bytes(8)
                + session.to_bytes(8, "little") + bytes(16))

    body = (4).to_bytes(2, "little") + bytes(2)
    smb._NetBIOSSession.send_packet(header(13, credits=8) + body)
    smb._NetBIOSSession.recv_packet(10)
    smb._NetBIOSSession.send_packet(header(13, 72) + body + bytes(4) + header(2) + body)
    smb._NetBIOSSession.recv_packet(10)


def reauthenticate(password):
    def then(connection):
        tree_and_file(connection)
        session = connection.getSMBServer()._Session
        kept = session["SessionID"]
        try:
            connection.getSMBServer().login("dev", password)
        finally:
            # Whether smbd still has the session, which the client forgets once it fails.
            session["SessionID"] = kept
            tree_and_file(connection)
    return then


def raw_client(steps):
    """One of our own, which does what well-behaved clients do not."""
    def client():
        steps().close()
    return client


def signed_in_again(dialect, compound=False):
    """Anonymous, then again with its requests signed by the key that NTLM gives every anonymous
    session, to which smbd signs its answer; in a compound, a tree connect goes with it."""
    def steps():
        connection, session = raw.anonymous(RECORDER, dialect)
        then = (lambda again: [again.related_tree_connect()]) if compound else None
        done = session.login(sign_first=True, sign_last=True, then=then)
        assert done.status == 0 and done.signed, hex(done.status)
        assert session.echo().status == 0
        return connection
    return raw_client(steps)


def user(dialect="3.1.1"):
    connection = raw.Connection(RECORDER, dialect)
    session = raw.Session(connection)
    assert session.login("dev", PASSWORD).status == 0
    return connection, session


def wrong_signature():
    """smbd refuses it and keeps the session, as an echo and a tree connect show."""
    connection, session = user()
    refused = session.login("dev", PASSWORD, sign_first=True, sign_last=True, key=bytes(range(16)))
    assert refused.status == 0xC0000022, hex(refused.status)
    assert session.echo().status == 0 and session.tree_connect("tavrin-59").status == 0
    return connection


def again_and_off():
    connection, session = user()
    assert session.login("dev", PASSWORD, sign_first=True, sign_last=True).status == 0
    assert session.logoff().status == 0
    return connection


def sizes_then_signed_in_again():
    """A login again whose sizes smbd refuses, after which the session lives on."""
    connection, session = raw.anonymous(RECORDER, "2.1")
    wrong = struct.pack("<HBBIIHHQ", 24, 0, 1, 0, 0, 88, 4, 0) + b"abcd"
    assert session.request(raw.SESSION_SETUP, wrong, signed=False).status == 0xC000000D
    assert session.login(sign_first=True, sign_last=True).status == 0
    return connection


def again_after_logoff():
    """The id of a session that has logged off is not granted again."""
    connection, session = raw.anonymous(RECORDER, "2.1")
    assert session.logoff(signed=False).status == 0
    assert session.login(sign_first=True, sign_last=True).status == 0xC0000203
    return connection


def bound(login):
    """To a second connection with the client's GUID; only that one is recorded, whose watch has
    not seen the session."""
    def steps():
        first = raw.Connection(RECORDER, "3.1.1")
        session = raw.Session(first)
        assert session.login(*login).status == 0
        second = raw.Connection(RECORDER, "3.1.1", guid=first.guid)
        binding = raw.Session(second, session.id)
        binding.key = session.key
        binding.login(*login, flags=raw.BINDING, sign_first=True, sign_last=True,
                      key=session.signing_key())
        first.close()
        return second
    return raw_client(steps)


def off_and_on_in_a_compound():
    """The user's logoff and an anonymous session's first request in one message."""
    connection, session = user("2.1")
    connection.ask_credits()
    off = raw.header(raw.LOGOFF, connection.message_id(), session.id, next_command=72)
    anonymous = raw.Session(connection)
    init = raw.SPNEGO_NegTokenInit()
    init["MechTypes"] = [raw.TypesMech["NTLMSSP - Microsoft NTLM Security Support Provider"]]
    init["MechToken"] = raw.ntlm.getNTLMSSPType1("", "", signingRequired=True).getData()
    connection.send(session.sign(off + struct.pack("<HH", 4, 0) + bytes(4))
                    + anonymous.setup_request(init.getData()))
    connection.answer()
    return connection


def logged_off_under_another_id(dialect, parts=2):
    return raw_client(lambda: raw.logged_off_under_another_id(RECORDER, dialect, parts)[0])


def on_and_off_in_a_compound():
    """The last round of the user's login, and a related logoff, which ends the new session: smbd
    acts on a related part with the session that the setup before it completed."""
    connection = raw.Connection(RECORDER, "2.1")
    session = raw.Session(connection)
    done = session.login("dev", PASSWORD,
                         then=lambda again: [again.part(raw.LOGOFF, raw.ECHO_BODY, related=True)])
    off = done.parts()[1]
    assert (done.status, off.status, off.session) == (0, 0, raw.EVERY_SESSION), done.parts()
    assert session.tree_connect(signed=False).status == raw.USER_SESSION_DELETED
    return connection


def large_read(connection):
    """More than 64 KiB in one answer."""
    tree = connection.connectTree("tavrin-59")
    file = connection.createFile(tree, "large.txt")
    data = bytes(range(256)) * 300
    connection.writeFile(tree, file, data)
    assert connection.readFile(tree, file, 0, len(data)) == data
    connection.closeFile(tree, file)
    connection.logoff()


SCENARIOS = [
    ("anonymous over 2.1", impacket("21", "", "", lambda c: c.listShares())),
    ("anonymous over 3.1.1", impacket("311", "", "")),
    ("anonymous, smbclient -N", smbclient(user=None, target="//127.0.0.1/IPC$")),
    ("anonymous, asking to sign", smbclient("--client-protection=sign", user=None,
                                            target="//127.0.0.1/IPC$")),
    ("anonymous, signed in again over 2.1", signed_in_again("2.1")),
    ("anonymous, signed in again over 3.0", signed_in_again("3.0")),
    ("anonymous, signed in again over 3.1.1", signed_in_again("3.1.1")),
    ("anonymous, signed in again with a tree connect", signed_in_again("2.1", compound=True)),
    ("anonymous, refused for its sizes and signed in again", raw_client(sizes_then_signed_in_again)),
    ("anonymous, signed in again after its logoff", raw_client(again_after_logoff)),
    ("anonymous, bound to a second connection", bound(()), 2),
    ("the user over 2.1", impacket("21", "dev", PASSWORD, tree_and_file)),
    ("the user over 3.0", impacket("30", "dev", PASSWORD, tree_and_file)),
    # smbd refuses the tree connect and logoff that follow, whose signatures impacket gets wrong
    # on 3.1.1; its answer to the sign-in is what counts.
    ("the user over 3.1.1", impacket("311", "dev", PASSWORD, tree_and_file)),
    ("the user, negotiating from SMB1", impacket(None, "dev", PASSWORD, tree_and_file)),
    ("the user, signing required", smbclient("--client-protection=sign")),
    ("the user, sealed", smbclient("--client-protection=encrypt")),
    ("a wrong password", impacket("311", "dev", "Wrong1Wrong1")),
    ("an unknown user", impacket("311", "nobody", "Nobody1Nobody1")),
    ("the user logs off over 2.1", impacket("21", "dev", PASSWORD, log_off)),
    ("the user logs off in a compound", impacket("21", "dev", PASSWORD, log_off_in_a_compound)),
    ("the user logs off and on again", smbclient(commands=f"ls; logoff; logon dev {PASSWORD}; ls")),
    ("the user signs in twice and logs off once",
     smbclient(commands=f"ls; logon dev {PASSWORD}; ls; logoff")),
    ("the user logs off, sealed", smbclient("--client-protection=encrypt", commands="ls; logoff")),
    ("the user signs in again", impacket("21", "dev", PASSWORD, reauthenticate(PASSWORD))),
    ("the user signs in again and fails", impacket("21", "dev", PASSWORD,
                                                   reauthenticate("Wrong1Wrong1"))),
    ("the user signs in again with a wrong signature", raw_client(wrong_signature)),
    ("the user signs in again and logs off over 3.1.1", raw_client(again_and_off)),
    ("the user, bound to a second connection", bound(("dev", PASSWORD)), 2),
    ("the user logs off and an anonymous session starts in one compound",
     raw_client(off_and_on_in_a_compound)),
    ("anonymous, logged off under another's id, which is signed in again over 2.1",
     logged_off_under_another_id("2.1")),
    ("anonymous, logged off under another's id, which is signed in again over 3.1.1",
     logged_off_under_another_id("3.1.1")),
    ("anonymous, logged off under another's id in a chain of three", logged_off_under_another_id("2.1", 3)),
    ("the user logs off as a related part",
     raw_client(lambda: raw.logged_off_as_a_related_part(RECORDER, "dev", PASSWORD))),
    ("the user signs in and logs off in one compound", raw_client(on_and_off_in_a_compound)),
    ("the user reads more than 64 KiB and logs off", impacket("21", "dev", PASSWORD, large_read)),
]


def messages(answer):
    """Each framed message, with the length that precedes it."""
    at = 0
    while at < len(answer):
        size = int.from_bytes(answer[at + 1:at + 4], "big")
        yield answer[at:at + 4 + size]
        at += 4 + size


def describe(message):
    """Of each header in the message, as a reader would say it."""
    body = message[4:]
    if body[:4] == b"\xfdSMB":
        return f"sealed, session {int.from_bytes(body[44:52], 'little'):#x}"
    if body[:4] != b"\xfeSMB":
        return f"not SMB2: {body[:4].hex()}"
    said = []
    while True:
        status = int.from_bytes(body[8:12], "little")
        command = int.from_bytes(body[12:14], "little")
        flags = int.from_bytes(body[16:20], "little")
        said.append(" ".join([COMMANDS[command] if command < len(COMMANDS) else hex(command),
                              STATUSES.get(status, f"{status:#x}"),
                              *(["signed"] if flags & 8 else []),
                              f"session {int.from_bytes(body[40:48], 'little'):#x}"]))
        following = int.from_bytes(body[20:24], "little")
        if not following:
            return "; ".join(said)
        body = body[following:]


def kept(answer):
    """Whole messages that show what the watch must tell apart: each answer to a negotiation, a
    sign-in or a logoff, each that says a session has gone, the first sealed one, the one after
    each sign-in that succeeds, and each of 64 KiB or more, whose length needs all of its bytes."""
    wanted, sealed, after_sign_in = [], False, False
    for message in messages(answer):
        said = describe(message)
        if (re.search(r"NEGOTIATE|SESSION_SETUP|LOGOFF|USER_SESSION_DELETED", said) or after_sign_in
                or (said.startswith("sealed") and not sealed) or len(message) >= 4 + 65536):
            wanted.append(message)
        sealed = sealed or said.startswith("sealed")
        after_sign_in = "SESSION_SETUP STATUS_SUCCESS" in said
    return wanted


def record(conf):
    """Each scenario's answers, as the lines of the fixture. Says on standard error how it goes."""
    start_smbd(conf)
    recorder = Recorder()
    lines = ["// What smbd sent each client, one message a line, as capture_smbd_answers.py recorded",
             "// it; run that again rather than edit this.", ""]
    for name, client, *connections in SCENARIOS:
        print(name, file=sys.stderr)
        client()
        answer = recorder.take(*connections)
        lines.append(f'{{"{name}",')
        lines.append(" {")
        for message in kept(answer):
            print("   ", describe(message), file=sys.stderr)
            lines.append(f'  "{message.hex()}",  // {describe(message)}')
        lines.append(" }},")
    return "\n".join(lines) + "\n"


def main():
    if sys.argv[1:] == ["--inside"]:
        sys.stdout.write(record(sys.stdin.read()))
        sys.stdout.flush()
        # The first process of its namespace, which takes smbd and the recorder with it.
        os._exit(0)
    inside = subprocess.run(["unshare", "--mount", "--net", "--pid", "--fork", "--kill-child",
                             sys.executable, __file__, "--inside"], input=smb_conf(),
                            stdout=subprocess.PIPE, text=True)
    if inside.returncode != 0:
        sys.exit(f"recording failed ({inside.returncode})")
    (HERE / "smbd_answers.inc").write_text(inside.stdout)


if __name__ == "__main__":
    main()

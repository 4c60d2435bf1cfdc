#!/usr/bin/python3
"""Records what smbd answers to the SMB clients that a share meets, into smbd_answers.inc beside
this file, for the sign-in watch's tests.

Run it as root with Debian's smbd, smbclient and python3-impacket installed. smbd runs in mount,
network and PID namespaces of its own, with the share's own smb.conf (read from the source that
writes it) and a user "dev" that exists only there, and ends with them. Each client connects
through a recorder that keeps what smbd sends; only that side reaches the watch.
"""

import os
import re
import socket
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SCRIPTS = HERE.parents[2] / "src/share/smbd/scripts.cpp"
PASSWORD = "Hunter2Hunter2"
SMBD, RECORDER = 445, 1445

COMMANDS = ["NEGOTIATE", "SESSION_SETUP", "LOGOFF", "TREE_CONNECT", "TREE_DISCONNECT", "CREATE",
            "CLOSE", "FLUSH", "READ", "WRITE", "LOCK", "IOCTL", "CANCEL", "ECHO", "QUERY_DIRECTORY",
            "CHANGE_NOTIFY", "QUERY_INFO", "SET_INFO", "OPLOCK_BREAK"]
STATUSES = {0: "STATUS_SUCCESS", 0xC0000016: "STATUS_MORE_PROCESSING_REQUIRED",
            0xC000006D: "STATUS_LOGON_FAILURE", 0xC0000022: "STATUS_ACCESS_DENIED",
            0xC0000203: "STATUS_USER_SESSION_DELETED", 0xC00000CC: "STATUS_BAD_NETWORK_NAME",
            0x103: "STATUS_PENDING", 0x80000006: "STATUS_NO_MORE_FILES"}


def smb_conf():
    source = SCRIPTS.read_text()
    conf = re.search(r'constexpr auto smb_conf = R"\((.*?)\)";', source, re.S)[1]
    return conf.replace("{home}", "/tmp/home").replace("{user}", "dev")


def run(*argv, **how):
    return subprocess.run(argv, check=True, **how)


def start_smbd():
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
    Path("/tmp/smb.conf").write_text(smb_conf() + "\n")
    run("smbpasswd", "-c", "/tmp/smb.conf", "-s", "-a", "dev", input=f"{PASSWORD}\n{PASSWORD}\n",
        text=True, stdout=subprocess.DEVNULL)
    log = open("/tmp/smbd.log", "wb")
    subprocess.Popen(["smbd", "--foreground", "--no-process-group", "--debug-stdout", "-s",
                      "/tmp/smb.conf"], stdout=log, stderr=log)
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

    def take(self):
        """What smbd sent on the one connection made since the last call, once it has ended."""
        with self.lock:
            answers, self.answers = self.answers, []
        assert len(answers) == 1, f"{len(answers)} connections"
        answer, done = answers[0]
        assert done.wait(30)
        return bytes(answer)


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
            print(f"  impacket: {error}")
        connection.close()
    return client


def smbclient(*options, commands="ls", user=f"dev%{PASSWORD}", target="//127.0.0.1/tavrin-59"):
    def client():
        login = ["-N"] if user is None else ["-U", user]
        done = subprocess.run(["smbclient", target, "-s", "/dev/null", "-p", str(RECORDER), *login,
                               *options, "-c", commands], capture_output=True, text=True)
        print("  smbclient:", (done.stdout + done.stderr).strip().replace("\n", " | ")[:300])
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


SCENARIOS = [
    ("anonymous over 2.1", impacket("21", "", "", lambda c: c.listShares())),
    ("anonymous over 3.1.1", impacket("311", "", "")),
    ("anonymous, smbclient -N", smbclient(user=None, target="//127.0.0.1/IPC$")),
    ("anonymous, asking to sign", smbclient("--client-protection=sign", user=None,
                                            target="//127.0.0.1/IPC$")),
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
    sign-in or a logoff, the first sealed one, and the one after each sign-in that succeeds."""
    wanted, sealed, after_sign_in = [], False, False
    for message in messages(answer):
        said = describe(message)
        if (re.search(r"NEGOTIATE|SESSION_SETUP|LOGOFF", said) or after_sign_in
                or (said.startswith("sealed") and not sealed)):
            wanted.append(message)
        sealed = sealed or said.startswith("sealed")
        after_sign_in = "SESSION_SETUP STATUS_SUCCESS" in said
    return wanted


def main():
    if sys.argv[1:] != ["--inside"]:
        os.execvp("unshare", ["unshare", "--mount", "--net", "--pid", "--fork", "--kill-child",
                              sys.executable, __file__, "--inside"])
    start_smbd()
    recorder = Recorder()
    lines = ["// What smbd sent each client, one message a line, as capture_smbd_answers.py recorded",
             "// it; run that again rather than edit this.", ""]
    for name, client in SCENARIOS:
        print(name)
        client()
        answer = recorder.take()
        lines.append(f'{{"{name}",')
        lines.append(" {")
        for message in kept(answer):
            print("   ", describe(message))
            lines.append(f'  "{message.hex()}",  // {describe(message)}')
        lines.append(" }},")
    (HERE / "smbd_answers.inc").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

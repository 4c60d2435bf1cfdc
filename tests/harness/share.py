"""Samba's client, as the user of the share."""

from harness import processes

PORT = 1445
PASSWORD = "Hunter2Hunter2"
READY = f"[share] ready user=dev port={PORT}"


def start_smbclient(*options, password=PASSWORD, port=PORT, input=None):
    return processes.Process(["smbclient", "//127.0.0.1/tavrin-59", "-s", "/dev/null", "-p", port,
                              "-U", "dev", *options], env={"PASSWD": password}, input=input)


def smbclient(commands, status=0, **options):
    return start_smbclient("-c", commands, **options).wait(status)

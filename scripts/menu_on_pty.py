#!/usr/bin/env python3
"""Runs a command on an 80x25 pseudo-terminal until the program's main menu
shows, and ends the program with Esc from there.

  menu_on_pty.py [--print-to FILE.pdf] [--timeout S] -- COMMAND...

The cursor position query the program sends at start is answered as a
terminal would. With --print-to, the menu's second item (the listing) is
chosen first and Esc waits until FILE.pdf holds a whole PDF document.
Prints one line: "menu" or "no-menu", the exit status, the last output.
Exits 0 when the menu showed and the program ended with status 0.
"""
import argparse
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

MENU_TEXT = b"Myths about the Bible"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--print-to")
    parser.add_argument("--timeout", type=float, default=1800)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(args.command[0], args.command)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    out = b""
    menu = False
    printing = False
    quit_sent = False
    end = time.time() + args.timeout
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:  # the program has ended and closed the terminal
                break
            if not data:
                break
            out += data
            if b"\x1b[6n" in data:
                os.write(fd, b"\x1b[25;80R")
        if not menu and MENU_TEXT in out:
            menu = True
            time.sleep(0.5)
            if args.print_to:
                os.write(fd, b"\x1b[B")  # Down to the listing
                time.sleep(0.3)
                os.write(fd, b"\r")
                printing = True
        if menu and not quit_sent:
            if printing and not pdf_whole(args.print_to):
                continue
            time.sleep(0.5)
            os.write(fd, b"\x1b")
            quit_sent = True
    else:
        os.kill(pid, 9)
    _, status = os.waitpid(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    tail = out[-300:].decode("utf-8", "replace").replace("\n", " ")[-200:]
    print("menu" if menu else "no-menu", code, tail)
    return 0 if menu and quit_sent and code == 0 else 1


def pdf_whole(path):
    try:
        with open(path, "rb") as f:
            return f.read().endswith(b"%%EOF\n")
    except OSError:
        return False


if __name__ == "__main__":
    sys.exit(main())

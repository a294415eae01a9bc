#!/usr/bin/env python3
"""What mutt makes of a MIME message: the attachment lines its pager shows and the name it
saves each attachment under, read by driving mutt on a pseudo-terminal (mutt reads mail only
through its screen).

usage: mutt_reader.py [--pager] MESSAGE.eml
Prints one line per attachment line of mutt's pager, "shown<TAB>N<TAB>NAME" for its
"[-- Attachment #N: NAME --]" (NAME empty when mutt names none), then one line per file mutt
saved under the name it suggests, "saved<TAB>N<TAB>NAME", for entry N of its attachment menu
(1 is the body); with --pager, then "pager<TAB>LINE" for every line of the pager (the texts
mutt shows of the parts it can show). Exits 77 when mutt is not installed.
"""
import fcntl
import os
import pathlib
import pty
import re
import select
import shutil
import struct
import sys
import tempfile
import termios
import time

MUTT = shutil.which("mutt", path="/usr/bin") or shutil.which("mutt")
ATTACHMENT_LINE = re.compile(r"^\[-- Attachment #(\d+)(?:: (.*))? --\]$")


def run_mutt(home, muttrc, folder, keys, timeout=60):
    """mutt on a pseudo-terminal with keys pushed; returns when it has quit."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update(HOME=str(home), TERM="vt100", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        os.execv(MUTT, [MUTT, "-n", "-F", str(muttrc), "-R", "-f", str(folder), "-e", f'push "{keys}"'])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 60, 250, 0, 0))
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if ready:
                try:
                    if not os.read(fd, 65536):
                        break
                except OSError:
                    break
            elif os.waitpid(pid, os.WNOHANG)[0]:
                return
        else:
            os.kill(pid, 9)
            raise SystemExit("mutt did not quit in time")
    finally:
        os.close(fd)
    os.waitpid(pid, 0)


def read(message):
    work = pathlib.Path(tempfile.mkdtemp(prefix="mutt-reader-"))
    try:
        mailbox = work / "mail"
        for sub in ("cur", "new", "tmp"):
            (mailbox / sub).mkdir(parents=True)
        shutil.copy(message, mailbox / "cur" / "1.eml:2,S")
        shown = work / "shown.txt"
        muttrc = work / "muttrc"
        # The pager is a copy of what mutt would show: the message as mutt decodes it.
        muttrc.write_text(f'set folder="{work}"\nset pager="cp %s {shown}"\nset prompt_after=no\nset wait_key=no\n'
                          'set charset="utf-8"\nset attach_save_charset_convert=no\n'
                          'set confirmcreate=no\nset read_only=yes\n', encoding="utf-8")
        run_mutt(work, muttrc, mailbox, "<display-message><exit><quit>")
        lines = shown.read_text(encoding="utf-8", errors="replace").splitlines()
        matches = [match for match in map(ATTACHMENT_LINE.match, lines) if match]
        shown_names = [(int(match.group(1)), match.group(2) or "") for match in matches]
        entries = max([entry for entry, _ in shown_names] + [1])

        # Each entry saved under the name mutt suggests, into a folder of its own.
        keys = "<view-attachments>"
        for entry in range(1, entries + 1):
            folder = work / "saved" / str(entry)
            folder.mkdir(parents=True)
            keys += (f"<enter-command>set attach_save_dir={folder}<enter><first-entry>" +
                     "<next-entry>" * (entry - 1) + "<save-entry><enter>")
        run_mutt(work, muttrc, mailbox, keys + "<exit><quit>")
        saved = [(entry, path.name) for entry in range(1, entries + 1)
                 for path in sorted((work / "saved" / str(entry)).iterdir())]
        return shown_names, saved, lines
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    arguments = sys.argv[1:]
    pager = arguments[:1] == ["--pager"]
    if pager:
        arguments = arguments[1:]
    if len(arguments) != 1:
        raise SystemExit(__doc__)
    if not MUTT:
        sys.exit(77)
    shown, saved, lines = read(arguments[0])
    for entry, name in shown:
        print(f"shown\t{entry}\t{name}")
    for entry, name in saved:
        print(f"saved\t{entry}\t{name}")
    for line in lines if pager else []:
        print(f"pager\t{line}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The desktop program started as the documentation shows: scripts/run-desktop.sh FILE.

Run on a private display (tests/gui/run_under_xvfb.sh): the script starts the built program with a
photo on its command line; the window appears with the photo listed, is closed as a window manager
closes it, and the program exits 0 having kept the photo in its settings file.
"""
import argparse
import os
import re
import subprocess
import sys
import time
from pathlib import Path

from Xlib import X, display
from Xlib.protocol import event

TITLE = "PDFトリモラ"


def frame_window():
    """The id of the program's top-level frame, or None while it is not mapped."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    for window, name in re.findall(r"^\s+(0x[0-9a-f]+) \"([^\"]*)\"", tree, re.M):
        if name == TITLE:
            return window
    return None


def close_as_a_window_manager_does(window):
    """WM_DELETE_WINDOW, and no other input."""
    screen = display.Display()
    target = screen.create_resource_object("window", int(window, 16))
    protocols = screen.intern_atom("WM_PROTOCOLS")
    delete = screen.intern_atom("WM_DELETE_WINDOW")
    target.send_event(event.ClientMessage(window=target, client_type=protocols,
                                          data=(32, [delete, X.CurrentTime, 0, 0, 0])), event_mask=0)
    screen.flush()


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--screenshot", required=True)
    args = parser.parse_args()

    photo = Path(os.environ["HOME"]) / "写真.jpg"
    subprocess.run(["convert", "-size", "640x480", "plasma:fractal", "-quality", "95", str(photo)], check=True)
    program = subprocess.Popen([str(Path(args.source).resolve() / "scripts/run-desktop.sh"), str(photo)], cwd=os.environ["HOME"])
    window = wait_for(frame_window, 120)
    if window is None:
        program.kill()
        print("the window did not appear", file=sys.stderr)
        return 1
    time.sleep(2)  # the first paint
    subprocess.run(["import", "-window", "root", args.screenshot], check=False)
    close_as_a_window_manager_does(window)
    try:
        status = program.wait(timeout=30)
    except subprocess.TimeoutExpired:
        program.kill()
        print("the program did not exit after the window manager closed its window", file=sys.stderr)
        return 1
    if status != 0:
        print(f"the program exited {status}", file=sys.stderr)
        return 1
    settings = Path(os.environ["XDG_CONFIG_HOME"]) / "PdfTrimora" / "TrimoraSettings.xml"
    if photo.name not in settings.read_text(encoding="utf-8"):
        print(f"the photo is not kept in {settings}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

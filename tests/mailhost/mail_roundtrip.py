#!/usr/bin/env python3
"""One mail through the add-in, end to end: mailhost registers the add-in and switches it on,
loads it through the registry, sends a mail of real attachments and writes what is sent as a
MIME message, which is parsed here with Python's email package (and mutt, through
tests/support/mutt_reader.py) and compared with the files that went in.

usage: mail_roundtrip.py --mailhost PATH --module PATH --make-examples PATH
"""
import argparse
import email
import email.policy
import os
import pathlib
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))
import mutt_reader  # noqa: E402

ARGS = None
MAIL_FOLDER = re.compile(r"^[0-9a-f]{32}$")
PARTIAL = re.compile(r"^\.trimora-\d+-[0-9a-f]{16}$")
# Long enough for anything but a hang.
DEADLINE = 120


def entries(folder):
    """The names in folder; none when it is gone (a send may remove it meanwhile)."""
    try:
        return os.listdir(folder)
    except FileNotFoundError:
        return []


def tree_figures(folder):
    """(files, bytes) of everything below folder."""
    files = size = 0
    for path in pathlib.Path(folder).rglob("*"):
        try:
            if path.is_file() and not path.is_symlink():
                files += 1
                size += path.stat().st_size
        except FileNotFoundError:
            pass
    return files, size


def age(folder, seconds):
    """Everything below folder (links themselves, not what they name) made seconds older."""
    when = time.time() - seconds
    for path in pathlib.Path(folder).rglob("*"):
        os.utime(path, (when, when), follow_symlinks=False)


def write_bmp(path, width, height):
    """A 24-bit bottom-up BMP of a smooth gradient (it compresses well as PNG)."""
    row = bytearray()
    for x in range(width):
        row += bytes(((x * 255) // width, 128, 255 - (x * 255) // width))
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = bytearray()
    for y in range(height):
        pixels += bytes((b + y) & 0xFF for b in row)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    path.write_bytes(header + info + pixels)


class MailRoundTrip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = pathlib.Path(tempfile.mkdtemp(prefix="trimora-mail-"))
        home = cls.work / "home"
        cls.tmp = cls.work / "tmp"
        for folder in (home, cls.work / "data", cls.work / "cache", cls.tmp):
            folder.mkdir()
        cls.env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                       XDG_DATA_HOME=str(cls.work / "data"), XDG_CACHE_HOME=str(cls.work / "cache"),
                       TMPDIR=str(cls.tmp), TRIMORA_DEBUG="1", LC_ALL="C.UTF-8")
        cls.env.pop("DISPLAY", None)
        cls.env.pop("WAYLAND_DISPLAY", None)

        examples = cls.work / "examples"
        subprocess.run([ARGS.make_examples, str(examples)], check=True, env=cls.env,
                       stdout=subprocess.DEVNULL)
        cls.files = cls.work / "files"
        cls.files.mkdir()
        for name in ("report.pdf", "photo.jpg", "screenshot.png"):
            shutil.copy(examples / name, cls.files / name)
        write_bmp(cls.files / "drawing.bmp", 640, 480)
        (cls.files / "notes.txt").write_text("Meeting notes\n")
        with zipfile.ZipFile(cls.files / "photos.zip", "w", zipfile.ZIP_DEFLATED) as archive:
            archive.write(examples / "photo.jpg", "photo.jpg")
        (cls.files / "..\\..\\escape.jpg").write_bytes((examples / "photo.jpg").read_bytes())

        cls.run_tool([ARGS.mailhost, "register", ARGS.module])
        cls.run_tool([ARGS.mailhost, "enable"])
        cls.registry = home / ".config" / "PdfTrimora" / "registry" / "HKCU.reg"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def run_tool(cls, command, expect=0, env=None):
        done = subprocess.run(command, env=env or cls.env, capture_output=True, text=True, timeout=600)
        if done.returncode != expect:
            raise AssertionError(f"{command} exited {done.returncode}:\n{done.stdout}\n{done.stderr}")
        return done

    def send(self, answer, names, expect=0):
        outbox = self.work / f"outbox-{self.id().rsplit('.', 1)[-1]}"
        command = [ARGS.mailhost, "send", "--outbox", str(outbox), "--to", "someone@example.com",
                   "--subject", "資料の送付"]
        if answer:
            command += ["--answer", answer]
        done = self.run_tool(command + [str(self.files / name) for name in names], expect)
        messages = sorted(outbox.glob("*.eml")) if outbox.exists() else []
        return done, messages

    def attachments(self, message_path):
        return self.attachments_to(message_path, "someone@example.com")

    def attachments_to(self, message_path, recipient):
        with open(message_path, "rb") as stream:
            message = email.message_from_binary_file(stream, policy=email.policy.default)
        self.assertEqual(message["Subject"], "資料の送付")
        self.assertEqual(message["To"], recipient)
        return [(part.get_param("name", header="content-type"), part.get_filename(),
                 part.get_payload(decode=True)) for part in message.iter_attachments()]

    def assert_no_mail_folders(self):
        leftovers = [entry.name for entry in self.tmp.iterdir() if MAIL_FOLDER.match(entry.name)]
        self.assertEqual(leftovers, [], "the mail's temporary folders are removed")

    def original(self, name):
        return (self.files / name).read_bytes()

    def test_send_replaces_the_slimmed_attachments_in_place(self):
        names = ["report.pdf", "photo.jpg", "screenshot.png", "drawing.bmp", "notes.txt"]
        done, messages = self.send("send", names)
        self.assertEqual(len(messages), 1, done.stdout + done.stderr)
        sent = self.attachments(messages[0])
        # The defaults of a mail turn PNG into JPEG and BMP into PNG: the shown name follows.
        self.assertEqual([display for display, _, _ in sent],
                         ["report.pdf", "photo.jpg", "screenshot.jpg", "drawing.png", "notes.txt"])
        for (display, _, data), name in zip(sent, names):
            if name == "notes.txt":
                self.assertEqual(data, self.original(name))
            else:
                self.assertLess(len(data), len(self.original(name)), display)
        self.assertTrue(sent[0][2].startswith(b"%PDF-"))
        self.assertTrue(sent[1][2].startswith(b"\xff\xd8"))
        self.assertTrue(sent[2][2].startswith(b"\xff\xd8"))
        self.assertTrue(sent[3][2].startswith(b"\x89PNG"))
        self.assertIn("[TEST] OutlookAddin OnConnection.\n" * 2, done.stderr)
        self.assert_no_mail_folders()

    def test_a_zip_attachment_is_replaced_by_its_repacked_archive(self):
        done, messages = self.send("send", ["photos.zip"])
        self.assertEqual(len(messages), 1, done.stdout + done.stderr)
        [(display, _, data)] = self.attachments(messages[0])
        self.assertEqual(display, "photos.zip")
        self.assertLess(len(data), len(self.original("photos.zip")))
        repacked = self.work / "repacked.zip"
        repacked.write_bytes(data)
        with zipfile.ZipFile(repacked) as archive:
            self.assertIsNone(archive.testzip())
            self.assertEqual(archive.namelist(), ["photo.jpg"])
        self.assert_no_mail_folders()

    def test_answers_other_than_send(self):
        names = ["photo.jpg", "notes.txt", "photo.jpg"]
        cases = [
            {"answer": "cancel", "exit": 3, "sent": False},
            {"answer": "unchanged", "exit": 0, "sent": True},
        ]
        for case in cases:
            with self.subTest(answer=case["answer"]):
                done, messages = self.send(case["answer"], names, case["exit"])
                if not case["sent"]:
                    self.assertEqual(messages, [], "nothing is written when the send is cancelled")
                else:
                    self.assertEqual(len(messages), 1)
                    sent = self.attachments(messages[0])
                    self.assertEqual([(display, data) for display, _, data in sent],
                                     [(name, self.original(name)) for name in names])
                self.assert_no_mail_folders()
                shutil.rmtree(self.work / f"outbox-{self.id().rsplit('.', 1)[-1]}", ignore_errors=True)

    def test_a_hostile_attachment_name_stays_inside_the_mail_folder(self):
        done, messages = self.send("send", ["..\\..\\escape.jpg"])
        self.assertEqual(len(messages), 1, done.stdout + done.stderr)
        [(display, file_name, data)] = self.attachments(messages[0])
        self.assertEqual((display, file_name), ("..\\..\\escape.jpg", "escape.jpg"))
        self.assertLess(len(data), len(self.original("..\\..\\escape.jpg")))
        self.assertEqual(sorted(entry.name for entry in self.work.iterdir()),
                         ["cache", "data", "examples", "files", "home",
                          "outbox-test_a_hostile_attachment_name_stays_inside_the_mail_folder", "tmp"])
        self.assertEqual(list(self.tmp.glob("**/escape*")), [])
        self.assert_no_mail_folders()

    def test_disabled_the_mail_goes_unchanged_with_one_line_why(self):
        self.assertEqual(self.run_tool([ARGS.mailhost, "disable"]).stdout,
                         "disabled: the mail client no longer loads the add-in\n")
        try:
            self.assertEqual(self.run_tool([ARGS.mailhost, "disable"]).stdout, "disabled: it was not enabled\n")
            done, messages = self.send("send", ["photo.jpg"])
        finally:
            enabled = self.run_tool([ARGS.mailhost, "enable"])
        self.assertEqual(enabled.stdout, "enabled: the mail client loads the add-in (LoadBehavior 3)\n")
        self.assertEqual(len(messages), 1)
        [(display, _, data)] = self.attachments(messages[0])
        self.assertEqual((display, data), ("photo.jpg", self.original("photo.jpg")))
        self.assertNotIn("OnConnection", done.stderr)
        self.assertEqual(len([line for line in (done.stdout + done.stderr).splitlines()
                              if "not loaded" in line]), 1, done.stdout + done.stderr)

    def test_a_module_moved_away_is_named_with_how_to_register_it_again(self):
        home = self.work / "home-moved"
        env = dict(self.env, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"))
        module = self.work / "moved" / "libPdfTrimoraOutlookAddin.so"
        for folder in (home, module.parent, self.work / "outbox-moved"):
            self.addCleanup(shutil.rmtree, folder, True)
        module.parent.mkdir()
        shutil.copy(ARGS.module, module)
        self.run_tool([ARGS.mailhost, "register", str(module)], env=env)
        self.run_tool([ARGS.mailhost, "enable"], env=env)
        module.rename(module.with_name("elsewhere.so"))
        done = self.run_tool([ARGS.mailhost, "send", "--answer", "send", "--outbox", str(self.work / "outbox-moved"),
                              "--to", "someone@example.com", "--subject", "s", str(self.files / "notes.txt")], env=env)
        self.assertIn(f"mailhost: add-in not loaded: module {module} cannot be loaded: ", done.stderr)
        self.assertIn('; the mail is sent unchanged; "mailhost register [MODULE]" registers the add-in where it lies '
                      'now\n', done.stderr)

    def test_a_registry_file_that_cannot_be_read_is_named(self):
        saved = self.registry.read_bytes()
        self.registry.write_bytes(b"\x00\x01 not a registry file")
        try:
            for command in (["enable"], ["disable"], ["register", ARGS.module]):
                with self.subTest(command=command[0]):
                    done = self.run_tool([ARGS.mailhost] + command, expect=1)
                    self.assertIn(f"the registry file {self.registry} cannot be read", done.stderr)
                    self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
        finally:
            self.registry.write_bytes(saved)

    def test_a_line_break_in_the_headers_is_refused_before_anything_runs(self):
        for option, value in (("--to", "someone@example.com\nBcc: other@example.com"), ("--subject", "a\rb")):
            with self.subTest(option=option):
                outbox = self.work / "outbox-line-break"
                command = [ARGS.mailhost, "send", "--answer", "send", "--outbox", str(outbox),
                           "--to", "someone@example.com", "--subject", "s", option, value,
                           str(self.files / "photo.jpg")]
                done = self.run_tool(command, expect=2)
                self.assertIn(f"{option} must be one line", done.stderr)
                self.assertNotIn("ItemSend", done.stderr)
                self.assertFalse(outbox.exists())
                self.assert_no_mail_folders()

    def test_a_recipient_that_is_not_a_mail_address_is_a_usage_error(self):
        # A Japanese name without angle brackets, a domain that is not ASCII, a bare name: each
        # would go as raw 8-bit or be misread; a name in angle brackets is fine.
        for value in ("山田 太郎 taro@example.com", "taro@例え.jp", "山田 太郎", "ok@example.com, 花子@example.com"):
            with self.subTest(value=value):
                outbox = self.work / "outbox-bad-address"
                done = self.run_tool([ARGS.mailhost, "send", "--answer", "send", "--outbox", str(outbox),
                                      "--to", value, "--subject", "s", str(self.files / "photo.jpg")], expect=2)
                self.assertIn(f'--to: "{value.split(", ")[-1]}" is not a mail address', done.stderr)
                self.assertNotIn("ItemSend", done.stderr)
                self.assertFalse(outbox.exists())
        done, [message] = self.send("unchanged", ["notes.txt"])
        with open(message, "rb") as stream:
            self.assertTrue(all(byte < 0x80 for byte in stream.read().split(b"\r\n\r\n", 1)[0]))

    def wait_until(self, condition, sends, what):
        deadline = time.monotonic() + DEADLINE
        while not condition():
            self.assertTrue(all(send.poll() is None for send in sends), f"a send ended before {what}")
            self.assertLess(time.monotonic(), deadline, f"never {what}")
            time.sleep(0.005)

    def test_eight_sends_killed_mid_work_leave_no_copy_once_one_more_send_swept(self):
        tmp = self.work / "tmp-killed"
        tmp.mkdir()
        env = dict(self.env, TMPDIR=str(tmp))
        env.pop("TRIMORA_DEBUG")
        outbox = self.work / "outbox-killed"
        command = [ARGS.mailhost, "send", "--answer", "send", "--outbox", str(outbox), "--to", "someone@example.com",
                   "--subject", "s"]
        photos = [str(self.files / "photo.jpg")] * 6
        sends = [subprocess.Popen(command + photos, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                 for _ in range(8)]
        try:
            # Mid-work: each send's mail folder holds its six saved copies and a result.
            def working():
                folders = [name for name in entries(tmp) if MAIL_FOLDER.match(name)]
                return len(folders) == 8 and all(len(entries(tmp / name)) > 6 for name in folders)
            self.wait_until(working, sends, "all eight sends were at work")
        finally:
            for send in sends:
                send.kill()
            for send in sends:
                send.wait()
        self.assertEqual([send.returncode for send in sends], [-signal.SIGKILL] * 8)
        killed = tree_figures(tmp)
        print(f"\neight sends killed: {killed[0]} files, {killed[1]} bytes left in TMPDIR", file=sys.stderr)
        self.assertGreater(killed[0], 8 * 6 * 2, "the copies of both the client and the add-in were left")

        # Older than the sweep's age: then the next send's sweeps take everything a dead send left.
        age(tmp, 2 * 60 * 60)
        self.run_tool(command + [str(self.files / "notes.txt"), str(self.files / "photo.jpg")], env=env)
        swept = tree_figures(tmp)
        print(f"after one more send: {swept[0]} files, {swept[1]} bytes, entries {entries(tmp)}", file=sys.stderr)
        self.assertEqual(entries(tmp), [])
        pending = (self.work / "home" / ".config" / "PdfTrimora" / "PendingMailFolders.txt").read_text()
        self.assertNotIn(str(tmp), pending)
        shutil.rmtree(tmp)

    def test_a_send_killed_while_it_writes_its_message_leaves_no_partial_one_after_the_next(self):
        tmp = self.work / "tmp-killed-writing"
        tmp.mkdir()
        env = dict(self.env, TMPDIR=str(tmp))
        big = self.work / "big.bin"
        big.write_bytes(os.urandom(48 << 20))
        outbox = self.work / "outbox-killed-writing"
        command = [ARGS.mailhost, "send", "--answer", "send", "--outbox", str(outbox), "--to", "someone@example.com",
                   "--subject", "s"]
        send = subprocess.Popen(command + [str(big)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.wait_until(lambda: any(PARTIAL.match(name) for name in entries(outbox)), [send],
                            "the message was begun")
            send.send_signal(signal.SIGSTOP)
        finally:
            send.kill()
            send.wait()
        big.unlink()
        partial = [name for name in entries(outbox) if PARTIAL.match(name)]
        self.assertEqual(len(partial), 1, "killed before its message was complete")
        self.assertEqual([name for name in entries(outbox) if name.endswith(".eml")], [])

        # However new it is, the next send's write takes it: its writer is gone.
        self.run_tool(command + [str(self.files / "notes.txt")], env=env)
        self.assertEqual([name for name in entries(outbox) if PARTIAL.match(name)], [])
        self.assertEqual(len([name for name in entries(outbox) if name.endswith(".eml")]), 1)
        shutil.rmtree(tmp)

    def send_with_a_small_tmpdir(self, kib, names, expect):
        """A send whose TMPDIR is a tmpfs of kib KiB of its own (mounted in a namespace of its own)."""
        if subprocess.run(["unshare", "-rm", "true"], capture_output=True).returncode != 0:
            self.skipTest("no private mount namespace for a small TMPDIR (unshare -rm)")
        tmp = self.work / "tmp-small"
        tmp.mkdir(exist_ok=True)
        outbox = self.work / "outbox-small"
        for folder in (tmp, outbox):
            self.addCleanup(shutil.rmtree, folder, True)
        mount = 'mount -t tmpfs -o size="$1"k tmpfs "$2" && shift 2 && exec "$@"'
        command = ["unshare", "-rm", "sh", "-c", mount, "sh", str(kib), str(tmp), ARGS.mailhost, "send", "--answer",
                   "send", "--outbox", str(outbox), "--to", "someone@example.com", "--subject", "資料の送付"]
        done = self.run_tool(command + [str(name) for name in names], expect, env=dict(self.env, TMPDIR=str(tmp)))
        return done, tmp, sorted(outbox.glob("*.eml")) if outbox.exists() else []

    def test_a_full_temporary_folder_is_said_and_the_photo_goes_as_it_is(self):
        # The client's own copy of the 4.6 MB photograph fits 8 MB; the add-in's copy does not.
        photo = self.work / "examples" / "photo.jpg"
        done, tmp, messages = self.send_with_a_small_tmpdir(8 << 10, [photo], 0)
        self.assertIn("添付ファイル「photo.jpg」は一時フォルダーがいっぱいのため、そのまま送信します", done.stderr)
        self.assertEqual(len(messages), 1)
        self.assertEqual([(name, payload) for name, _, payload in self.attachments(messages[-1])],
                         [("photo.jpg", photo.read_bytes())])

        # The client's own copy of the slides does not fit beside the photograph's.
        slides = self.work / "examples" / "slides.pptx"
        done, _, _ = self.send_with_a_small_tmpdir(8 << 10, [photo, slides], 1)
        self.assertIn(f"mailhost: {slides} cannot be attached: the temporary folder {tmp} is full (0x80030070)",
                      done.stderr)

    def test_japanese_names_reach_mutt_whole_and_as_the_sender_saw_them(self):
        # (attached as, made from): two files of one name, and two of one stem.
        files = [("写真.jpg", self.files / "photo.jpg"), ("報告書.pdf", self.files / "report.pdf"),
                 ("報告書.docx", self.work / "examples" / "proposal.docx"),
                 ("図面.bmp", self.files / "drawing.bmp"), ("メモ.txt", self.files / "notes.txt"),
                 ("報告書.pdf", self.files / "report.pdf")]
        paths = []
        for index, (name, source) in enumerate(files):
            folder = self.work / "japanese" / str(index)
            folder.mkdir(parents=True)
            shutil.copy(source, folder / name)
            paths.append(str(folder / name))
        outbox = self.work / "outbox-japanese"
        done = self.run_tool([ARGS.mailhost, "send", "--answer", "send", "--outbox", str(outbox),
                              "--to", "山田 太郎 <taro@example.com>", "--subject", "資料の送付"] + paths)
        [message] = sorted(outbox.glob("*.eml"))
        sent = ["写真.jpg", "報告書.pdf", "報告書.docx", "図面.png", "メモ.txt", "報告書.pdf"]
        received = self.attachments_to(message, "山田 太郎 <taro@example.com>")
        self.assertEqual([(name, file) for name, file, _ in received], [(name, name) for name in sent], done.stdout)
        self.assert_no_mail_folders()
        if not mutt_reader.MUTT:
            self.skipTest("mutt is not installed")
        shown, saved, _ = mutt_reader.read(message)
        self.assertEqual(shown, [(1, "")] + [(index + 2, name) for index, name in enumerate(sent)])
        self.assertEqual(saved, [(index + 2, name) for index, name in enumerate(sent)])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--mailhost", "--module", "--make-examples"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

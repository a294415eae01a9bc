#!/usr/bin/env python3
"""Fault-injection campaign for trimora: kills, signals, full disks, concurrent and stale-sweep
runs, files saved while slimmed (also at their size with their date put back, and during the
final rename, bench/rename_hold.c). Every run works on a fresh copy of one generated tree in one
of the three naming modes and is then checked: each original byte-identical to its saved copy or
(--in-place only) replaced by a complete result that keeps its entries or pages; no incomplete
file under a final name; every leftover a dead run's temporary whose lock is free, removed by a
later run's sweep whose clock runs past the sweep's age bound (bench/clock_ahead.c); the exit
status and the report consistent; every signal scenario has a run the signal ended. Prints one
line per fault and the figures per scenario. Called by bench/fault-injection.sh."""

import argparse
import collections
import fcntl
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time
import zipfile

MODES = ("beside", "output-dir", "in-place")
IMAGE_EXTS = (".jpg", ".jpeg", ".png", ".bmp", ".gif")
PACKAGES = (".docx", ".pptx", ".xlsx", ".docm", ".pptm", ".xlsm")
PICTURE_NAME = re.compile(r"\.(jpe?g|png|bmp|gif)$", re.IGNORECASE)
# The signals a scenario sends, and SIGQUIT, which a shell that is not interactive ignores too.
SENT_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT)
TEMP_NAME = re.compile(r"^\.trimora-([1-9][0-9]{0,9})-[0-9a-f]{16}(\.lock)?$")
SUCCESS = "0x00000000"
INTERRUPTED = "0x8000000a"  # queued items a stopped run never reached


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def quiet(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw).returncode == 0


def default_signals():
    """In a run's child before exec: a shell that is not interactive (SIGINT, SIGQUIT) or nohup
    (SIGHUP) hands its children these signals ignored, and a run that inherits that is never
    stopped by them: each is set to its default and unblocked."""
    for signum in SENT_SIGNALS:
        signal.signal(signum, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, SENT_SIGNALS)


def complete(path):
    """True when the file's own reader opens it whole."""
    lower = path.lower()
    if lower.endswith(".zip"):
        return quiet(["unzip", "-tqq", path])
    if lower.endswith(PACKAGES):
        try:
            with zipfile.ZipFile(path) as z:
                return z.testzip() is None and "[Content_Types].xml" in z.namelist()
        except Exception:
            return False
    if lower.endswith(".pdf"):
        return quiet(["qpdf", "--check", path])
    if lower.endswith(IMAGE_EXTS):
        return quiet(["identify", "-regard-warnings", path])
    if lower.endswith(".txt"):
        return True
    return False


def shape(path):
    """What a result keeps of its original: a zip's or a package's entry names (a picture's under
    any picture type, which it may take), a PDF's page count; None for other files and for ones
    their reader cannot open."""
    lower = path.lower()
    if lower.endswith((".zip",) + PACKAGES):
        try:
            with zipfile.ZipFile(path) as z:
                return sorted(PICTURE_NAME.sub(".<picture>", name) for name in z.namelist())
        except Exception:
            return None
    if lower.endswith(".pdf"):
        pages = subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True)
        return int(pages.stdout) if pages.returncode in (0, 3) and pages.stdout.strip().isdigit() else None
    return None


def shape_of_bytes(data, name, folder):
    """shape() of a version that exists only as bytes."""
    path = os.path.join(folder, "shape-" + os.path.basename(name))
    with open(path, "wb") as f:
        f.write(data)
    try:
        return shape(path)
    finally:
        os.unlink(path)


def holds_open(pid, path):
    """The process has path open (also once another file took its name)."""
    try:
        descriptors = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return False
    for fd in descriptors:
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target in (path, path + " (deleted)"):
            return True
    return False


def fingerprint(path):
    """The bytes of a file; for a zip or a package its entries' names, sizes and CRCs (a
    repacked entry takes the run's time)."""
    if path.lower().endswith((".zip", ".docx", ".pptx", ".xlsx")):
        try:
            with zipfile.ZipFile(path) as z:
                return sorted((i.filename, i.CRC, i.file_size) for i in z.infolist())
        except Exception:
            return None
    return sha(path)


def make_seed(examples, seed):
    os.makedirs(seed)
    subprocess.run([examples, seed], check=True, stdout=subprocess.DEVNULL)
    os.makedirs(os.path.join(seed, "sub"))
    shutil.copy(os.path.join(seed, "photo.jpg"), os.path.join(seed, "sub", "photo.jpg"))
    with zipfile.ZipFile(os.path.join(seed, "bundle.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for name in ("photo.jpg", "report.pdf", "proposal.docx", "slides.pptx"):
            z.write(os.path.join(seed, name), "docs/" + name)
        z.writestr("notes.txt", "hello\n" * 100)
    shutil.move(os.path.join(seed, "slides.pptx"), os.path.join(seed, "sub", "slides.pptx"))
    # A small photo for the sweep probes.
    subprocess.run(["convert", "-size", "400x300", "plasma:", "-quality", "95",
                    os.path.join(os.path.dirname(seed), "probe.jpg")], check=True)


def tree_files(root):
    out = {}
    for dirpath, _, files in os.walk(root):
        for name in files:
            full = os.path.join(dirpath, name)
            out[os.path.relpath(full, root)] = full
    return out


class Campaign:
    def __init__(self, args):
        self.a = args
        self.trimora = os.path.join(args.build, "tools", "trimora")
        self.work = args.work
        self.seed = os.path.join(self.work, "seed")
        make_seed(os.path.join(args.build, "tools", "make_examples", "make-examples"), self.seed)
        self.saved = {rel: sha(p) for rel, p in tree_files(self.seed).items()}
        self.shapes = {rel: shape(p) for rel, p in tree_files(self.seed).items()}
        self.probe = os.path.join(self.work, "probe.jpg")
        # A sweeping run's clock is set two hours ahead, past the sweep's age bound.
        self.ahead = {"LD_PRELOAD": args.clock_ahead, "CLOCK_AHEAD": "7200"}
        self.rng = random.Random(args.seed)
        self.figures = collections.OrderedDict()
        self.faults = []
        self.mounts = []
        self.counter = 0
        self.duration = {m: self.timed_run(m) for m in MODES}

    # ---- one run's places ----------------------------------------------------------------
    def logs(self, run):
        """Where a run's report and stderr go: beside its tree, or off a full disk it lives on."""
        if os.path.dirname(run) == self.work:
            return run
        logs = os.path.join(self.work, "logs-" + os.path.basename(run))
        os.makedirs(logs, exist_ok=True)
        return logs

    def fresh(self, base=None):
        self.counter += 1
        run = os.path.join(base or self.work, "run%04d" % self.counter)
        os.makedirs(run)
        shutil.copytree(self.seed, os.path.join(run, "in"))
        os.makedirs(os.path.join(run, "tmp"))
        return run

    def command(self, mode, run, out=None):
        cmd = [self.trimora, "--json", "--recursive"]
        if mode == "output-dir":
            cmd += ["--output-dir", out or os.path.join(run, "out")]
        elif mode == "in-place":
            cmd += ["--in-place"]
        return cmd + [os.path.join(run, "in")]

    def start(self, mode, run, tmp=None, out=None, tag="", prefix=(), limit=None, env_extra=None):
        env = dict(os.environ, TMPDIR=tmp or os.path.join(run, "tmp"), **(env_extra or {}))
        stdout = open(os.path.join(self.logs(run), "stdout%s.json" % tag), "wb")
        stderr = open(os.path.join(self.logs(run), "stderr%s.txt" % tag), "wb")

        def preexec():
            os.setpgrp()
            default_signals()
            if limit:
                import resource
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        proc = subprocess.Popen(list(prefix) + self.command(mode, run, out), env=env, stdout=stdout,
                                stderr=stderr, preexec_fn=preexec)
        stdout.close()
        stderr.close()
        return proc

    def timed_run(self, mode):
        run = self.fresh()
        begin = time.monotonic()
        proc = self.start(mode, run)
        proc.wait()
        took = time.monotonic() - begin
        self.check(run, mode, proc.returncode, "baseline", finished_expected=True)
        return took

    # ---- checks --------------------------------------------------------------------------
    def fault(self, scenario, run, text):
        self.faults.append("%s %s: %s" % (scenario, os.path.basename(run), text))

    def shape_expected(self, rel, changed_shapes):
        """The shape of the version of rel the run may have slimmed: the saved one's when it has
        one, else the seed's."""
        saved = (changed_shapes or {}).get(rel)
        return saved if saved is not None else self.shapes.get(rel)

    def keeps_shape(self, result, rel, changed_shapes, scenario, run, fig):
        """A result of rel keeps its entries or pages; a fault when it lost some."""
        expected = self.shape_expected(rel, changed_shapes)
        if expected is None:
            return True
        got = shape(result)
        if got == expected:
            return True
        fig["results that lost entries or pages"] += 1
        if isinstance(expected, int):
            what = "%s pages of %d" % (got, expected)
        else:
            what = "missing %s" % sorted(set(expected) - set(got or []))[:5]
        self.fault(scenario, run, "the result %s of %s lost entries or pages (%s)" % (result, rel, what))
        return False

    def check(self, run, mode, rc, scenario, out=None, tmp=None, tag="", changed=None,
              finished_expected=False, signum=None, changed_shapes=None):
        fig = self.figures.setdefault(scenario, collections.Counter())
        fig["runs"] += 1
        tree = os.path.join(run, "in")
        out = out or os.path.join(run, "out")
        tmp = tmp or os.path.join(run, "tmp")
        changed = changed or {}
        present = tree_files(tree)
        # 1. Originals.
        for rel, digest in self.saved.items():
            expected = changed.get(rel, digest)
            path = os.path.join(tree, rel)
            if rel in present and sha(path) == expected:
                fig["originals intact"] += 1
                continue
            if mode == "in-place":
                if rel in present and complete(path):
                    if self.keeps_shape(path, rel, changed_shapes, scenario, run, fig):
                        fig["originals replaced by a complete result"] += 1
                    if rel in changed:
                        fig["saved file replaced by a complete result"] += 1
                    continue
                stem = os.path.splitext(path)[0]
                others = [stem + e for e in IMAGE_EXTS if os.path.exists(stem + e)
                          and os.path.relpath(stem + e, tree) not in self.saved]
                if rel not in present and rel.lower().endswith(IMAGE_EXTS) and others and complete(others[0]):
                    fig["originals replaced by a complete result"] += 1
                    continue
            fig["lost"] += 1
            self.fault(scenario, run, "original %s %s" % (rel, "changed" if rel in present else "gone"))
        # 2. Final names hold complete files only; temporaries are collected.
        temps = []
        for root in (tree, out):
            for dirpath, dirs, files in os.walk(root):
                for name in list(dirs) + files:
                    if TEMP_NAME.match(name):
                        temps.append(os.path.join(dirpath, name))
                dirs[:] = [d for d in dirs if not TEMP_NAME.match(d)]
                for name in files:
                    full = os.path.join(dirpath, name)
                    rel = os.path.relpath(full, tree)
                    if TEMP_NAME.match(name) or (root == tree and rel in self.saved):
                        continue
                    if complete(full):
                        fig["results complete"] += 1
                    else:
                        fig["incomplete under a final name"] += 1
                        self.fault(scenario, run, "incomplete file under a final name: %s" % full)
        temps += [os.path.join(tmp, n) for n in os.listdir(tmp)] if os.path.isdir(tmp) else []
        # 3. Exit status and report.
        self.check_report(run, mode, rc, scenario, fig, tag, finished_expected, signum, changed, changed_shapes)
        # 4. Leftovers: a dead run's, lock free; a later run's sweep removes them once old.
        if temps:
            self.check_leftovers(run, scenario, fig, temps, tmp)
        # A run without a fault is removed; one with a fault is kept to look at.
        if not any(f.startswith("%s %s:" % (scenario, os.path.basename(run))) for f in self.faults):
            shutil.rmtree(run, ignore_errors=True)
            if out != os.path.join(run, "out"):
                shutil.rmtree(out, ignore_errors=True)

    def check_report(self, run, mode, rc, scenario, fig, tag, finished_expected, signum, changed,
                     changed_shapes=None):
        stderr = open(os.path.join(self.logs(run), "stderr%s.txt" % tag), "rb").read().decode("utf-8", "replace")
        if rc == -signal.SIGKILL:
            fig["ended by SIGKILL"] += 1
            return
        if rc < 0:
            fig["ended by signal %s before its handler" % signal.Signals(-rc).name] += 1
            if finished_expected or -rc not in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGXFSZ):
                self.fault(scenario, run, "died by signal %d" % -rc)
            return
        try:
            rows = json.loads(open(os.path.join(self.logs(run), "stdout%s.json" % tag), "rb").read() or b"[]")
        except ValueError:
            rows = None
        if signum and rc == 128 + signum:
            fig["exit 128+signal"] += 1
            if "interrupted by" not in stderr:
                self.fault(scenario, run, "exit %d without the interruption's reason" % rc)
        elif rc in (0, 1):
            fig["exit %d" % rc] += 1
            if rows is None:
                self.fault(scenario, run, "exit %d with an unreadable report" % rc)
                return
            failed = [r for r in rows if int(r["result"], 16) & 0x80000000]
            if rc == 0 and failed:
                self.fault(scenario, run, "exit 0 with failed rows: %s" % failed[0]["path"])
            if rc == 1:
                if not failed:
                    self.fault(scenario, run, "exit 1 and every row succeeded")
                if not stderr.strip():
                    self.fault(scenario, run, "exit 1 with nothing on stderr")
                for r in failed:
                    if r["result"] != INTERRUPTED and not r["reason"]:
                        self.fault(scenario, run, "failed row without a reason: %s %s" % (r["path"], r["result"]))
            for r in failed:
                if "missing from the work folder" in (r["reason"] or ""):
                    self.fault(scenario, run, "work folder emptied under the run: %s" % r["reason"])
                if r["reason"]:
                    fig["reason: " + re.sub(r"[0-9]+", "N", re.sub(r"^.*?: ", "", r["reason"]))[:60]] += 1
        else:
            self.fault(scenario, run, "exit status %d" % rc)
            return
        # A row that claims a written result names a complete file.
        for r in rows or []:
            if not int(r["result"], 16) & 0x80000000 and r["output"] and r["parent"] and "!" not in r["path"] \
                    and r["type"] != "Folder":
                rel = os.path.relpath(r["output"], os.path.join(run, "in"))
                if rel in changed and os.path.isfile(r["output"]) and sha(r["output"]) == changed[rel]:
                    continue  # the user saved over the placed result afterwards
                if not os.path.isfile(r["output"]) or not complete(r["output"]):
                    self.fault(scenario, run, "success claimed, no complete result: %s" % r["output"])
                elif mode != "in-place":  # an in-place result was judged with the originals
                    source = os.path.relpath(r["path"], os.path.join(run, "in"))
                    self.keeps_shape(r["output"], source, changed_shapes, scenario, run, fig)

    def check_leftovers(self, run, scenario, fig, temps, tmp):
        for path in temps:
            if not os.path.lexists(path):
                continue
            fig["leftovers"] += 1
            m = TEMP_NAME.match(os.path.basename(path))
            if not m:
                fig["leftovers not of a run"] += 1
                self.fault(scenario, run, "unknown leftover %s" % path)
                continue
            pid = int(m.group(1))
            try:
                os.kill(pid, 0)
                alive = True
            except ProcessLookupError:
                alive = False
            except PermissionError:
                alive = True
            if alive:
                self.fault(scenario, run, "leftover of a live pid %d: %s" % (pid, path))
            if os.path.isdir(path) and not os.path.islink(path):
                lock = path + ".lock"
                if not os.path.exists(lock):
                    self.fault(scenario, run, "leftover folder without its lock file: %s" % path)
                else:
                    with open(lock, "rb") as f:
                        try:
                            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                            fcntl.flock(f, fcntl.LOCK_UN)
                        except BlockingIOError:
                            self.fault(scenario, run, "leftover folder whose lock is held: %s" % path)
        # Two hours pass: a later normal run in each folder, its clock two hours ahead, sweeps.
        folders = {os.path.dirname(path) for path in temps if os.path.lexists(path)}
        env = dict(os.environ, TMPDIR=tmp, **self.ahead)
        for folder in folders:
            if os.path.realpath(folder) == os.path.realpath(tmp):
                folder = os.path.join(run, "probe-out")
            subprocess.run([self.trimora, "--output-dir", folder, self.probe], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            probe = os.path.join(folder, os.path.basename(self.probe))
            if os.path.exists(probe):
                os.unlink(probe)
        for path in temps:
            if os.path.lexists(path):
                fig["leftovers the sweep kept"] += 1
                self.fault(scenario, run, "the sweep kept %s" % path)

    # ---- scenarios -----------------------------------------------------------------------
    def wait_then(self, proc, delay, action):
        deadline = time.monotonic() + delay
        while time.monotonic() < deadline and proc.poll() is None:
            time.sleep(0.002)
        if proc.poll() is None:
            action()
        proc.wait()

    def kills(self, count):
        for i in range(count):
            mode = MODES[i % 3]
            run = self.fresh()
            proc = self.start(mode, run)
            self.wait_then(proc, self.rng.uniform(0, self.duration[mode] * 1.1),
                           lambda: os.killpg(proc.pid, signal.SIGKILL))
            self.check(run, mode, proc.returncode, "kill -9 " + mode)

    def signals(self, count):
        sigs = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
        for i in range(count):
            mode, signum = MODES[i % 3], sigs[(i // 3) % 3]
            self.signalled_run(mode, signum, self.rng.uniform(0, self.duration[mode] * 1.1))
        # A scenario none of whose runs the signal ended tested nothing (say, the signal ignored):
        # when every run finished before its signal, a few more get it within the first half.
        for i in range(min(count, 9)):
            mode, signum = MODES[i % 3], sigs[(i // 3) % 3]
            fig = self.figures["%s %s" % (signum.name, mode)]
            ended = lambda: fig["exit 128+signal"] + fig["ended by signal %s before its handler" % signum.name]
            for _ in range(6 if ended() == 0 else 0):
                fig["runs added when none was ended by the signal"] += 1
                self.signalled_run(mode, signum, self.rng.uniform(0, self.duration[mode] * 0.5))
                if ended():
                    break
            if ended() == 0:
                self.faults.append("%s %s: no run was ended by the signal; the scenario tested nothing"
                                   % (signum.name, mode))

    def signalled_run(self, mode, signum, delay):
        run = self.fresh()
        proc = self.start(mode, run)
        self.wait_then(proc, delay, lambda: os.kill(proc.pid, signum))
        self.check(run, mode, proc.returncode, "%s %s" % (signum.name, mode), signum=signum)

    def mount_tmpfs(self, path, size):
        os.makedirs(path, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", path], check=True)
        self.mounts.append(path)

    def unmount(self, path):
        subprocess.run(["umount", path], check=True)
        self.mounts.remove(path)

    def full_disks(self, count):
        seed_bytes = sum(os.path.getsize(p) for p in tree_files(self.seed).values())
        for i in range(count):
            mode, where = MODES[i % 3], ("output", "TMPDIR", "ulimit -f")[(i // 3) % 3]
            scenario = "full %s %s" % (where, mode)
            disk = os.path.join(self.work, "disk%04d" % i)
            if where == "output" and mode == "output-dir":
                run = self.fresh()
                self.mount_tmpfs(disk, self.rng.randrange(16 << 10, 1200 << 10, 4096))
                proc = self.start(mode, run, out=os.path.join(disk, "out"))
                proc.wait()
                self.check(run, mode, proc.returncode, scenario, out=os.path.join(disk, "out"))
                self.unmount(disk)
            elif where == "output":
                self.mount_tmpfs(disk, seed_bytes + (64 << 10) + self.rng.randrange(0, 1400 << 10, 4096))
                run = self.fresh(disk)
                proc = self.start(mode, run)
                proc.wait()
                self.check(run, mode, proc.returncode, scenario)
                if os.path.isdir(run):  # kept for a fault: copied off the disk
                    shutil.copytree(run, os.path.join(self.work, "kept-" + os.path.basename(run)), symlinks=True)
                    shutil.rmtree(run, ignore_errors=True)
                self.unmount(disk)
            elif where == "TMPDIR":
                run = self.fresh()
                self.mount_tmpfs(disk, self.rng.randrange(16 << 10, 24 << 20, 4096))
                proc = self.start(mode, run, tmp=disk)
                proc.wait()
                self.check(run, mode, proc.returncode, scenario, tmp=disk)
                self.unmount(disk)
            else:
                run = self.fresh()
                proc = self.start(mode, run, limit=self.rng.randrange(4 << 10, 8 << 20, 512))
                proc.wait()
                self.check(run, mode, proc.returncode, scenario)

    def concurrent(self, count):
        for i in range(count):
            mode = MODES[i % 3]
            run = self.fresh()
            first = self.start(mode, run)
            time.sleep(self.rng.uniform(0, self.duration[mode] * 0.8))
            second = self.start(mode, run, tag="-2")
            first.wait()
            second.wait()
            # Each run's report is checked; the tree once, after both.
            fig = self.figures.setdefault("concurrent " + mode, collections.Counter())
            self.check_report(run, mode, second.returncode, "concurrent " + mode, fig, "-2", True, None, {})
            self.check(run, mode, first.returncode, "concurrent " + mode, finished_expected=True)

    def dead_pid(self):
        for pid in range(300, 30000):
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                return pid
            except PermissionError:
                pass
        raise RuntimeError("no free pid")

    def stale_sweeps(self, count):
        """The first run lives in a pid namespace of its own, so its pid looks dead from here
        (as a container's run sharing /tmp does); mid-run a second run, its clock two hours ahead,
        sweeps the same TMPDIR: the lock alone must keep the live work folders."""
        for i in range(count):
            mode = MODES[i % 3]
            run = self.fresh()
            pid = self.dead_pid()
            # The namespace's shell is pid 1; pids are handed out in turn, so after pid-2 short
            # children the next one, trimora, is pid.
            spawn = "i=2; while [ $i -lt %d ]; do /bin/true; i=$((i+1)); done; " % pid
            inner = " ".join("'%s'" % a for a in self.command(mode, run))
            prefix = ["unshare", "--pid", "--fork", "--kill-child", "sh", "-c", spawn + inner, "sh"]
            env_tmp = os.path.join(run, "tmp")
            # In a process group of its own, as every run: a signal sent to the campaign's group
            # (a Ctrl-C meant for it) is none that the scenario sent.
            first = subprocess.Popen(prefix, env=dict(os.environ, TMPDIR=env_tmp),
                                     stdout=open(os.path.join(run, "stdout.json"), "wb"),
                                     stderr=open(os.path.join(run, "stderr.txt"), "wb"),
                                     preexec_fn=lambda: (os.setpgrp(), default_signals()))
            begin = time.monotonic()
            while time.monotonic() - begin < 5 and first.poll() is None and not any(
                    n.startswith(".trimora-") for n in os.listdir(env_tmp)):
                time.sleep(0.002)
            time.sleep(self.rng.uniform(0, self.duration[mode] * 0.5))
            names = [n for n in os.listdir(env_tmp) if TEMP_NAME.match(n)]
            fig = self.figures.setdefault("stale sweep " + mode, collections.Counter())
            if first.poll() is None and names:
                owners = {int(TEMP_NAME.match(n).group(1)) for n in names}
                if any(self.alive(p) for p in owners):
                    fig["first run's pid alive from outside (not a stale case)"] += 1
                subprocess.run([self.trimora, "--output-dir", os.path.join(run, "probe-out"), self.probe],
                               env=dict(os.environ, TMPDIR=env_tmp, **self.ahead), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                fig["sweeps while the first run worked"] += 1
                if first.poll() is None:
                    kept = [n for n in names if os.path.lexists(os.path.join(env_tmp, n))]
                    fig["work folders seen kept while their run lived"] += len(kept)
            first.wait()
            self.check(run, mode, first.returncode, "stale sweep " + mode, finished_expected=True)

    @staticmethod
    def alive(pid):
        try:
            os.kill(pid, 0)
            return True
        except ProcessLookupError:
            return False
        except PermissionError:
            return True

    SAVE_TARGETS = ["report.pdf", "proposal.docx", "bundle.zip", "photo.jpg", "sub/slides.pptx"]

    def saved_version(self, rel):
        """The seed's rel with one byte in its middle changed: the same size."""
        data = bytearray(open(os.path.join(self.seed, rel), "rb").read())
        spot = self.rng.randrange(len(data) // 4, len(data) * 3 // 4)
        data[spot] ^= 0x01
        return bytes(data)

    @staticmethod
    def save(path, data, how):
        """Writes data at path as an editor saves: in place, by a rename, or in place with the
        modification time put back (as `touch -r` after an edit, or a tag editor keeping the date)."""
        if how == "by rename":
            with open(path + ".saving", "wb") as f:
                f.write(data)
            os.rename(path + ".saving", path)
            return
        before = os.stat(path)
        with open(path, "r+b") as f:
            f.write(data)
        if how == "in place, date kept":
            os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))

    def rewrites(self, count):
        for i in range(count):
            mode = MODES[i % 3]
            rel = self.SAVE_TARGETS[(i // 3) % len(self.SAVE_TARGETS)]
            how = ("in place", "by rename")[(i // 15) % 2]
            run = self.fresh()
            path = os.path.join(run, "in", rel)
            data = self.saved_version(rel)
            proc = self.start(mode, run)
            saved = []
            self.wait_then(proc, self.rng.uniform(0, self.duration[mode]),
                           lambda: (self.save(path, data, how), saved.append(1)))
            if not saved:
                self.save(path, data, how)  # the run ended first: the user saves after it
                self.figures.setdefault("saved while slimmed " + mode, collections.Counter())[
                    "saved after the run ended"] += 1
            self.check_not_mixed(run, mode, rel, data, "saved while slimmed " + mode)
            self.check(run, mode, proc.returncode, "saved while slimmed " + mode,
                       changed={rel: hashlib.sha256(data).hexdigest()}, finished_expected=True,
                       changed_shapes={rel: shape_of_bytes(data, rel, run)})

    def save_during_run(self, proc, path, data, when, mode):
        """Saves path with its date kept at a random moment while the run holds it open ("while
        read"), or at a random moment of the run once it has read the file and closed it again
        ("after read"): what the run's own descriptors show. Says when the save landed."""
        pid = proc.pid
        seen = False
        while proc.poll() is None:
            if not holds_open(pid, path):
                if when == "after read" and seen:
                    self.wait_alive(proc, self.rng.uniform(0, self.duration[mode] * 0.3))
                    break
                time.sleep(0.0002)
                continue
            seen = True
            if when == "while read":
                self.wait_alive(proc, self.rng.uniform(0, 0.05))
                if holds_open(pid, path):
                    self.save(path, data, "in place, date kept")
                    return "while read" if holds_open(pid, path) else "at the end of its read"
            time.sleep(0.0002)
        alive = proc.poll() is None
        self.save(path, data, "in place, date kept")
        return "after its read" if alive else "after the run ended"

    @staticmethod
    def wait_alive(proc, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and proc.poll() is None:
            time.sleep(0.001)

    def dated_saves(self, count):
        """Saves at the file's size with its date put back, landing during the run: only the
        inode's change time shows them."""
        for i in range(count):
            mode = MODES[i % 3]
            rel = self.SAVE_TARGETS[(i // 3) % len(self.SAVE_TARGETS)]
            when = ("after read", "while read")[(i // 15) % 2]
            scenario = "saved, date kept, %s %s" % (when, mode)
            run = self.fresh()
            path = os.path.join(os.path.realpath(run), "in", rel)
            data = self.saved_version(rel)
            proc = self.start(mode, run)
            landed = self.save_during_run(proc, path, data, when, mode)
            proc.wait()
            self.figures.setdefault(scenario, collections.Counter())["saved " + landed] += 1
            self.check_not_mixed(run, mode, rel, data, scenario, read_after_save=landed == "while read")
            self.check(run, mode, proc.returncode, scenario, changed={rel: hashlib.sha256(data).hexdigest()},
                       finished_expected=True, changed_shapes={rel: shape_of_bytes(data, rel, run)})

    def rename_holds(self, count):
        """Under --in-place, the rename that puts a result over its original is held
        (bench/rename_hold.c) while the original gets an appended save (an editor's incremental
        save into the same file): the save must stay, or the item fail."""
        scenario = "saved during the final rename in-place"
        for i in range(count):
            rel = self.SAVE_TARGETS[i % len(self.SAVE_TARGETS)]
            run = self.fresh()
            path = os.path.join(os.path.realpath(run), "in", rel)
            mark = os.path.join(run, "renaming")
            proc = self.start("in-place", run, env_extra={"LD_PRELOAD": self.a.rename_hold,
                                                          "RENAME_HOLD_TARGET": path, "RENAME_HOLD_MARK": mark})
            fig = self.figures.setdefault(scenario, collections.Counter())
            while proc.poll() is None and not os.path.exists(mark):
                time.sleep(0.0005)
            saved = None
            if os.path.exists(mark):
                with open(path, "ab") as f:
                    f.write(b"\n% saved while its result was placed\n")
                saved = open(path, "rb").read()
                os.unlink(mark)
                fig["saved while the rename was held"] += 1
            else:
                fig["runs without a rename onto the file"] += 1
            proc.wait()
            if saved is not None:
                if os.path.isfile(path) and open(path, "rb").read() == saved:
                    fig["saves kept"] += 1
                else:
                    fig["lost"] += 1
                    self.fault(scenario, run, "the save of %s during the final rename was lost" % rel)
            self.check(run, "in-place", proc.returncode, scenario, finished_expected=True,
                       changed={rel: hashlib.sha256(saved).hexdigest()} if saved is not None else None)

    def check_not_mixed(self, run, mode, rel, data, scenario, read_after_save=False):
        """A result for the saved file is the result of one of its two versions, as a run of its
        own on that version makes it (results are reproducible but for zip entry times); under
        --in-place, a result of the version before the save means the save was lost, and in any
        mode when the save landed while the run had the file open (the run then never read the
        older version to its end unseen)."""
        path = os.path.join(run, "in", rel)
        stem, ext = os.path.splitext(rel)
        result = {"beside": os.path.join(run, "in", stem + ".trimmed" + ext),
                  "output-dir": os.path.join(run, "out", rel), "in-place": path}[mode]
        if not os.path.isfile(result) or (mode == "in-place" and open(path, "rb").read() == data):
            return
        fig = self.figures.setdefault(scenario, collections.Counter())
        versions = {}
        for name, content in (("before", None), ("saved", data)):
            ref = os.path.join(run, "ref-" + name)
            os.makedirs(ref)
            source = os.path.join(ref, os.path.basename(rel))
            if content is None:
                shutil.copy(os.path.join(self.seed, rel), source)
            else:
                open(source, "wb").write(content)
            subprocess.run([self.trimora, "--recursive", "--output-dir", os.path.join(ref, "out"), source],
                           env=dict(os.environ, TMPDIR=os.path.join(run, "tmp")),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            made = os.path.join(ref, "out", os.path.basename(rel))
            if os.path.isfile(made):
                versions[name] = fingerprint(made)
            shutil.rmtree(ref)
        mine = fingerprint(result)
        if mine == versions.get("saved"):
            fig["result of the saved version"] += 1
        elif mine == versions.get("before"):
            if mode == "in-place":
                fig["lost"] += 1
                self.fault(scenario, run, "the save of %s was replaced by a result of the older version" % rel)
            elif read_after_save:
                fig["result of the version before a save it read"] += 1
                self.fault(scenario, run, "the result for %s is of the version before a save that landed while "
                           "it was read" % rel)
            else:
                fig["result of the version before the save"] += 1
        else:
            fig["mixed"] += 1
            self.fault(scenario, run, "the result for %s is of neither version" % rel)

def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("work")
    p.add_argument("--kills", type=int, default=60)
    p.add_argument("--signals", type=int, default=54)
    p.add_argument("--disks", type=int, default=36)
    p.add_argument("--concurrent", type=int, default=15)
    p.add_argument("--stale", type=int, default=15)
    p.add_argument("--rewrites", type=int, default=30)
    p.add_argument("--dated-saves", type=int, default=30)
    p.add_argument("--rename-holds", type=int, default=10)
    p.add_argument("--seed", type=int, default=42)
    p.add_argument("--clock-ahead", required=True, help="the built clock_ahead.c shim")
    p.add_argument("--rename-hold", required=True, help="the built rename_hold.c shim")
    a = p.parse_args()
    c = Campaign(a)
    begin = time.monotonic()
    try:
        c.kills(a.kills)
        c.signals(a.signals)
        c.full_disks(a.disks)
        c.concurrent(a.concurrent)
        c.stale_sweeps(a.stale)
        c.rewrites(a.rewrites)
        c.dated_saves(a.dated_saves)
        c.rename_holds(a.rename_holds)
    finally:
        for m in list(c.mounts):
            subprocess.run(["umount", m])
    total = collections.Counter()
    for scenario, fig in c.figures.items():
        total["runs"] += fig["runs"]
        total["lost"] += fig["lost"]
        total["leftovers"] += fig["leftovers"]
        total["leftovers the sweep kept"] += fig["leftovers the sweep kept"]
        details = ", ".join("%s %d" % (k, v) for k, v in sorted(fig.items()) if k != "runs")
        print("%-28s runs %3d  %s" % (scenario, fig["runs"], details))
    print("total: %d runs in %.0f s, %d lost, %d leftovers (%d kept by the sweep), %d faults"
          % (total["runs"], time.monotonic() - begin, total["lost"], total["leftovers"],
             total["leftovers the sweep kept"], len(c.faults)))
    for f in c.faults:
        print("FAULT " + f)
    return 1 if c.faults else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Cuts the power under `nelvarin-cli` at each of its file-changing calls in
turn and checks every promise of the kill test after the next start.

A kill keeps what the program wrote; a power cut keeps only what was made
durable: a file's data by its sync, a name by its folder's sync. What is not
yet durable may be lost whole or in part. For each kill point n of a
scenario (the fault seam's, as the kill test takes them) the program is
killed before call n under strace, which records every file-changing call
with its data, the syncs of files and folders, and the kill. From that
recording a model of the disk works out what a cut at that moment may
leave, and the folders the killed run left are turned into it in place
(names by rename and link, bytes by rewriting), so that every file that
survives keeps its id, as it would on the disk. Three models:

  synced      only what was synced survives;
  torn        every call before the cut survives, in order, but the last
              write not yet synced is torn at a 512-byte boundary of the file
              (the bytes after it zeroes, as a file's unsynced tail reads);
  names       what was synced, plus the renames, links, creates and removes
              not yet synced, without the unsynced data.

On each state the next start runs to the end (`process` of the reports
still waiting, or the watch), the kill test's promises are checked, then
every run is undone (`undo`, newest first, until none is left), and the
folders must be as an uninterrupted run that was undone leaves them: every
report that has a row can be taken back, and taking it back leaves the
folder as before.

The recorder is strace rather than an LD_PRELOAD shim: it sees the system
calls themselves, so the writes the C library makes for fopen/fwrite (which
do not pass through an interposable write), the converter's calls and every
thread's are all in one ordered record; -yy names each descriptor's file,
and a file without a name shows as "#inode (deleted)".

Run by hand:  test/power_cut_test.py --seam-build build-kill [--build build] [--only NAME]
                  [--models synced,torn,names] [--step K] [--step-of MODEL=K ...] [--keep-going]
Prints per scenario and model the cut points tried and those that broke a
promise; exits 1 if any did (with --keep-going after all of them, else at
the first, its folders kept).
"""

import argparse
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kill_test  # noqa: E402
from kill_test import Failure, check, check_watch, differences, process_command, run, run_watch, \
    scenarios, snapshot, watch_command  # noqa: E402

MODELS = ("synced", "torn", "names")
VERBOSE = os.environ.get("POWER_CUT_VERBOSE") == "1"

TRACED = ("open,openat,creat,write,pwrite64,writev,pwritev,pwritev2,ftruncate,truncate,rename,renameat,renameat2,"
          "link,linkat,unlink,unlinkat,mkdir,mkdirat,rmdir,fsync,fdatasync,syncfs,sync,lseek,dup,dup2,dup3,"
          "copy_file_range,sendfile,clone,clone3,fork,vfork")

# Calls that change a file's data or a folder, none of which the recorder
# models: a run that makes one is refused, not misread.
UNMODELLED = {"copy_file_range", "sendfile", "creat", "truncate", "pwritev", "pwritev2", "sync_file_range"}


def strace_prefix(trace):
    return ["strace", "-f", "-qq", "-yy", "-xx", "-s", "67108864", "-e", "trace=" + TRACED, "-o", trace]


# ---------------------------------------------------------------- the record

HEX = re.compile(rb"\\x([0-9a-f]{2})")


def unhex(text):
    return bytes(int(m, 16) for m in HEX.findall(text))


def split_args(text):
    """Top-level arguments of a call as strace prints them."""
    args, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in b"([{<":
            depth += 1
        elif c in b")]}>":
            depth -= 1
        elif c == ord(",") and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
    if text[start:].strip():
        args.append(text[start:].strip())
    return args


def fd_of(arg):
    """(number or None for AT_FDCWD, the path it names)"""
    m = re.match(rb"(-?\d+|AT_FDCWD)<(.*)>", arg, re.S)
    if not m:
        return (int(arg) if re.fullmatch(rb"-?\d+", arg) else None), None
    inner = m.group(2)
    path = unhex(inner.split(b"<", 1)[0])
    return (None if m.group(1) == b"AT_FDCWD" else int(m.group(1))), path


def strings(arg):
    return [unhex(s) for s in re.findall(rb'"((?:\\x[0-9a-f]{2})*)"', arg)]


CALL = re.compile(rb"^(\w+)\((.*)\)\s+= (.*)$", re.S)


class Call:
    def __init__(self, pid, name, args, ret):
        self.pid, self.name, self.args, self.ret = pid, name, args, ret


def assumed_done(pid, name, args):
    """A call whose end the kill hid, as if it had succeeded: a write whole."""
    ret = b"0"
    if name in ("write", "pwrite64") and len(args) > 2 and args[2].strip().isdigit():
        ret = args[2].strip()
    elif name in ("open", "openat"):
        # A descriptor no call uses, naming the file opened (as -yy prints it).
        named = args[1] if name == "openat" else args[0]
        ret = b"999<" + named.strip().strip(b'"') + b">"
    return Call(pid, name, args, ret)


def parse_trace(path):
    """The successful calls in order of their ends, and the index of the first
    call after the kill (len(calls) when no process was killed)."""
    calls, pending, cut, clones, unfinished = [], {}, None, {}, []
    with open(path, "rb") as f:
        for raw in f:
            line = raw.rstrip(b"\n")
            m = re.match(rb"^(\d+) +(.*)$", line, re.S)
            if not m:
                continue
            pid, rest = int(m.group(1)), m.group(2)
            if rest.startswith(b"+++ killed by SIGKILL"):
                if cut is None:
                    cut = len(calls)
                continue
            if rest.startswith(b"+++") or rest.startswith(b"---"):
                continue
            if rest.endswith(b"<unfinished ...>"):
                pending[pid] = rest[:-len(b"<unfinished ...>")]
                continue
            resumed = re.match(rb"^<\.\.\. \w+ resumed>(.*)$", rest, re.S)
            if resumed:
                rest = pending.pop(pid, b"") + resumed.group(1)
            c = CALL.match(rest)
            if not c:
                continue
            name = c.group(1).decode()
            ret = c.group(3)
            if ret.startswith(b"-1"):
                continue
            args = split_args(c.group(2))
            if ret.startswith(b"?"):
                unfinished.append(assumed_done(pid, name, args))
                continue
            if name in ("clone", "clone3", "fork", "vfork"):
                child = int(re.match(rb"(\d+)", ret).group(1))
                clones[child] = (pid, b"CLONE_THREAD" in c.group(2))
            calls.append(Call(pid, name, args, ret))
    # Calls the kill met in flight: the kernel may have carried them out
    # though strace never saw them end (a thread's link as another thread
    # killed the process). Told apart, for the check that the record explains
    # the disk.
    for pid, rest in pending.items():
        c = CALL.match(rest.rstrip() + b") = 0")
        if c:
            unfinished.append(assumed_done(pid, c.group(1).decode(), split_args(c.group(2))))
    return calls, (len(calls) if cut is None else cut), clones, unfinished


# ---------------------------------------------------------------- the disk

FOLDER = "folder"


def split(path):
    d, _, n = path.rpartition(b"/")
    return d or b"/", n


class Disk:
    """The names and bytes of the tracked folders as the programs see them
    (vol) and as the disk holds them (dur), replayed call by call."""

    def __init__(self, roots, initial):
        self.roots = roots
        self.vol, self.dur, self.data, self.durable = {}, {}, {}, {}
        for path, entry in sorted(initial.items()):
            if entry is FOLDER:
                self.vol[path], self.dur[path] = {}, {}
        for path, entry in initial.items():
            if path in self.roots:
                continue
            d, n = split(path)
            iid = FOLDER if entry is FOLDER else entry[0]
            self.vol[d][n] = self.dur[d][n] = iid
            if entry is not FOLDER:
                self.data[iid] = bytearray(entry[1])
                self.durable[iid] = bytes(entry[1])
        self.fds, self.groups = {}, {}

    def inside(self, path):
        return path is not None and any(path == r or path.startswith(r + b"/") for r in self.roots)

    def group(self, pid, clones):
        if pid in self.groups:
            return self.groups[pid]
        parent, thread = clones.get(pid, (None, False))
        if parent is None:
            self.groups[pid] = pid
        elif thread:
            self.groups[pid] = self.group(parent, clones)
        else:
            # A new process starts with a copy of its parent's descriptors.
            self.groups[pid] = pid
            owner = self.group(parent, clones)
            for (g, fd), entry in list(self.fds.items()):
                if g == owner:
                    self.fds[(pid, fd)] = entry
        return self.groups[pid]

    def path_arg(self, dirfd_arg, path_arg):
        (path,) = strings(path_arg) or [None]
        if path is None:
            return None
        if not path.startswith(b"/"):
            _, base = fd_of(dirfd_arg) if dirfd_arg is not None else (None, None)
            if base is None:
                return None
            path = base + b"/" + path
        return os.path.normpath(path)

    def inode(self, path):
        d, n = split(path)
        return self.vol.get(d, {}).get(n)

    def apply(self, index, call, clones, tear=None):
        g = self.group(call.pid, clones)
        name, a = call.name, call.args
        if name in UNMODELLED:
            raise Failure("the recorder does not model %s, which the program called" % name)
        if name in ("open", "openat"):
            flags = a[2] if name == "openat" else a[1]
            fd, path = fd_of(call.ret)
            if b"O_TMPFILE" in flags:
                folder = self.path_arg(a[0] if name == "openat" else None, a[1] if name == "openat" else a[0])
                self.fds[(g, fd)] = [("new", index), 0, False] if self.inside(folder) else None
                if self.inside(folder):
                    self.data[("new", index)] = bytearray()
                    self.durable[("new", index)] = b""
                return
            path = os.path.normpath(path) if path else None
            if not self.inside(path):
                self.fds[(g, fd)] = None
                return
            if path in self.vol:
                self.fds[(g, fd)] = [(FOLDER, path), 0, False]
                return
            iid = self.inode(path)
            if iid is None:
                d, n = split(path)
                if d not in self.vol:
                    self.fds[(g, fd)] = None
                    return
                iid = ("new", index)
                self.vol[d][n] = iid
                self.data[iid] = bytearray()
                self.durable[iid] = b""
            if b"O_TRUNC" in flags:
                self.data[iid] = bytearray()
            self.fds[(g, fd)] = [iid, 0, b"O_APPEND" in flags]
        elif name in ("write", "pwrite64", "writev"):
            fd, _ = fd_of(a[0])
            entry = self.fds.get((g, fd))
            if entry is None or entry[0][0] == FOLDER:
                return
            iid = entry[0]
            n = int(call.ret.split()[0])
            body = b"".join(strings(a[1]))[:n]
            data = self.data[iid]
            offset = int(a[3]) if name == "pwrite64" else (len(data) if entry[2] else entry[1])
            if tear == index:
                # The size reached the disk, the data only to a sector boundary.
                boundary = (offset + n - 1) // 512 * 512
                kept = max(0, boundary - offset)
                body = body[:kept] + bytes(n - kept)
            if len(data) < offset:
                data.extend(bytes(offset - len(data)))
            data[offset:offset + n] = body
            if name != "pwrite64":
                entry[1] = offset + n
        elif name == "lseek":
            fd, _ = fd_of(a[0])
            entry = self.fds.get((g, fd))
            if entry is not None:
                entry[1] = int(call.ret.split()[0])
        elif name == "ftruncate":
            fd, _ = fd_of(a[0])
            entry = self.fds.get((g, fd))
            if entry is None or entry[0][0] == FOLDER:
                return
            size = int(a[1])
            data = self.data[entry[0]]
            del data[size:]
            data.extend(bytes(size - len(data)))
        elif name in ("dup", "dup2", "dup3"):
            old, _ = fd_of(a[0])
            new, _ = fd_of(call.ret)
            self.fds[(g, new)] = self.fds.get((g, old))
        elif name in ("mkdir", "mkdirat"):
            path = self.path_arg(a[0] if name == "mkdirat" else None, a[1] if name == "mkdirat" else a[0])
            if self.inside(path) and path not in self.vol:
                d, n = split(path)
                if d in self.vol:
                    self.vol[d][n] = FOLDER
                    self.vol[path] = {}
                    self.dur.setdefault(path, {})
        elif name in ("rename", "renameat", "renameat2"):
            old = self.path_arg(a[0] if name != "rename" else None, a[1] if name != "rename" else a[0])
            new = self.path_arg(a[2] if name != "rename" else None, a[3] if name != "rename" else a[1])
            if not self.inside(old) or not self.inside(new):
                if self.inside(old) or self.inside(new):
                    raise Failure("a rename across the tracked folders' edge: %r -> %r" % (old, new))
                return
            if old in self.vol:
                raise Failure("the recorder does not model a folder's rename: %r" % old)
            iid = self.inode(old)
            od, on = split(old)
            nd, nn = split(new)
            del self.vol[od][on]
            self.vol[nd][nn] = iid
        elif name in ("link", "linkat"):
            src = strings(a[1] if name == "linkat" else a[0])[0]
            m = re.fullmatch(rb"/proc/self/fd/(\d+)", src)
            new = self.path_arg(a[2] if name == "linkat" else None, a[3] if name == "linkat" else a[1])
            if m:
                entry = self.fds.get((g, int(m.group(1))))
                iid = entry[0] if entry is not None else None
            else:
                old = self.path_arg(a[0] if name == "linkat" else None, a[1] if name == "linkat" else a[0])
                iid = self.inode(old) if self.inside(old) else None
            if self.inside(new):
                if iid is None:
                    raise Failure("a link into the tracked folders from outside: %r" % new)
                d, n = split(new)
                self.vol[d][n] = iid
        elif name in ("unlink", "unlinkat", "rmdir"):
            path = self.path_arg(a[0] if name == "unlinkat" else None, a[1] if name == "unlinkat" else a[0])
            if self.inside(path):
                d, n = split(path)
                self.vol.get(d, {}).pop(n, None)
                self.vol.pop(path, None)
        elif name in ("fsync", "fdatasync"):
            fd, _ = fd_of(a[0])
            entry = self.fds.get((g, fd))
            if entry is None:
                return
            if entry[0][0] == FOLDER:
                path = entry[0][1]
                if path in self.vol:
                    self.dur[path] = dict(self.vol[path])
            else:
                self.durable[entry[0]] = bytes(self.data[entry[0]])
        elif name in ("sync", "syncfs"):
            for path in self.vol:
                self.dur[path] = dict(self.vol[path])
            for iid in self.data:
                self.durable[iid] = bytes(self.data[iid])

    def state(self, model):
        """path -> FOLDER or (inode, bytes): what a cut leaves under model."""
        names = self.dur if model == "synced" else self.vol
        files = {}

        def walk(folder):
            for n, iid in names.get(folder, {}).items():
                path = folder + b"/" + n
                if iid == FOLDER:
                    files[path] = FOLDER
                    walk(path)
                else:
                    files[path] = (iid, bytes(self.data[iid]) if model == "torn" else self.durable[iid])

        for root in self.roots:
            walk(root)
        return files


def replay(roots, initial, calls, upto, clones, tear=None):
    disk = Disk(roots, initial)
    for i in range(upto):
        disk.apply(i, calls[i], clones, tear)
    return disk


def last_unsynced_write(roots, initial, calls, upto, clones):
    """The index of the last write before the cut whose file was not synced after it."""
    disk = Disk(roots, initial)
    last = {}
    for i in range(upto):
        call = calls[i]
        g = disk.group(call.pid, clones)
        if call.name in ("write", "pwrite64", "writev"):
            entry = disk.fds.get((g, fd_of(call.args[0])[0]))
            if entry is not None and entry[0][0] != FOLDER:
                last[entry[0]] = i
        elif call.name in ("fsync", "fdatasync"):
            entry = disk.fds.get((g, fd_of(call.args[0])[0]))
            if entry is not None:
                last.pop(entry[0], None)
        elif call.name in ("sync", "syncfs"):
            last.clear()
        disk.apply(i, call, clones)
    return max(last.values()) if last else None


def scan(roots):
    """path -> FOLDER or (inode, bytes) of what lies under roots now."""
    found = {}
    for root in roots:
        found[root] = FOLDER
        for folder, dirs, files in os.walk(root):
            for d in dirs:
                found[os.path.join(folder, d)] = FOLDER
            for n in files:
                path = os.path.join(folder, n)
                st = os.lstat(path)
                with open(path, "rb") as f:
                    found[path] = (("old", st.st_ino), f.read())
    return found


def turn_into(roots, now, end_disk, want):
    """Turns the folders under roots, which hold what end_disk models (now is
    their scan), into want; a file that survives keeps its id."""
    names_now = {}
    for path, entry in end_disk.state("torn").items():
        if entry is not FOLDER:
            names_now.setdefault(entry[0], []).append(path)
    for path in sorted(p for p, e in want.items() if e is FOLDER):
        os.makedirs(path, exist_ok=True)
    staged = []
    for i, (path, entry) in enumerate(sorted((p, e) for p, e in want.items() if e is not FOLDER)):
        iid, data = entry
        current = end_disk.inode(path)
        if current == iid and os.path.lexists(path):
            continue
        sources = [p for p in names_now.get(iid, []) if os.path.lexists(p)]
        temp = os.path.join(os.path.dirname(path), b".power-cut-%d" % i)
        if sources:
            os.link(sources[0], temp)
        else:
            with open(temp, "wb") as f:
                f.write(data)
        staged.append((temp, path))
    for path in sorted(now, key=len, reverse=True):
        if path in roots or not os.path.lexists(path):
            continue
        if now[path] is FOLDER:
            if want.get(path) is not FOLDER:
                shutil.rmtree(path)
        elif want.get(path) is None or want[path] is FOLDER or end_disk.inode(path) != want[path][0]:
            os.unlink(path)
    for temp, path in staged:
        os.rename(temp, path)
    for path, entry in want.items():
        if entry is FOLDER:
            continue
        with open(path, "r+b") as f:
            if f.read() != entry[1]:
                f.seek(0)
                f.write(entry[1])
                f.truncate()


def model_matches(end_disk, now):
    """The lines where the replayed record and the folders differ: a recorder
    that missed a call."""
    modelled = end_disk.state("torn")
    lines = []
    for path in sorted(set(modelled) | set(p for p in now if p not in end_disk.roots)):
        # A thread killed inside its write to the log is not reported by
        # strace; nothing reads the log back.
        if os.path.basename(path) == b"log.txt":
            continue
        m, r = modelled.get(path), now.get(path)
        if (m is FOLDER) != (r is FOLDER) or m is None or r is None or (m is not FOLDER and m[1] != r[1]):
            lines.append(path.decode(errors="replace"))
    return lines


# ---------------------------------------------------------------- the runs

def undo_all(programs, stage):
    """Undoes every run the runs folders of programs ((program, env, work
    folder) each) hold, newest first; raises Failure when one cannot be. A
    record without a whole report is not a run to undo (the folders'
    comparison finds what it leaves)."""
    ids = []
    for program, env, work in programs:
        runs = os.path.join(work, "runs")
        if os.path.isdir(runs):
            # Two programs' runs of one second do not sort by name: the
            # record last written to is the newest.
            ids += [(os.stat(os.path.join(runs, n)).st_mtime_ns, n[:-len(".run")], program, env)
                    for n in os.listdir(runs) if n.endswith(".run")]
    for _, run_id, program, env in sorted(ids, reverse=True):
        result = run([program, "undo", "--yes", run_id], env)
        if result.returncode == 2 and (b"taken back before" in result.stderr or b"no run " in result.stderr):
            continue
        if result.returncode != 0:
            raise Failure("%s: undo of %s ended with %d: %s%s" % (stage, run_id, result.returncode,
                                                                 result.stdout.decode(errors="replace"),
                                                                 result.stderr.decode(errors="replace")))


def folders_of(root):
    return {n: snapshot(os.path.join(root, n)) for n in ("in", "spectra", "inbox") if os.path.isdir(os.path.join(root, n))}


def compare(have, want, stage):
    lines = []
    for folder in sorted(set(have) | set(want)):
        lines += ["%s/%s" % (folder, x) for x in differences(have.get(folder, {}), want.get(folder, {}))]
    # The note the watch keeps in its inbox may go with the watch that
    # wrote it; the reports are what count.
    lines = [x for x in lines if not x.endswith("_nelvarin_inbox.txt")]
    if lines:
        raise Failure("%s: after undoing every run not as before: %s" % (stage, ", ".join(lines)))


class Bench:
    def __init__(self, top, program, env):
        self.top, self.program, self.env = top, program, env
        self.work = os.path.join(os.path.dirname(program), "work")
        self.journal = os.path.join(self.work, "journal")
        # The program beside it, for two runs at once on one folder: its own
        # folder, work folder and runtime folder.
        self.program2 = os.path.join(top, "prog2", os.path.basename(program))
        self.work2 = os.path.join(top, "prog2", "work")
        self.env2 = dict(env, XDG_RUNTIME_DIR=os.path.join(top, "run2"))
        os.makedirs(self.env2["XDG_RUNTIME_DIR"], exist_ok=True)

    def fresh(self, scenario, name):
        root = os.path.join(self.top, name)
        shutil.rmtree(root, ignore_errors=True)
        for work in (self.work, self.work2):
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
        inp, spectra, expected = scenario.make(root)
        return root, inp, spectra, expected

    def first_run(self, scenario, root, inp, spectra, expected, extra, prefix=()):
        if scenario.watch:
            return run_watch(list(prefix) + watch_command(self.program, scenario, root, spectra), self.env,
                             os.path.join(root, "inbox"), os.path.join(inp, "_201204_summary.csv"), len(expected),
                             extra)
        first = process_command(self.program, scenario, inp, spectra, expected)
        if scenario.runs == 1 or "NELVARIN_KILL_BEFORE" not in extra:
            return run(list(prefix) + first, self.env, extra).returncode
        # The run that is cut and another one on the same folder, both
        # recorded: the cut stops both at once.
        second = [self.program2] + first[1:]
        shell = ("%s & env -u NELVARIN_KILL_BEFORE XDG_RUNTIME_DIR=%s %s & wait" %
                 (" ".join(_quote(x) for x in first), _quote(self.env2["XDG_RUNTIME_DIR"]),
                  " ".join(_quote(x) for x in second)))
        return run(list(prefix) + ["sh", "-c", shell], self.env, extra).returncode

    def undo_all(self, stage):
        undo_all([(self.program, self.env, self.work), (self.program2, self.env2, self.work2)], stage)

    def rerun(self, scenario, root, inp, spectra, expected, stage):
        if scenario.watch:
            summary = os.path.join(inp, "_201204_summary.csv")
            status = run_watch(watch_command(self.program, scenario, root, spectra), self.env,
                               os.path.join(root, "inbox"), summary, len(expected))
            if status != 0:
                raise Failure("%s: the rerun failed (%d): %s" % (stage, status, run_watch.err))
            check_watch(scenario, root, inp, expected, self.journal, stage)
            return
        if scenario.runs == 2:
            # The other program was cut too: its next start completes what its
            # own journal holds (a report it may then find done is skipped).
            run(process_command(self.program2, scenario, inp, spectra, expected), self.env2)
        result = run(process_command(self.program, scenario, inp, spectra, expected), self.env)
        if result.returncode != 0:
            raise Failure("%s: the rerun failed (%d): %s" % (stage, result.returncode,
                                                             result.stderr.decode(errors="replace")))
        check(scenario, inp, expected, self.journal, stage)


def _quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def run_scenario(bench, scenario, models, steps, first, keep_going, figures, faults):
    """Every cut point of scenario under each model; returns nothing, fills figures."""
    # What an uninterrupted run, undone, leaves: the folders every cut state
    # must come back to.
    root, inp, spectra, expected = bench.fresh(scenario, "reference")
    count_file = os.path.join(bench.top, "count.txt")
    status = bench.first_run(scenario, root, inp, spectra, expected, {"NELVARIN_COUNT_TO": count_file})
    if status != 0:
        raise Failure("%s: the uninterrupted run failed (%d)" % (scenario.name, status))
    with open(count_file) as f:
        points = int(f.read())
    bench.undo_all(scenario.name + ", uninterrupted")
    reference = folders_of(root)
    for model in models:
        tried = broken = 0
        for n in range(first, points + 1, steps.get(model, 1)):
            stage = "%s, %s, cut before call %d" % (scenario.name, model, n)
            root, inp, spectra, expected = bench.fresh(scenario, "cut")
            roots = [os.fsencode(root), os.fsencode(bench.work), os.fsencode(bench.work2)]
            before = scan(roots)
            trace = os.path.join(bench.top, "trace.txt")
            bench.first_run(scenario, root, inp, spectra, expected, {"NELVARIN_KILL_BEFORE": str(n)},
                            strace_prefix(trace))
            tried += 1
            try:
                calls, cut, clones, unfinished = parse_trace(trace)
                end = replay(roots, before, calls, len(calls), clones)
                now = scan(roots)
                missed = model_matches(end, now)
                if missed and unfinished:
                    # Each call the kill met in flight may or may not have taken
                    # effect: the record explains the disk if some of them did.
                    # They lie after the cut, so no model keeps them.
                    for done in itertools.chain.from_iterable(
                            itertools.combinations(unfinished, k) for k in range(1, len(unfinished) + 1)):
                        tried_calls = calls + list(done)
                        end = replay(roots, before, tried_calls, len(tried_calls), clones)
                        missed = model_matches(end, now)
                        if not missed:
                            calls = tried_calls
                            break
                # The converter's scratch folder is the next start's to clear
                # whole, and no promise covers it: a converter there may still
                # be writing as the program is killed.
                missed = [m for m in missed if "/work/texts/" not in str(m)]
                if missed:
                    raise Failure("%s: the record does not explain what lies on disk: %s" % (stage, missed[:5]))
                tear = last_unsynced_write(roots, before, calls, cut, clones) if model == "torn" else None
                at_cut = replay(roots, before, calls, cut, clones, tear)
                turn_into(roots, now, end, at_cut.state(model))
                bench.rerun(scenario, root, inp, spectra, expected, stage)
                # Two runs at once interleave their rows in one summary, and
                # an undo keeps a later run's rows that an earlier undo's edit
                # moved: taking both back leaves them, cut or not.
                if scenario.runs == 1:
                    bench.undo_all(stage)
                    compare(folders_of(root), reference, stage)
            except Failure as failure:
                broken += 1
                faults.append(str(failure))
                if not keep_going:
                    figures.append((scenario.name, model, tried, broken))
                    raise
        figures.append((scenario.name, model, tried, broken))
        print("  %-50s %-7s %4d tried %4d broken" % (scenario.name, model, tried, broken), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--seam-build", default=os.path.join(here, "..", "build-kill"))
    parser.add_argument("--build", default=os.path.join(here, "..", "build"), help="where the test converter is")
    parser.add_argument("--only", default=None, help="one scenario (its name)")
    parser.add_argument("--leave-out", action="append", default=[], metavar="NAME",
                        help="a scenario not tried (its name); may be given more than once")
    parser.add_argument("--models", default=",".join(MODELS))
    parser.add_argument("--step", type=int, default=1, help="every K-th cut point only")
    parser.add_argument("--step-of", action="append", default=[], metavar="MODEL=K",
                        help="every K-th cut point under MODEL (over --step)")
    parser.add_argument("--first", type=int, default=1, help="the first cut point tried")
    parser.add_argument("--keep-going", action="store_true", help="count every broken promise, then fail")
    args = parser.parse_args()
    models = [m for m in args.models.split(",") if m]
    for m in models:
        if m not in MODELS:
            sys.exit("power-cut test: no model %s (%s)" % (m, ", ".join(MODELS)))
    steps = {m: args.step for m in models}
    for text in args.step_of:
        m, _, k = text.partition("=")
        steps[m] = int(k)
    cli = os.path.join(os.path.abspath(args.seam_build), "bin", "nelvarin-cli")
    converter = os.path.join(os.path.abspath(args.build), "test-converters", "copy")
    for needed in (cli, converter):
        if not os.path.exists(needed):
            sys.exit("power-cut test: %s is missing; build first" % needed)
    if shutil.which("strace") is None:
        sys.exit("power-cut test: strace is missing")

    top = tempfile.mkdtemp(prefix="nelvarin-power-cut-")
    for folder in ("prog", "prog2"):
        os.makedirs(os.path.join(top, folder, "xdoc2txt"))
        shutil.copy(cli, os.path.join(top, folder))
        shutil.copy(converter, os.path.join(top, folder, "xdoc2txt", "xdoc2txt"))
    for folder in ("run", "home"):
        os.makedirs(os.path.join(top, folder))
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(top, "run"), HOME=os.path.join(top, "home"),
               LANG="C.UTF-8")
    for key in ("NELVARIN_KILL_BEFORE", "NELVARIN_COUNT_TO"):
        env.pop(key, None)
    bench = Bench(top, os.path.join(top, "prog", "nelvarin-cli"), env)
    started = time.monotonic()
    figures, faults = [], []
    failed = None
    try:
        for scenario in scenarios():
            if (args.only and scenario.name != args.only) or scenario.name in args.leave_out:
                continue
            run_scenario(bench, scenario, models, steps, args.first, args.keep_going, figures, faults)
    except Failure as failure:
        failed = failure
    print("power-cut test: cut points tried / broken promises per scenario and model (%.0f s)" %
          (time.monotonic() - started))
    for name, model, tried, broken in figures:
        print("  %-50s %-7s %4d %4d" % (name, model, tried, broken))
    if faults:
        print("broken promises (first of each model shown):")
        seen = set()
        for fault in faults:
            key = fault.split(", cut before")[0]
            if key not in seen or VERBOSE:
                seen.add(key)
                print("  " + fault[:600])
    if failed is not None or faults:
        print("power-cut test FAILED%s" % ("" if failed is None else ": %s" % str(failed)[:600]))
        print("folders kept in %s" % top)
        return 1
    shutil.rmtree(top)
    return 0


if __name__ == "__main__":
    sys.exit(main())

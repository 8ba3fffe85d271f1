#!/usr/bin/env python3
"""Kills `nelvarin-cli process` (and `nelvarin-cli undo`) just before each of
its file-changing calls in turn and checks every promise after a rerun to the
end.

Needs a build with the fault seam (NELVARIN_FAULT_SEAM=ON): the program counts
its calls that create, write, link, rename, remove, truncate or sync a file or
start a process, and ends itself abruptly before call N when asked. Each
scenario is run once to count its calls N; then, for every n in 1..N, in a
fresh folder: run killed before call n, run again to the end, and check:

  - each report under exactly one name with exactly one summary row, with
    pairing one spectrum copy named like it, with per-report CSVs one CSV
    holding its row (in keep mode the input is its one name);
  - nothing that was there before changed, no input's bytes lost;
  - nothing left behind: no temporary siblings, no converter texts, no claim
    files, no journal records.

The undo scenario processes a batch to the end and one more report after it,
then kills `nelvarin-cli undo` of the batch before each of its calls in turn
and runs that undo again, whose start-up finishes the interrupted one: the
folder must hold every file's name and bytes as if only the later report had
been processed (the failed report's converter text, which the batch left,
apart), and undoing once more must change nothing.

With --wine BUILD the Windows programs of a cross build with the fault seam
(nelvarin-cli.exe and the test converter copy.exe) run instead, under Wine in
a prefix of the test's own, on the scenarios the Windows file layer is to be
held to (WINDOWS_SCENARIOS).

Run by hand:  test/kill_test.py --seam-build build-kill [--build build] [--only NAME] [--step K]
              test/kill_test.py --wine build-win-kill [--only NAME] [--step K]
Prints the kill points per scenario and its run time; exits 1 on the first
broken promise (its folders are kept).
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crash_test import EARLIER_SUMMARY, HEADING, report_text, spectrum_file  # noqa: E402

HEADING_START = HEADING
EARLIER = EARLIER_SUMMARY


class Failure(Exception):
    pass


# Set by --wine: the programs are Windows ones and run through Wine.
WINE = False


def windows_path(path):
    # Wine's drive Z: is the root of the Unix file system.
    return "Z:" + path.replace("/", "\\")


def command_line(args):
    """args as started: under Wine through the loader, every absolute path as Windows names it."""
    if not WINE:
        return list(args)
    return ["wine"] + [windows_path(a) if a.startswith("/") else a for a in args]


def environment(env, extra):
    e = dict(env)
    for key, value in (extra or {}).items():
        e[key] = windows_path(value) if WINE and key == "NELVARIN_COUNT_TO" else value
    return e


class Scenario:
    """Reports and files of the user's in one folder, and how the program is run on them."""

    def __init__(self, name, reports, options, before=None, keep=False, pairing=True, csv=False, runs=1,
                 watch=False):
        self.name = name
        self.reports = reports  # input name -> (number, sample, spectrum name, second)
        self.options = options
        self.before = dict(before or {})
        self.before.setdefault("_201204_summary.csv", EARLIER)
        self.before.setdefault("notes.txt", b"notes")
        self.keep = keep
        self.pairing = pairing
        self.csv = csv
        self.runs = runs  # runs at once on the folder; the first is the one killed
        self.watch = watch  # the reports arrive in an inbox that the watch takes into the folder

    def make(self, root):
        inp = os.path.join(root, "in")
        spectra = os.path.join(root, "spectra")
        os.makedirs(inp)
        os.makedirs(spectra)
        if self.watch:
            os.makedirs(os.path.join(root, "inbox"))
        expected = {}
        for name, (number, sample, spectrum, second) in self.reports.items():
            pdf = report_text(number, sample, spectrum, second, b"%" + name.encode() if sample else b"")
            # Twins share their bytes: the filler is the sample's, not the name's.
            if sample.startswith("T"):
                pdf = report_text(number, sample, spectrum, second, b"twin")
            with open(os.path.join(root, "inbox", name) if self.watch else os.path.join(inp, name), "wb") as f:
                f.write(pdf)
            ats_path = os.path.join(spectra, spectrum)
            if not os.path.exists(ats_path):
                with open(ats_path, "wb") as f:
                    f.write(spectrum_file(second, "21.5", 300))
            with open(ats_path, "rb") as f:
                expected[name] = (pdf, sample.encode(), f.read())
        for name, data in self.before.items():
            with open(os.path.join(inp, name), "wb") as f:
                f.write(data)
        return inp, spectra, expected


def run(args, env, extra=None):
    if not WINE:
        return subprocess.run(args, env=environment(env, extra), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    # Under Wine a converter whose start the kill cut short never runs, and
    # would hold pipes open for good: the output goes through files, and the
    # program's own end is waited for (end_wine ends such converters).
    shown = (" ".join("%s=%s" % kv for kv in sorted((extra or {}).items())) + " " if extra else "") + " ".join(args)
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        began = time.monotonic()
        try:
            status = subprocess.run(command_line(args), env=environment(env, extra), stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, timeout=300).returncode
        except subprocess.TimeoutExpired:
            raise Failure("%s did not end within 300 s; the prefix's processes: %s" %
                          (shown, "; ".join("%d %s" % p for p in prefix_processes(env))))
        if extra and "NELVARIN_KILL_BEFORE" in extra:
            end_left_converters(env)
        if time.monotonic() - began > 30:
            print("kill test: slow under Wine (%.0f s): %s" % (time.monotonic() - began, shown), flush=True)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(args, status, out.read(), err.read())


def run_watch(args, env, inbox, summary, reports, extra=None):
    """Runs the watch until it dies or has taken every report, then stops it as a user does."""
    e = environment(env, extra)
    for attempt in range(20):
        out = tempfile.TemporaryFile()
        err = tempfile.TemporaryFile()
        watch = subprocess.Popen(command_line(args), env=e, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        deadline = time.monotonic() + 60
        while watch.poll() is None and time.monotonic() < deadline:
            out.seek(0)
            started = b"watching " in out.read()
            waiting = [n for n in os.listdir(inbox) if n.endswith(".pdf")]
            done = os.path.exists(summary) and len(rows_of(open(summary, "rb").read())) >= reports
            # Stopped only once it has started: its start-up completes what a
            # killed run left.
            if started and not waiting and done:
                break
            time.sleep(0.02)
        if watch.poll() is None:
            # Wine hands an interrupt to the program as the console's Ctrl+C.
            watch.send_signal(signal.SIGINT if WINE else signal.SIGTERM)
        status = watch.wait()
        err.seek(0)
        run_watch.err = err.read().decode(errors="replace")
        # A converter of the killed run may hold the instance lock for the
        # moment between its start and its own program: the next start waits.
        if status == 2 and "systemctl --user stop" in run_watch.err:
            time.sleep(0.1)
            continue
        return status
    return status


def prefix_processes(env):
    """The pids and command lines of the processes of the Wine prefix."""
    marker = ("WINEPREFIX=" + env["WINEPREFIX"]).encode()
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if marker not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                found.append((int(pid), f.read().replace(b"\0", b" ").decode(errors="replace").strip()))
        except OSError:
            pass
    return found


def end_left_converters(env):
    """Ends the converters a killed run left under Wine. Wine starts a child
    outside its job and then puts it in (Windows does both at once): a kill in
    between leaves a converter that never runs and that no job ends, holding
    what it inherited."""
    for pid, command in prefix_processes(env):
        if "xdoc2txt" in command:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


def end_wine(env):
    """Ends the prefix's server and every program of the prefix."""
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    # A converter whose start the kill cut short under Wine may never reach
    # the server, and then outlives it: found by the prefix in its environment.
    for pid, _ in prefix_processes(env):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def held_by_the_killed_run(journal):
    """Whether the last run skipped an input as held by another run (its log says so)."""
    log = os.path.join(os.path.dirname(journal), "log.txt")
    with open(log, "rb") as f:
        return b"skipped, taken by another run or gone" in f.read()


def rows_of(summary):
    body = summary[len(EARLIER):]
    return body.split(b"\r\n")[:-1]


def check(scenario, inp, expected, journal, stage):
    names = sorted(os.listdir(inp))
    left = [n for n in names if n.startswith(".nlv-") or (n.endswith(".txt") and n not in scenario.before)]
    if left:
        raise Failure("%s: left behind: %s" % (stage, left))
    records = [n for n in os.listdir(journal) if os.path.getsize(os.path.join(journal, n)) > 0] \
        if os.path.isdir(journal) else []
    if records:
        raise Failure("%s: journal records left: %s" % (stage, records))
    data = {}
    for n in names:
        with open(os.path.join(inp, n), "rb") as f:
            data[n] = f.read()
    for n, before in scenario.before.items():
        if n == "_201204_summary.csv":
            if not data.get(n, b"").startswith(before):
                raise Failure("%s: the summary's earlier rows changed" % stage)
        elif data.get(n) != before:
            raise Failure("%s: %s, there before, changed or gone" % (stage, n))
    rows = rows_of(data["_201204_summary.csv"])
    if len(rows) != len(expected):
        raise Failure("%s: %d rows for %d reports" % (stage, len(rows), len(expected)))
    # Reports with the same bytes (twins) are counted together.
    wanted = {}
    for name, (pdf, sample, ats) in expected.items():
        wanted.setdefault(pdf, []).append((name, sample, ats))
    for pdf, group in wanted.items():
        holders = [n for n in names if n.endswith(".pdf") and n not in scenario.before and data[n] == pdf]
        if scenario.keep:
            holders = [n for n in holders if n in expected]
        if len(holders) != len(group):
            raise Failure("%s: %s lie under %d names: %s" % (stage, [g[0] for g in group], len(holders), holders))
        for name, sample, ats in group:
            count = sum(1 for row in rows if (b"," + sample + b",") in row)
            if count != len(group):
                raise Failure("%s: %s has %d summary rows" % (stage, name, count))
        for holder in holders:
            stem = holder[:-4]
            if scenario.pairing:
                ats = group[0][2]
                copies = [n for n in names if n.endswith(".ats") and n not in scenario.before and data[n] == ats]
                own = [n for n in copies if n[:-4] == stem or
                       (n[:-4].startswith(stem + "_") and n[len(stem) + 1:-4].isdigit())]
                if not own:
                    raise Failure("%s: %s has no spectrum copy (%s)" % (stage, holder, copies))
            if scenario.csv:
                csv = data.get(stem + ".csv")
                if csv is None or not csv.startswith(HEADING_START) or csv.count(b"\r\n") != 3 or \
                        (b"," + group[0][1] + b",") not in csv:
                    raise Failure("%s: %s has no per-report CSV with its row" % (stage, holder))
    if not scenario.keep:
        still = [n for n in expected if n in names and data[n] == expected[n][0]]
        if still:
            raise Failure("%s: inputs still there: %s" % (stage, still))
    spectra_copies = [n for n in names if n.endswith(".ats") and n not in scenario.before]
    if scenario.pairing and len(spectra_copies) != len(expected):
        raise Failure("%s: %d spectrum copies for %d reports" % (stage, len(spectra_copies), len(expected)))


def snapshot(folder):
    files = {}
    for n in sorted(os.listdir(folder)):
        path = os.path.join(folder, n)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files[n] = f.read()
        else:
            files[n + "/"] = None
    return files


def differences(have, want):
    lines = []
    for n in sorted(set(have) | set(want)):
        if n not in have:
            lines.append("missing " + n)
        elif n not in want:
            lines.append("left behind " + n)
        elif have[n] != want[n]:
            lines.append("changed " + n)
    return lines


UNDO_SCENARIO = "undo of a batch with colliding numbers, pairing, per-report CSVs and a failure"


def undo_scenario():
    r = lambda number, sample, spectrum, second: (number, sample, spectrum, second)  # noqa: E731
    return Scenario(UNDO_SCENARIO,
                    {"a.pdf": r("357", "S1", "sp1.ats", 1), "b.pdf": r("357", "S2", "sp2.ats", 2),
                     "c.pdf": r("358", "S3", "sp3.ats", 3), "d.pdf": r("359", "S4", "sp1.ats", 1)},
                    ["--rename=number", "--duplicate=branch", "--per-report-csv"],
                    before={"357.pdf": b"the user's own 357", "broken.pdf": b"%PDF-1.4 no report in here"},
                    csv=True)


def run_undo_scenario(top, program, env, step):
    """Returns the kill points; raises Failure on a broken promise."""
    scenario = undo_scenario()
    runs = os.path.join(os.path.dirname(program), "work", "runs")
    later = report_text("360", "S5", "sp5.ats", 5, b"%e.pdf")

    def process(inp, spectra, names, wanted):
        paths = [os.path.join(inp, n) for n in names]
        result = run([program, "process", "--yes", "--no-show-pdf", "--ats-folder", spectra] + scenario.options +
                     paths, env)
        if result.returncode != wanted:
            raise Failure("%s: processing %s ended with %d, not %d: %s" %
                          (scenario.name, names, result.returncode, wanted, result.stderr.decode(errors="replace")))

    def make(root):
        shutil.rmtree(os.path.join(os.path.dirname(program), "work"), ignore_errors=True)
        inp, spectra, expected = scenario.make(root)
        with open(os.path.join(spectra, "sp5.ats"), "wb") as f:
            f.write(spectrum_file(5, "21.5", 300))
        return inp, spectra, expected

    # What undoing the batch must leave: the folder as if only the later
    # report had been processed.
    inp, spectra, expected = make(os.path.join(top, "undo-reference"))
    with open(os.path.join(inp, "e.pdf"), "wb") as f:
        f.write(later)
    process(inp, spectra, ["e.pdf"], 0)
    reference = snapshot(inp)
    spectra_reference = snapshot(spectra)

    def batch(root):
        inp, spectra, expected = make(root)
        before = snapshot(inp)
        process(inp, spectra, sorted(expected) + ["broken.pdf"], 1)
        after = snapshot(inp)
        if len([n for n in after if n.endswith(".pdf") and n not in before]) != len(expected):
            raise Failure("%s: the batch did not rename every report" % scenario.name)
        # The failed report's converter text is the batch's, no part of its run.
        want = dict(reference)
        want.update({n: after[n] for n in after if n.endswith(".txt") and n not in before})
        (first,) = os.listdir(runs)
        # A later report appends its row after the batch's: the batch's rows
        # leave the summary by a rewrite, not a cut.
        with open(os.path.join(inp, "e.pdf"), "wb") as f:
            f.write(later)
        process(inp, spectra, ["e.pdf"], 0)
        return inp, spectra, want, first[:-len(".run")]

    def expect_as_wanted(inp, spectra, want, stage):
        lines = differences(snapshot(inp), want) + differences(snapshot(spectra), spectra_reference)
        if lines:
            raise Failure("%s: not as before the batch: %s" % (stage, ", ".join(lines)))

    def undo_again(inp, spectra, want, run_id, stage):
        result = run([program, "undo", "--yes", run_id], env)
        if result.returncode != 2:
            raise Failure("%s: a second undo ended with %d, not 2: %s" %
                          (stage, result.returncode, result.stdout.decode(errors="replace")))
        expect_as_wanted(inp, spectra, want, stage + ", undone again")

    inp, spectra, want, run_id = batch(os.path.join(top, "undo-count"))
    count_file = os.path.join(top, "undo-count.txt")
    result = run([program, "undo", "--yes", run_id], env, {"NELVARIN_COUNT_TO": count_file})
    if result.returncode != 0:
        raise Failure("%s: the uninterrupted undo ended with %d: %s" %
                      (scenario.name, result.returncode, result.stdout.decode(errors="replace")))
    stage = scenario.name + ", uninterrupted"
    expect_as_wanted(inp, spectra, want, stage)
    undo_again(inp, spectra, want, run_id, stage)
    with open(count_file) as f:
        points = int(f.read())
    for n in range(1, points + 1, step):
        root = os.path.join(top, "undo%04d" % n)
        inp, spectra, want, run_id = batch(root)
        run([program, "undo", "--yes", run_id], env, {"NELVARIN_KILL_BEFORE": str(n)})
        stage = "%s, kill before call %d" % (scenario.name, n)
        # The next start finishes what the kill interrupted (and says so); an
        # undo killed before it noted its beginning is simply done now, one
        # killed after it noted its end was done before.
        result = run([program, "undo", "--yes", run_id], env)
        done_before = result.returncode == 2 and b"taken back before" in result.stderr
        if result.returncode != 0 and not done_before:
            raise Failure("%s: the rerun ended with %d: %s%s" % (stage, result.returncode,
                          result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")))
        expect_as_wanted(inp, spectra, want, stage)
        undo_again(inp, spectra, want, run_id, stage)
        shutil.rmtree(root)
    shutil.rmtree(os.path.join(os.path.dirname(program), "work"), ignore_errors=True)
    return points


REFUSED_SCENARIO = "a summary that turns out not to be ours: the folder stays as it was"


def run_refused_scenario(top, program, env, journal, step):
    """A summary with a byte order mark, which the program did not write: every
    report is refused, and at every kill point the killed run and the rerun
    leave the folder exactly as it was. Returns the kill points."""
    r = lambda number, sample, spectrum, second: (number, sample, spectrum, second)  # noqa: E731
    scenario = Scenario(REFUSED_SCENARIO,
                        {"a.pdf": r("357", "S1", "sp1.ats", 1), "b.pdf": r("358", "S2", "sp2.ats", 2)},
                        ["--rename=number", "--duplicate=branch", "--per-report-csv"],
                        before={"_201204_summary.csv": b"\xef\xbb\xbf" + EARLIER}, csv=True)

    def process(inp, spectra, expected, extra=None):
        return run([program, "process", "--yes", "--no-show-pdf", "--ats-folder", spectra] + scenario.options +
                   [os.path.join(inp, n) for n in sorted(expected)], env, extra)

    def expect_unchanged(inp, spectra, before, spectra_before, stage):
        lines = differences(snapshot(inp), before) + differences(snapshot(spectra), spectra_before)
        records = [n for n in os.listdir(journal) if os.path.getsize(os.path.join(journal, n)) > 0] \
            if os.path.isdir(journal) else []
        if lines or records:
            raise Failure("%s: the folder changed: %s" % (stage, ", ".join(lines + records)))

    root = os.path.join(top, "refused-count")
    inp, spectra, expected = scenario.make(root)
    before, spectra_before = snapshot(inp), snapshot(spectra)
    count_file = os.path.join(top, "refused-count.txt")
    result = process(inp, spectra, expected, {"NELVARIN_COUNT_TO": count_file})
    if result.returncode != 1:
        raise Failure("%s: the uninterrupted run ended with %d, not 1" % (scenario.name, result.returncode))
    expect_unchanged(inp, spectra, before, spectra_before, scenario.name + ", uninterrupted")
    shutil.rmtree(root)
    with open(count_file) as f:
        points = int(f.read())
    for n in range(1, points + 1, step):
        root = os.path.join(top, "refused%04d" % n)
        inp, spectra, expected = scenario.make(root)
        process(inp, spectra, expected, {"NELVARIN_KILL_BEFORE": str(n)})
        stage = "%s, kill before call %d" % (scenario.name, n)
        result = process(inp, spectra, expected)
        if result.returncode != 1:
            raise Failure("%s: the rerun ended with %d, not 1: %s" %
                          (stage, result.returncode, result.stderr.decode(errors="replace")))
        expect_unchanged(inp, spectra, before, spectra_before, stage)
        shutil.rmtree(root)
    return points


def scenarios():
    r = lambda number, sample, spectrum="sp1.ats", second=1: (number, sample, spectrum, second)  # noqa: E731
    return [
        Scenario("colliding numbers", {"a.pdf": r("357", "S1", "sp1.ats", 1), "b.pdf": r("357", "S2", "sp2.ats", 2),
                                       "c.pdf": r("358", "S3", "sp3.ats", 3)},
                 ["--rename=number", "--duplicate=branch"], before={"357.pdf": b"the user's own 357"}),
        Scenario("inputs already named like their new name",
                 {"357.pdf": r("357", "S1", "sp1.ats", 1), "358.pdf": r("358", "S2", "sp2.ats", 2)},
                 ["--rename=number", "--duplicate=branch"]),
        Scenario("one spectrum shared by several reports",
                 {"a.pdf": r("401", "S1", "shared.ats", 5), "b.pdf": r("402", "S2", "shared.ats", 5),
                  "c.pdf": r("403", "S3", "shared.ats", 5)},
                 ["--rename=number", "--duplicate=branch"]),
        # Two copies of one measurement, processed both on purpose: --again.
        Scenario("twin PDFs", {"a.pdf": r("357", "T1", "sp1.ats", 1), "b.pdf": r("357", "T1", "sp1.ats", 1)},
                 ["--rename=number", "--duplicate=branch", "--again"]),
        Scenario("duration names with per-report CSVs",
                 {"a.pdf": r("357", "S1", "sp1.ats", 1), "b.pdf": r("357", "S2", "sp2.ats", 2),
                  "c.pdf": r("357", "S3", "sp3.ats", 3)},
                 ["--rename=number", "--duplicate=duration", "--per-report-csv"], csv=True),
        Scenario("keep mode", {"r4.pdf": r("357", "S1", "sp1.ats", 1), "r5.pdf": r("358", "S2", "sp2.ats", 2)},
                 ["--rename=keep", "--duplicate=branch"], keep=True),
        Scenario("the watch", {"a.pdf": r("357", "S1", "sp1.ats", 1), "b.pdf": r("357", "S2", "sp2.ats", 2),
                               "c.pdf": r("358", "S3", "sp3.ats", 3)},
                 ["--rename=number", "--duplicate=branch"], watch=True),
        Scenario("two runs at once on one folder",
                 {"a.pdf": r("357", "S1", "sp1.ats", 1), "b.pdf": r("357", "S2", "sp2.ats", 2),
                  "c.pdf": r("358", "S3", "sp3.ats", 3)},
                 ["--rename=number", "--duplicate=branch"], runs=2),
    ]


# The scenarios the Windows programs run under Wine (--wine). Two runs at
# once are left out: both would start in one Wine prefix, and there the
# one-instance lock, a named mutex of the session, refuses the second.
WINDOWS_SCENARIOS = {
    "colliding numbers",
    "inputs already named like their new name",
    "one spectrum shared by several reports",
    "keep mode",
    "the watch",
    UNDO_SCENARIO,
    REFUSED_SCENARIO,
}


# Scenarios that still break a promise at some kill points, so that a run of
# every scenario stays a pass/fail signal; run one with --only to see it.
KNOWN_TO_FAIL = set()


def process_command(program, scenario, inp, spectra, expected):
    """The command line of a run on the reports of scenario still waiting in inp."""
    # The reports still waiting are named one by one, as a script does
    # after a crash; in keep mode those without a row yet.
    with open(os.path.join(inp, "_201204_summary.csv"), "rb") as f:
        rows = rows_of(f.read())
    if scenario.keep:
        waiting = [n for n, (_, sample, _) in expected.items()
                   if not any((b"," + sample + b",") in row for row in rows)]
    else:
        waiting = [n for n in expected if os.path.exists(os.path.join(inp, n)) and
                   open(os.path.join(inp, n), "rb").read() == expected[n][0]]
    paths = [os.path.join(inp, n) for n in sorted(waiting)]
    if not paths:
        # Nothing waits: the start-up alone completes the killed run. A run
        # needs a report to start, so it gets one of its own elsewhere.
        extra = os.path.join(os.path.dirname(inp), "rerun")
        os.makedirs(extra, exist_ok=True)
        first = sorted(expected)[0]
        with open(os.path.join(extra, "extra.pdf"), "wb") as f:
            f.write(expected[first][0])
        paths = [os.path.join(extra, "extra.pdf")]
    pairing = ["--ats-folder", spectra] if scenario.pairing else ["--no-pairing"]
    return [program, "process", "--yes", "--no-show-pdf"] + scenario.options + pairing + paths


def watch_command(program, scenario, root, spectra):
    pairing = ["--ats-folder", spectra] if scenario.pairing else ["--no-pairing"]
    return [program, "watch", os.path.join(root, "inbox"), "--into", os.path.join(root, "in"),
            "--settle=0.05", "--rescan=0.2"] + scenario.options + pairing


def check_watch(scenario, root, inp, expected, journal, stage):
    """The watch's promises: check()'s, with every report out of the inbox and none failed."""
    # Every report left the inbox and was processed in the archive; none failed.
    inbox = os.path.join(root, "inbox")
    # The note the watch keeps in its inbox stays.
    left = [n for n in os.listdir(inbox) if n != "_nelvarin_inbox.txt"]
    if left:
        raise Failure("%s: left in the inbox: %s" % (stage, sorted(left)))
    if os.path.exists(os.path.join(inp, "_failed.txt")):
        with open(os.path.join(inp, "_failed.txt"), encoding="utf-8", errors="replace") as f:
            raise Failure("%s: listed as failed: %s" % (stage, f.read()))
    check(scenario, inp, expected, journal, stage)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--seam-build", default=os.path.join(here, "..", "build-kill"))
    parser.add_argument("--build", default=os.path.join(here, "..", "build"), help="where the test converter is")
    parser.add_argument("--only", default=None, help="one scenario (its name)")
    parser.add_argument("--step", type=int, default=1, help="every K-th kill point only")
    parser.add_argument("--wine", metavar="BUILD", default=None,
                        help="the Windows programs of this cross build with the fault seam, under Wine")
    args = parser.parse_args()
    global WINE
    WINE = args.wine is not None
    if WINE:
        build = os.path.abspath(args.wine)
        cli = os.path.join(build, "bin", "nelvarin-cli.exe")
        converter = os.path.join(build, "test-converters", "copy.exe")
    else:
        cli = os.path.join(os.path.abspath(args.seam_build), "bin", "nelvarin-cli")
        converter = os.path.join(os.path.abspath(args.build), "test-converters", "copy")
    for needed in (cli, converter):
        if not os.path.exists(needed):
            sys.exit("kill test: %s is missing; build first" % needed)

    top = tempfile.mkdtemp(prefix="nelvarin-kill-")
    # A second program folder, with a work folder of its own, for the run
    # beside the killed one: two programs on one work folder are one too many
    # (the second is refused), two on one report folder are what is tried.
    for folder in ("prog", "prog2"):
        os.makedirs(os.path.join(top, folder, "xdoc2txt"))
        shutil.copy(cli, os.path.join(top, folder))
        shutil.copy(converter, os.path.join(top, folder, "xdoc2txt", "xdoc2txt" + (".exe" if WINE else "")))
    prog = os.path.join(top, "prog")
    os.makedirs(os.path.join(top, "run"))
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(top, "run"), LANG="C.UTF-8")
    for key in ("NELVARIN_KILL_BEFORE", "NELVARIN_COUNT_TO"):
        env.pop(key, None)
    program = os.path.join(prog, os.path.basename(cli))
    journal = os.path.join(prog, "work", "journal")
    if WINE:
        # A prefix of our own, so its one-instance lock (a named mutex, which
        # lives in the prefix's server) is the test's alone; the server stays
        # up for the whole run, so that each start is quick.
        env.update(WINEPREFIX=os.path.join(top, "wine"), WINEDEBUG="-all")
        subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.Popen(["wineserver", "-p"], env=env).wait()

    started = time.monotonic()
    figures = []
    try:
        for scenario in scenarios():
            if args.only and scenario.name != args.only:
                continue
            if WINE and not args.only and scenario.name not in WINDOWS_SCENARIOS:
                continue
            if not args.only and scenario.name in KNOWN_TO_FAIL:
                print("kill test: left out, still breaks a promise: %s" % scenario.name)
                continue
            root = os.path.join(top, "count")
            inp, spectra, expected = scenario.make(root)
            count_file = os.path.join(top, "count.txt")
            if scenario.watch:
                result = subprocess.CompletedProcess([], run_watch(watch_command(program, scenario, root, spectra), env,
                                                                   os.path.join(root, "inbox"),
                                                                   os.path.join(inp, "_201204_summary.csv"),
                                                                   len(expected), {"NELVARIN_COUNT_TO": count_file}),
                                                     b"", b"")
            else:
                result = run(process_command(program, scenario, inp, spectra, expected), env,
                             {"NELVARIN_COUNT_TO": count_file})
            if result.returncode != 0:
                raise Failure("%s: the uninterrupted run failed (%d): %s" %
                              (scenario.name, result.returncode, result.stderr.decode(errors="replace")))
            if scenario.watch:
                check_watch(scenario, root, inp, expected, journal, scenario.name + ", uninterrupted")
            else:
                check(scenario, inp, expected, journal, scenario.name + ", uninterrupted")
            with open(count_file) as f:
                points = int(f.read())
            shutil.rmtree(root)
            for n in range(1, points + 1, args.step):
                root = os.path.join(top, "kill%04d" % n)
                inp, spectra, expected = scenario.make(root)
                first = process_command(program, scenario, inp, spectra, expected)
                if scenario.watch:
                    summary = os.path.join(inp, "_201204_summary.csv")
                    watch_args = watch_command(program, scenario, root, spectra)
                    run_watch(watch_args, env, os.path.join(root, "inbox"), summary, len(expected),
                              {"NELVARIN_KILL_BEFORE": str(n)})
                    status = run_watch(watch_args, env, os.path.join(root, "inbox"), summary, len(expected))
                    if status != 0:
                        raise Failure("%s, kill before call %d: the rerun failed (%d): %s" %
                                      (scenario.name, n, status, run_watch.err))
                    check_watch(scenario, root, inp, expected, journal, "%s, kill before call %d" % (scenario.name, n))
                    shutil.rmtree(root)
                    continue
                if scenario.runs == 1:
                    run(first, env, {"NELVARIN_KILL_BEFORE": str(n)})
                    # Linux writes every new file without a name until it has its
                    # own: a kill leaves no temporary beside the reports, not even
                    # until the next start. (Windows has no files without a name.)
                    left = [] if WINE else [x for x in os.listdir(inp) if x.startswith(".nlv-")]
                    if left:
                        raise Failure("%s, kill before call %d: the killed run left %s" % (scenario.name, n, left))
                else:
                    # The killed run and another one on the same folder at once.
                    e = dict(env, NELVARIN_KILL_BEFORE=str(n))
                    a = subprocess.Popen(command_line(first), env=e, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
                    other = dict(env, XDG_RUNTIME_DIR=os.path.join(top, "run2"))
                    os.makedirs(other["XDG_RUNTIME_DIR"], exist_ok=True)
                    second = [os.path.join(top, "prog2", os.path.basename(cli))] + first[1:]
                    b = subprocess.Popen(command_line(second), env=other, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    a.wait()
                    b.wait()
                result = run(process_command(program, scenario, inp, spectra, expected), env)
                # Wine ends the killed program's Unix process before its
                # server has closed the program's handles: for that moment
                # its claim on an input still holds, and the rerun skips the
                # input as taken by another run. Windows closes them before
                # the process counts as ended, so the rerun starts again then.
                for attempt in range(20):
                    if not (WINE and result.returncode == 1 and held_by_the_killed_run(journal)):
                        break
                    time.sleep(0.1)
                    result = run(process_command(program, scenario, inp, spectra, expected), env)
                if result.returncode != 0:
                    raise Failure("%s, kill before call %d: the rerun failed (%d): %s" %
                                  (scenario.name, n, result.returncode, result.stderr.decode(errors="replace")))
                check(scenario, inp, expected, journal, "%s, kill before call %d" % (scenario.name, n))
                shutil.rmtree(root)
            figures.append((scenario.name, points))
        if (not args.only and (not WINE or REFUSED_SCENARIO in WINDOWS_SCENARIOS)) or args.only == REFUSED_SCENARIO:
            figures.append((REFUSED_SCENARIO, run_refused_scenario(top, program, env, journal, args.step)))
        if (not args.only and (not WINE or UNDO_SCENARIO in WINDOWS_SCENARIOS)) or args.only == UNDO_SCENARIO:
            figures.append((UNDO_SCENARIO, run_undo_scenario(top, program, env, args.step)))
    except Failure as failure:
        print("kill test FAILED: %s" % failure)
        print("folders kept in %s" % top)
        return 1
    finally:
        if WINE:
            end_wine(env)
    print("kill test%s passed in %.0f s: kill points per scenario%s" %
          (" under Wine" if WINE else "", time.monotonic() - started,
           "" if args.step == 1 else " (one kill point in %d run)" % args.step))
    for name, points in figures:
        print("  %-80s %d" % (name, points))
    shutil.rmtree(top)
    return 0


if __name__ == "__main__":
    sys.exit(main())

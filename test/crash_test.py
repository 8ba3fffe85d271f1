#!/usr/bin/env python3
"""Kills `nelvarin-cli process` at random moments and checks what it leaves.

Each round builds a batch of reports whose names collide (a few measurement
numbers shared by many reports), with pairing on, a stand-in converter, files
of the user's that already carry the wanted names, and a summary that already
holds a row. The run is killed (SIGKILL) at a random moment, its folder is
checked as the kill left it, then it is run again to the end and checked:

  - no partial file under any final name (after the kill and at the end);
  - every report under exactly one name, with exactly one summary row and its
    spectrum copy beside it; the input is gone;
  - no file that was there before changed;
  - no input's bytes lost.

Run by hand:  test/crash_test.py [--kills 300] [--build build]
Prints its figures at the end; exits 1 on the first broken promise.
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

NUMBERS = ["357", "358", "A-01"]

# The summary's heading, and an earlier row of its 52 columns: the program
# appends only to a summary of its own form.
HEADING = ("測定日,測定時刻,測定No,検体,総セシウム量,Abs Err,センサ温度,測定時間[秒],マリネリ,検体重量[g],"
           "<>,I-131[Bq],Rel Err,Abs Err,<>,Stat Err,Peak,"
           "<>,Cs-137[Bq],Rel Err,Abs Err,<>,Stat Err,Peak,"
           "<>,Cs-134[Bq],Rel Err,Abs Err,<>,Stat Err,Peak,"
           "<>,K-40[Bq],Rel Err,Abs Err,<>,Stat Err,Peak,ATSファイル名,検体密度[g/ml],"
           "Srcd Peak1,Srcd Peak2,Srcd Peak3,Srcd Peak4,Srcd Peak5,Srcd Peak6,Srcd Peak7,Srcd Peak8,"
           "Srcd Peak9,Srcd Peak10,Srcd Peak11,Srcd Peak12").encode("cp932")
EARLIER_SUMMARY = HEADING + b"\r\n--------\r\n2012/04/01,00:00:00,earlier row" + b"," * 49 + b"\r\n"


def report_text(number, sample, spectrum, second, filler):
    lines = [
        "分析結果報告書",
        "測定日時 : 2012年04月08日 10時05分%02d秒" % second,
        "測定Ｎｏ : " + number,
        "試料情報 : " + sample,
        "ｾｼｳﾑ合計 : 1.23 ± 0.45 kBq",
        "試料容器 : Marinelli 1l",
        "測定時間 : 600 秒",
        "試料重量 : 1012.5 g",
        "    I-131         0.52 Bq         20.0%      ±0.10 Bq       -               Y",
        "    Cs-137        < 1.23 kBq      25.0%      ±0.31 kBq      < 12.5%        X",
        "スペクトル解析結果 : " + spectrum + " 2",
        "サーチドピーク",
        "      No.   Energy",
        "        1    661.7   1234",
    ]
    text = "\r\n".join(lines) + "\r\n"
    return text.encode("cp932") + filler


def spectrum_file(second, temperature, filler_lines):
    text = ("ATOMTEXSPECTRUM = AT1320A\r\nDATE = 04/08/2012 10:05:%02d\r\nREMARK = crash\r\nTIME = 600\r\n"
            "TEMPERATURE = %s\r\n" % (second, temperature))
    text += "".join("%d\r\n" % (i * 7) for i in range(filler_lines))
    return b"\xff\xfe" + text.encode("utf-16-le")


class Round:
    """One batch in its own folder tree."""

    def __init__(self, root, rng, count):
        self.root = root
        self.inp = os.path.join(root, "in")
        self.spectra = os.path.join(root, "spectra")
        os.makedirs(self.inp)
        os.makedirs(self.spectra)
        self.reports = {}   # input name -> (bytes, sample, spectrum bytes)
        for k in range(count):
            number = rng.choice(NUMBERS)
            sample = "S%03d" % k
            spectrum = "sp%03d.ats" % k
            filler = os.urandom(rng.choice([1, 20, 200, 1500, 4000]) * 1024)
            pdf = report_text(number, sample, spectrum, k % 60, filler)
            ats = spectrum_file(k % 60, "2%d.5" % (k % 10), rng.choice([20, 5000, 60000]))
            name = "report_%03d.pdf" % k
            with open(os.path.join(self.inp, name), "wb") as f:
                f.write(pdf)
            with open(os.path.join(self.spectra, spectrum), "wb") as f:
                f.write(ats)
            self.reports[name] = (pdf, sample.encode(), ats)
        # Files of the user's that hold wanted names, and a summary with a row.
        self.before = {
            "357.pdf": b"the user's own 357",
            "358.ats": b"the user's own spectrum",
            "notes.txt": b"notes",
            "_201204_summary.csv": None,
        }
        self.before["_201204_summary.csv"] = EARLIER_SUMMARY
        for name, data in self.before.items():
            with open(os.path.join(self.inp, name), "wb") as f:
                f.write(data)


def run_cli(args, env, kill_after=None):
    proc = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    if kill_after is None:
        out, err = proc.communicate()
        return proc.returncode, out, err, False
    try:
        out, err = proc.communicate(timeout=kill_after)
        return proc.returncode, out, err, False
    except subprocess.TimeoutExpired:
        proc.send_signal(signal.SIGKILL)
        out, err = proc.communicate()
        return proc.returncode, out, err, True


class Failure(Exception):
    pass


def check_no_partial(rnd, stage):
    """Every file under a name of its own is whole: an input, a whole copy, a
    file that was there before, or a summary whose every row is complete."""
    inputs = {data for data, _, _ in rnd.reports.values()}
    spectra = {ats for _, _, ats in rnd.reports.values()}
    temps = 0
    for name in os.listdir(rnd.inp):
        path = os.path.join(rnd.inp, name)
        with open(path, "rb") as f:
            data = f.read()
        if name.startswith(".nlv-"):
            temps += 1
            continue
        if name in rnd.before and name != "_201204_summary.csv":
            if data != rnd.before[name]:
                raise Failure("%s: the file %s that was there before changed" % (stage, name))
            continue
        if name.endswith(".pdf"):
            if data not in inputs:
                raise Failure("%s: %s holds no whole report (%d bytes)" % (stage, name, len(data)))
        elif name.endswith(".ats"):
            if data not in spectra:
                raise Failure("%s: %s holds no whole spectrum file (%d bytes)" % (stage, name, len(data)))
        elif name.endswith(".csv"):
            if not data.startswith(rnd.before["_201204_summary.csv"]):
                raise Failure("%s: the summary's earlier rows changed" % stage)
            if not data.endswith(b"\r\n") or any(len(line) < 40 for line in
                                                 data[len(rnd.before["_201204_summary.csv"]):].split(b"\r\n")[:-1]):
                raise Failure("%s: the summary holds a partial row" % stage)
        elif name.endswith(".txt"):
            pass  # the converter's text of a report in progress
        else:
            raise Failure("%s: unexpected file %s" % (stage, name))
    return temps


def ats_bytes(rnd, name):
    with open(os.path.join(rnd.inp, name), "rb") as f:
        return f.read()


def check_complete(rnd):
    names = os.listdir(rnd.inp)
    leftovers = [n for n in names if n.startswith(".nlv-") or (n.endswith(".txt") and n != "notes.txt")]
    if leftovers:
        raise Failure("end: left behind: %s" % leftovers)
    with open(os.path.join(rnd.inp, "_201204_summary.csv"), "rb") as f:
        summary = f.read()
    rows = summary[len(rnd.before["_201204_summary.csv"]):].split(b"\r\n")[:-1]
    pdfs = {}
    for n in names:
        if n.endswith(".pdf") and n not in rnd.before:
            with open(os.path.join(rnd.inp, n), "rb") as f:
                pdfs.setdefault(f.read(), []).append(n)
    for name, (data, sample, ats) in rnd.reports.items():
        if name in names:
            raise Failure("end: input %s is still there" % name)
        holders = pdfs.get(data, [])
        if len(holders) != 1:
            raise Failure("end: %s lies under %d names: %s" % (name, len(holders), holders))
        row_count = sum(1 for row in rows if (b"," + sample + b",") in row)
        if row_count != 1:
            raise Failure("end: %s has %d summary rows" % (name, row_count))
        # Its spectrum copy takes the PDF's name, or a varied one when that
        # name is taken (the user's own 358.ats).
        copies = [n for n in names if n.endswith(".ats") and n not in rnd.before and ats_bytes(rnd, n) == ats]
        if len(copies) != 1 or not copies[0].startswith(holders[0][:-4]):
            raise Failure("end: %s has spectrum copies %s" % (holders[0], copies))
    if len(rows) != len(rnd.reports):
        raise Failure("end: %d rows for %d reports" % (len(rows), len(rnd.reports)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kills", type=int, default=300)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--reports", type=int, default=12, help="reports per batch")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else int(time.time())
    rng = random.Random(seed)
    build = os.path.abspath(args.build)
    cli = os.path.join(build, "bin", "nelvarin-cli")
    converter = os.path.join(build, "test-converters", "copy")
    for needed in (cli, converter):
        if not os.path.exists(needed):
            sys.exit("crash test: %s is missing; build first" % needed)

    top = tempfile.mkdtemp(prefix="nelvarin-crash-")
    prog = os.path.join(top, "prog")
    os.makedirs(os.path.join(prog, "xdoc2txt"))
    shutil.copy(cli, prog)
    shutil.copy(converter, os.path.join(prog, "xdoc2txt", "xdoc2txt"))
    os.makedirs(os.path.join(top, "run"))
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(top, "run"), LANG="C.UTF-8")
    program = os.path.join(prog, "nelvarin-cli")

    # The reports still waiting are named one by one (the files of the user's
    # beside them are no reports), as a script does after a crash.
    def command(rnd):
        waiting = sorted(os.path.join(rnd.inp, n) for n in os.listdir(rnd.inp) if n in rnd.reports)
        if not waiting:
            # Nothing waits: the start-up alone completes the killed run. A run
            # needs a report to start, so it gets one of its own elsewhere.
            extra = os.path.join(os.path.dirname(rnd.inp), "rerun")
            os.makedirs(extra, exist_ok=True)
            with open(os.path.join(extra, "extra.pdf"), "wb") as f:
                f.write(rnd.reports[sorted(rnd.reports)[0]][0])
            waiting = [os.path.join(extra, "extra.pdf")]
        return [program, "process", "--yes", "--no-show-pdf", "--rename=number", "--duplicate=branch",
                "--no-per-report-csv", "--ats-folder", rnd.spectra] + waiting

    # How long an uninterrupted batch takes: kills fall anywhere within it.
    calibration = Round(os.path.join(top, "calibration"), rng, args.reports)
    started = time.monotonic()
    status, out, err, _ = run_cli(command(calibration), env)
    span = time.monotonic() - started
    if status != 0:
        sys.exit("crash test: the uninterrupted batch failed (%d): %s" % (status, err.decode(errors="replace")))
    check_complete(calibration)

    figures = {"kills": 0, "finished before the kill": 0, "temporary siblings after a kill": 0,
               "rounds with a completed interrupted report": 0, "reports completed from the journal": 0}
    try:
        for k in range(args.kills):
            rnd = Round(os.path.join(top, "round%04d" % k), rng, args.reports)
            _, _, _, killed = run_cli(command(rnd), env, kill_after=rng.uniform(0.0, span * 1.05))
            if not killed:
                figures["finished before the kill"] += 1
            figures["kills"] += 1
            figures["temporary siblings after a kill"] += check_no_partial(rnd, "after kill %d" % k)
            status, out, err, _ = run_cli(command(rnd), env)
            if status != 0:
                raise Failure("rerun %d exited %d: %s" % (k, status, err.decode(errors="replace")))
            completed = out.count(b"completed a report that an interrupted run left")
            if completed:
                figures["rounds with a completed interrupted report"] += 1
                figures["reports completed from the journal"] += completed
            check_no_partial(rnd, "end of round %d" % k)
            check_complete(rnd)
            shutil.rmtree(rnd.root)
    except Failure as failure:
        print("crash test FAILED (seed %d): %s" % (seed, failure))
        print("folders kept in %s" % top)
        return 1
    print("crash test passed (seed %d, %d reports a batch, uninterrupted batch %.2f s)" % (seed, args.reports, span))
    for key, value in figures.items():
        print("  %-45s %d" % (key, value))
    shutil.rmtree(top)
    return 0


if __name__ == "__main__":
    sys.exit(main())

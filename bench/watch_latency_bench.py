#!/usr/bin/env python3
"""The watch's latency: from the moment a writer closes a report PDF in INBOX
to the moment the report's row stands in ARCHIVE's summary, for one report
after another (median and 95th percentile). Beside it the same with the
settle time alone (--settle-only, what the watch did before it asked the
system whether the writer had closed the file), over fewer reports, since
each waits the whole settle time.

    bench/watch_latency_bench.py [--program-folder build/bin] [--reports 200]
                                 [--settle-reports 10] [--settle 5]
    bench/watch_latency_bench.py --wine build-win/bin   # the Windows programs under Wine

The program folder is copied into a temporary folder (its nelvarin-cli and
the converter xdoc2txt/), so that the run keeps its log and settings apart.
Each report is examples/reports/report_a.pdf under a name of its own, which
it keeps (--rename=keep: a hundred copies of one report would run out of
branch numbers). On
Linux it is written in place and closed; under Wine the writer is a Linux
process, whose opens Wine's share modes do not see, so the report is written
beside INBOX and renamed into it (the close is the rename).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REPORT = os.path.join(ROOT, "examples", "reports", "report_a.pdf")


def winpath(path):
    return "Z:" + path.replace("/", "\\")


def rows(summary):
    try:
        with open(summary, "rb") as f:
            return f.read().count(b"\n")
    except FileNotFoundError:
        return 0


def run(args, scratch, count, extra, label):
    inbox = os.path.join(scratch, label, "inbox")
    archive = os.path.join(scratch, label, "archive")
    staging = os.path.join(scratch, label, "staging")
    for d in (inbox, archive, staging):
        os.makedirs(d)
    prog = os.path.join(scratch, "prog")
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(scratch, "run"), XDG_STATE_HOME=os.path.join(scratch, "state"))
    if args.wine:
        cmd = ["wine", os.path.join(prog, "nelvarin-cli.exe"), "watch", winpath(inbox), "--into", winpath(archive)]
    else:
        cmd = [os.path.join(prog, "nelvarin-cli"), "watch", inbox, "--into", archive]
    cmd += ["--quiet", "--no-pairing", "--rename=keep", "--settle=%g" % args.settle, "--rescan=30"] + extra
    watch = subprocess.Popen(cmd, cwd=scratch, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    summary = os.path.join(archive, "_201204_summary.csv")
    with open(REPORT, "rb") as f:
        pdf = f.read()
    latencies = []
    try:
        # The watch is up once it has left its note in INBOX.
        deadline = time.monotonic() + 60
        while not os.path.exists(os.path.join(inbox, "_nelvarin_inbox.txt")):
            if time.monotonic() > deadline or watch.poll() is not None:
                sys.exit("%s: the watch did not start: %s" % (label, watch.stderr.read().decode(errors="replace")))
            time.sleep(0.01)
        for i in range(count):
            before = rows(summary)
            name = "report %03d.pdf" % i
            if args.wine:
                with open(os.path.join(staging, name), "wb") as f:
                    f.write(pdf)
                os.rename(os.path.join(staging, name), os.path.join(inbox, name))
            else:
                with open(os.path.join(inbox, name), "wb") as f:
                    f.write(pdf)
            closed = time.monotonic()
            deadline = closed + args.settle + 60
            # The summary's heading comes with the first row.
            target = before + 1 if before else 2
            while rows(summary) < target:
                if time.monotonic() > deadline:
                    sys.exit("%s: report %d never got its row" % (label, i))
                time.sleep(0.002)
            latencies.append(time.monotonic() - closed)
    finally:
        watch.terminate()
        try:
            watch.wait(30)
        except subprocess.TimeoutExpired:
            watch.kill()
    return latencies


def show(label, latencies):
    ordered = sorted(latencies)
    p95 = ordered[min(len(ordered) - 1, int(round(0.95 * (len(ordered) - 1))))]
    print("%-44s %4d reports   median %6.3f s   95th percentile %6.3f s   max %6.3f s"
          % (label, len(ordered), statistics.median(ordered), p95, ordered[-1]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program-folder", default=os.path.join(ROOT, "build", "bin"))
    parser.add_argument("--wine", metavar="FOLDER", help="the Windows program folder, run under Wine")
    parser.add_argument("--reports", type=int, default=200)
    parser.add_argument("--settle-reports", type=int, default=10)
    parser.add_argument("--settle", type=float, default=5)
    args = parser.parse_args()
    folder = args.wine or args.program_folder
    exe = ".exe" if args.wine else ""
    scratch = tempfile.mkdtemp(prefix="nelvarin-latency.")
    try:
        prog = os.path.join(scratch, "prog")
        os.makedirs(os.path.join(prog, "xdoc2txt"))
        shutil.copy(os.path.join(folder, "nelvarin-cli" + exe), prog)
        shutil.copy(os.path.join(folder, "xdoc2txt", "xdoc2txt" + exe), os.path.join(prog, "xdoc2txt"))
        os.makedirs(os.path.join(scratch, "run"))
        if args.wine:
            os.environ["WINEPREFIX"] = os.path.join(scratch, "prefix")
            os.environ.setdefault("WINEDEBUG", "-all")
            subprocess.run(["wineboot", "-i"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        print("load average: %.2f %.2f %.2f (%d cores)" % (os.getloadavg() + (os.cpu_count(),)))
        print("%s, the real converter, a one-page report (examples/reports/report_a.pdf)"
              % ("under Wine" if args.wine else "Linux"))
        show("taken when its writer closed it", run(args, scratch, args.reports, [], "close"))
        show("settle time alone (--settle-only, %g s)" % args.settle,
             run(args, scratch, args.settle_reports, ["--settle-only"], "settle"))
    finally:
        if args.wine:
            subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL, check=False)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()

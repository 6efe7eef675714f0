#!/usr/bin/env python3
"""Runs two yol binaries side by side on the same sources and compares everything they do.

Usage: bench/compare-yol.py OLD [NEW] [--cases N] [--seed S] [--gen YOL_GEN] [--keep DIR]

OLD is a yol binary, or a commit of this repository, which is then built (Release) in a folder of
its own. NEW defaults to build/yol of the repository, YOL_GEN (the source generator) to
build/yol_gen. The runs are: each case of tests/golden (its arguments and files), each saved input
of the fuzz corpora (fuzz/corpus/assemble with the fuzz target's options, fuzz/corpus/command_line
as argument vectors), and N generated cases (default 3000) of `yol_gen --case`, each with COPY
files and a set of options drawn from the same seed: both dialects, -pn, -pg, -ph, --symbols,
--include, --define, and every --diagnostics form or none. For each run the exit status, standard
output, standard error and every file written (names and bytes) must be equal. Prints a line for
every difference and, last, the counts per kind of run. A tool run by hand, not by CI.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

from compare_support import ROOT, snapshot, split_arguments

ENV = dict(os.environ, SOURCE_DATE_EPOCH="1700000000", LC_ALL="C")


def run(binary, folder, args):
    try:
        p = subprocess.run([binary] + args, cwd=folder, env=ENV, capture_output=True, timeout=60)
        status, out, err = p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired:
        status, out, err = "timeout", b"", b""
    # The elapsed seconds are the one thing two runs may differ in.
    out = b"\n".join(l for l in out.split(b"\n") if not l.startswith(b"Elapsed time"))
    return status, out, err, snapshot(folder)


def compare(old, new, setup, args, work, label, keep):
    results = []
    for binary in (old, new):
        folder = tempfile.mkdtemp(dir=work)
        setup(folder)
        results.append(run(binary, folder, args))
        shutil.rmtree(folder)
    a, b = results
    if a == b:
        return True
    what = [name for name, x, y in zip(("status", "stdout", "stderr", "files"), a, b) if x != y]
    print(f"DIFF {label}: {', '.join(what)}  args={args}")
    if keep:
        target = os.path.join(keep, label.replace("/", "_"))
        os.makedirs(target, exist_ok=True)
        setup(target)
        for side, r in zip(("old", "new"), results):
            with open(os.path.join(target, side + ".out"), "wb") as f:
                f.write(r[1])
            with open(os.path.join(target, side + ".err"), "wb") as f:
                f.write(r[2])
            for name, data in r[3].items():
                with open(os.path.join(target, side + "." + name.replace("/", "_")), "wb") as f:
                    f.write(data)
    return False


def copier(files):
    def setup(folder):
        for name, data in files.items():
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    return setup


def golden_cases():
    golden = os.path.join(ROOT, "tests", "golden")
    for entry in sorted(os.listdir(golden)):
        if not entry.endswith(".yol"):
            continue
        name = entry[:-4]
        files = {entry: open(os.path.join(golden, entry), "rb").read()}
        extra = os.path.join(golden, name + ".files")
        if os.path.isdir(extra):
            for n, data in snapshot(extra).items():
                files[n] = data
        args_file = os.path.join(golden, name + ".args")
        if os.path.exists(args_file):
            args = open(args_file).read().splitlines()
        else:
            args = ["-o" + name, "-l" + name, name]
        yield "golden/" + name, files, args


def corpus_cases():
    corpus = os.path.join(ROOT, "fuzz", "corpus", "assemble")
    for entry in sorted(os.listdir(corpus)):
        source = open(os.path.join(corpus, entry), "rb").read()
        args = ["-ot", "-lt", "--symbols", "--diagnostics=json"]
        at = 1
        if source.startswith(b"*ea"):
            args.append("--dialect=ea")
            at = 3
        if source.startswith(b"*") and source[at:at + 2] == b"-p":
            end = at + 2
            while end < len(source) and source[end:end + 1] in (b"n", b"g", b"h"):
                end += 1
            args.append(source[at:end].decode())
        args.append("t")
        yield "assemble/" + entry, {"t.yol": source}, args
    program = (b"       IDT  'CMDLINE'\nSTART  LI   R1,5\n       AM   R1,R2\n"
               b"       LIST \"side\"\n       JMP  START\n       END\n")
    corpus = os.path.join(ROOT, "fuzz", "corpus", "command_line")
    for entry in sorted(os.listdir(corpus)):
        data = open(os.path.join(corpus, entry), "rb").read()
        args = [a.decode("latin-1") for a in data.split(b"\0")] if data else []
        if any("/" in a or a in ("", ".", "..") for a in args if not a.startswith("-")):
            files = {}
        else:
            files = {a + ".yol": program for a in args if not a.startswith("-") and len(a) < 200}
        yield "command_line/" + entry, files, args


def generated_cases(gen, count, seed):
    for n in range(count):
        case_seed = seed * 100003 + n
        rnd = random.Random(case_seed)
        main = subprocess.run([gen, "--case", str(case_seed)], capture_output=True).stdout
        files = {"case.yol": main,
                 "copy1.yol": subprocess.run([gen, "--case", str(case_seed + 1), "copy"],
                                             capture_output=True).stdout}
        args = []
        if rnd.random() < 0.4:
            args.append("--dialect=ea")
        letters = "".join(c for c in "ngh" if rnd.random() < 0.25)
        if letters or rnd.random() < 0.05:
            args.append("-p" + letters)
        if rnd.random() < 0.3:
            args.append("--symbols")
        if rnd.random() < 0.3:
            args.append("--include=inc")
            files["inc/copy2.yol"] = subprocess.run(
                [gen, "--case", str(case_seed + 2), "copy"], capture_output=True).stdout
        elif rnd.random() < 0.5:
            files["copy2.yol"] = b"       DATA 2\n"
        if rnd.random() < 0.2:
            args.append("--define=COUNT=" + str(rnd.randrange(0, 70000)))
        if rnd.random() < 0.1:
            args.append("--define=E1")
        diagnostics = rnd.choice([None, None, "gnu", "json", "classic"])
        if diagnostics:
            args.append("--diagnostics=" + diagnostics)
        if rnd.random() < 0.9:
            args.append("-ocase")
        if rnd.random() < 0.9:
            args.append("-lcase")
        rnd.shuffle(args)
        args.append("case")
        yield f"generated/{case_seed}", files, args


def build_commit(commit, work):
    tree = os.path.join(work, "old-tree")
    subprocess.run(["git", "-C", ROOT, "worktree", "add", "--detach", tree, commit],
                   check=True, capture_output=True)
    build = os.path.join(work, "old-build")
    subprocess.run(["cmake", "-S", tree, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                    "-DYOL_TESTS=OFF"], check=True, capture_output=True)
    subprocess.run(["cmake", "--build", build, "-j6", "--target", "yol"], check=True,
                   capture_output=True)
    return os.path.join(build, "yol"), tree


def main(argv):
    options = {"--cases": "3000", "--seed": "1", "--gen": os.path.join(ROOT, "build", "yol_gen"),
               "--keep": ""}
    positional = split_arguments(argv, options)
    if not positional or len(positional) > 2:
        print(__doc__, file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="yol-compare-")
    tree = None
    try:
        old = positional[0]
        if not (os.path.isfile(old) and os.access(old, os.X_OK)):
            old, tree = build_commit(old, work)
        old = os.path.abspath(old)
        new = os.path.abspath(positional[1] if len(positional) > 1 else
                              os.path.join(ROOT, "build", "yol"))
        keep = options["--keep"]
        counts = {}
        kinds = [golden_cases(), corpus_cases(),
                 generated_cases(options["--gen"], int(options["--cases"]), int(options["--seed"]))]
        for cases in kinds:
            for label, files, args in cases:
                kind = label.split("/")[0]
                passed, failed = counts.get(kind, (0, 0))
                if compare(old, new, copier(files), args, work, label, keep):
                    passed += 1
                else:
                    failed += 1
                counts[kind] = (passed, failed)
        total_failed = 0
        for kind, (passed, failed) in counts.items():
            print(f"{kind}: {passed} passed, {failed} failed")
            total_failed += failed
        total = sum(p + f for p, f in counts.values())
        print(f"{total - total_failed} passed, {total_failed} failed")
        return 1 if total_failed else 0
    finally:
        if tree is not None:
            subprocess.run(["git", "-C", ROOT, "worktree", "remove", "--force", tree],
                           capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

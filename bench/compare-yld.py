#!/usr/bin/env python3
"""Runs two yld binaries side by side on the same links and compares everything they do.

Usage: bench/compare-yld.py OLD_YLD [NEW_YLD] [--yol YOL] [--links N] [--seed S] [--keep DIR]

NEW_YLD defaults to build/yld and YOL (which assembles the inputs) to build/yol of the
repository. The links are: each case of tests/link_golden, a fixed set of command lines (every
option, good and bad values, bad combinations), and N generated links (default 2000) of
generated modules (relocatable and absolute code, DEFs, REFs, DORG, BSS, odd bytes, SFIRST and
SLAST, cartridge programs) with generated option sets. For each run the exit status, standard
output, standard error and every file written (names and bytes) must be equal; a run whose
arguments hold an option with an empty value is expected to differ when the old binary took it,
and so may the message of a command line with several faults (the checks run in another order).
Prints a line for every difference and, last, "N passed, N failed". A tool run by hand, not by CI.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

from compare_support import ROOT, snapshot, split_arguments


def run(binary, args, inputs, workdir):
    if os.path.exists(workdir):
        shutil.rmtree(workdir)
    os.makedirs(workdir)
    for name, data in inputs.items():
        with open(os.path.join(workdir, name), "wb") as f:
            f.write(data)
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    p = subprocess.run([binary] + args, cwd=workdir, capture_output=True, env=env, timeout=60)
    files = snapshot(workdir)
    for name in inputs:
        if files.get(name) == inputs[name]:
            del files[name]
    return p.returncode, p.stdout, p.stderr, files


def assemble(yol, folder, name, text, extra=()):
    with open(os.path.join(folder, name + ".yol"), "w") as f:
        f.write(text)
    subprocess.run([yol, *extra, "-o" + name, name], cwd=folder, capture_output=True)
    path = os.path.join(folder, name + ".x99")
    return open(path, "rb").read() if os.path.exists(path) else b""


def module_source(rng, index, count, cart=False):
    """A small module named M<index>: DEFs D<index>A.., REFs to DEFs of other modules."""
    lines = ["       IDT  'M%d'" % index]
    defs = ["D%d%s" % (index, c) for c in "ABC"]
    lines.append("       DEF  " + ",".join(defs))
    refs = ["D%dA" % j for j in range(count) if j != index and rng.random() < 0.5]
    if rng.random() < 0.05:
        refs.append("NOSUCH")
    if rng.random() < 0.1:
        refs.append(rng.choice(["VSBW", "KSCAN", "GPLLNK", "UTLTAB"]))
    if refs:
        lines.append("       REF  " + ",".join(refs))
    if rng.random() < 0.15 and index == 0:
        lines.append("       DEF  SFIRST,SLAST,SLOAD")
        lines.append("SFIRST")
        lines.append("SLOAD")
    if cart and index == 0 and rng.random() < 0.5:
        lines += ["       AORG >6000", "       BYTE >AA,1,0,0", "       DATA 0,PROGS,0,0",
                  "PROGS  DATA 0,D0A", "       BYTE 5", "       TEXT 'HELLO'", "       EVEN"]
    body = []
    dorg = []
    for d in defs:
        body.append(d + "   LWPI >8300")
        for _ in range(rng.randint(0, 6)):
            kind = rng.randint(0, 9)
            odd = rng.random() < 0.03  # a byte left at an odd address: refused by the loader
            if kind == 0:
                body.append("       LI   R1,%d" % rng.randint(0, 65535))
            elif kind == 1:
                body.append("       MOV  @%s,R2" % rng.choice(defs + refs))
            elif kind == 2:
                body.append("       BSS  %d" % rng.choice([1, 2, 7, 32, 300, 3000]))
                body += [] if odd else ["       EVEN"]
            elif kind == 3:
                body.append("       BYTE %d,%d,%d" % tuple(rng.randint(0, 255) for _ in range(3)))
                body += [] if odd else ["       EVEN"]
            elif kind == 4:
                body.append("       TEXT 'ABC'")
                body += [] if odd else ["       EVEN"]
            elif kind == 5:
                body.append("       DATA >%04X" % rng.randint(0, 65535))
            elif kind == 6:
                body.append("       DATA %s" % rng.choice(defs + refs))
            elif kind == 7:
                body.append("       B    @%s" % rng.choice(defs))
            elif kind == 8 and not cart and not dorg:
                dorg += ["       DORG >%04X" % rng.choice([0x8300, 0x2000, 0xA000]),
                         "V%d     BSS 4" % index]
            else:
                body.append("       CLR  R%d" % rng.randint(0, 15))
    lines += body
    if any(l == "SFIRST" for l in lines):
        lines.append("SLAST")
    lines += dorg
    if rng.random() < 0.2 and not cart:
        lines.append("       AORG >%04X" % rng.choice([0x2000, 0x3000, 0xA000, 0xB000, 0xF000]))
        lines.append("       DATA 1,2,3")
    lines.append("       END  %s" % defs[0] if rng.random() < 0.5 else "       END")
    return "\n".join(lines) + "\n"


OUTPUT_OPTIONS = ["--ea5", "--bin", "--map", "--equ", "--sym", "--object", "--map-svg", "--disk"]


def generated_link(rng, yol, folder, n):
    count = rng.randint(1, 4)
    cart = rng.random() < 0.25
    inputs = {}
    for i in range(count):
        text = module_source(rng, i, count, cart)
        obj = assemble(yol, folder, "g%dm%d" % (n, i), text)
        inputs["m%d.x99" % i] = obj
    args = []
    if cart:
        args += ["--cart", rng.choice(["GAME", "out/GAME", "G"])]
        if rng.random() < 0.4:
            args += ["--title", rng.choice(["MY GAME", "X"])]
        if rng.random() < 0.2:
            args += ["--bank", "m0.x99" if count == 1 else "m%d.x99" % (count - 1)]
        for o in rng.sample(["--map", "--map-svg", "--sym", "--equ"], rng.randint(0, 3)):
            args += [o, o[2:] + ".out"]
    else:
        chosen = rng.sample(OUTPUT_OPTIONS, rng.randint(1, 4))
        for o in chosen:
            if o == "--disk":
                args += [o, "disk.dsk"]
            elif o == "--ea5":
                args += [o, rng.choice(["PROG1", "PROGA", "P9"])]
            elif o == "--object" and "--disk" in chosen:
                args += [o, "OBJ"]
            else:
                args += [o, o[2:] + ".out"]
        if "--bin" in chosen and rng.random() < 0.3:
            args += ["--range", rng.choice([">A000:>A100", "0x2000:0x4000", "40960:41000"])]
    if rng.random() < 0.3:
        args += ["--base", rng.choice([">A000", ">2000", ">3000", ">F000", ">FFF0"])]
    if rng.random() < 0.4:
        args += ["--entry", rng.choice(["D0A", "D1B", "NOSUCH"])]
    if rng.random() < 0.1:
        args.append("--ea-utilities")
    if rng.random() < 0.05:
        args = ["--dump"]
    files = ["m%d.x99" % i for i in range(count)]
    if cart and "--bank" in args:
        files = files[:-1] or files
    return args + files, inputs


def fixed_links(yol, folder):
    prog = assemble(yol, folder, "prog", "       IDT  'PROG'\n       DEF  START\nSTART  LWPI WS\n"
                    "       B    @START\nWS     BSS  32\n       END\n")
    inputs = {"prog.x99": prog}
    cases = []
    for option in OUTPUT_OPTIONS + ["--range", "--base", "--entry", "--cart", "--title", "--bank"]:
        cases.append([option + "=", "prog.x99"])
        cases.append([option, "", "prog.x99"])
        cases.append(["prog.x99", option])
    cases += [
        ["--help"], ["--version"], ["--help", "--frob"], [], ["--frob", "prog.x99"], ["-x", "prog.x99"],
        ["--dump=1", "prog.x99"], ["--dump", "prog.x99"], ["--dump", "--map", "m", "prog.x99"],
        ["--dump", "--cart", "G", "prog.x99"], ["--dump", "--object", "o", "prog.x99"],
        ["--range", ">A000:>B000", "prog.x99"], ["--bin", "b", "--range", "1:0", "prog.x99"],
        ["--bin", "b", "--range", ">A000:>10000", "prog.x99"], ["--base", ">A001", "prog.x99"],
        ["--base", "0x1G", "prog.x99"], ["--base", "65536", "prog.x99"],
        ["--map", "m", "--sym", "./m", "prog.x99"], ["--map", "prog.x99", "prog.x99"],
        ["prog.x99", "./prog.x99"], ["--cart", "GC.BIN", "prog.x99"], ["--cart", "G", "--ea5", "P", "prog.x99"],
        ["--title", "T", "prog.x99"], ["--bank", "prog.x99", "prog.x99"],
        ["--bank", "a,,b", "--cart", "G", "prog.x99"], ["--disk", "d", "prog.x99"],
        ["--disk", "d", "--ea5", "a/b", "prog.x99"], ["--disk", "d", "--ea5", "P", "--object", "P", "prog.x99"],
        ["--disk", "d", "--ea5", "VERYLONGNAME1", "prog.x99"], ["--ea5", "P", "--map", "P", "prog.x99"],
        ["--cart", "G", "--map", "GC.BIN", "prog.x99"], ["--ma", "m", "prog.x99"],
        ["--ea", "m", "prog.x99"], ["--ea5", "P", "missing.x99"], ["--ea5", "P", "prog"],
        ["--map", "/dev/full", "--ea5", "P", "prog.x99"], ["--map", "/dev/null", "prog.x99"],
        ["--ea5", "P", "--entry", "NOSUCH", "prog.x99"], ["--bin", "nodir/b", "--map", "m", "prog.x99"],
    ]
    links = [(c, inputs) for c in cases]
    # Several faults at once: the message may name another of them first.
    for c in [["--dump", "--range", "1:2", "--map", "m", "prog.x99"],
              ["--dump", "--map", "m", "--bank", "b", "prog.x99"],
              ["--title", "T", "--bank", "b", "--disk", "d", "prog.x99"]]:
        links.append((c, inputs, "several faults"))
    return links


def main():
    argv = sys.argv[1:]
    options = {"--yol": os.path.join(ROOT, "build", "yol"), "--links": "2000", "--seed": "1",
               "--keep": None}
    positional = split_arguments(argv, options)
    if not positional:
        print(__doc__)
        return 2
    old = os.path.abspath(positional[0])
    new = os.path.abspath(positional[1] if len(positional) > 1 else os.path.join(ROOT, "build", "yld"))
    yol = os.path.abspath(options["--yol"])
    top = options["--keep"] or tempfile.mkdtemp(prefix="yld-compare-")
    os.makedirs(top, exist_ok=True)
    src = os.path.join(top, "src")
    os.makedirs(src, exist_ok=True)
    links = []
    golden = os.path.join(ROOT, "tests", "link_golden")
    for case in sorted(os.listdir(golden)):
        d = os.path.join(golden, case)
        inputs = {}
        names = [n[:-4] for n in os.listdir(d) if n.endswith(".yol")]
        if os.path.exists(os.path.join(d, "examples")):
            names_ex = open(os.path.join(d, "examples")).read().split()
        else:
            names_ex = []
        for n in names:
            inputs[n + ".x99"] = assemble(yol, src, n, open(os.path.join(d, n + ".yol")).read())
        for n in names_ex:
            stem = n.rsplit(".", 1)[0]
            inputs[stem + ".x99"] = assemble(yol, src, stem, open(os.path.join(ROOT, "examples", n)).read())
        args = open(os.path.join(d, "args")).read().splitlines()
        links.append((args, inputs))
    links += fixed_links(yol, src)
    rng = random.Random(int(options["--seed"]))
    for n in range(int(options["--links"])):
        links.append(generated_link(rng, yol, src, n))
    passed = failed = expected = 0
    several = 0
    statuses = {}
    for link in links:
        args, inputs = link[0], link[1]
        a = run(old, args, inputs, os.path.join(top, "old"))
        b = run(new, args, inputs, os.path.join(top, "new"))
        statuses[b[0]] = statuses.get(b[0], 0) + 1
        if a == b:
            passed += 1
            continue
        empty_value = any(x.endswith("=") and x.startswith("--") for x in args) or "" in args
        if empty_value and b[0] == 2:
            expected += 1
            continue
        if len(link) > 2 and a[0] == b[0] == 2 and not b[3]:
            several += 1
            continue
        failed += 1
        what = [k for k, x, y in zip(("status", "stdout", "stderr", "files"), a, b) if x != y]
        print("DIFFERS (%s): yld %s" % (", ".join(what), " ".join(args)))
        if "stderr" in what:
            print("  old: %r\n  new: %r" % (a[2][-300:], b[2][-300:]))
    if not options["--keep"]:
        shutil.rmtree(top)
    print("%d links: %d identical, %d empty option values now refused, %d with several faults"
          " reported by another first" % (len(links), passed, expected, several))
    print("new exit statuses: " + ", ".join("%d: %d" % kv for kv in sorted(statuses.items())))
    print("%d passed, %d failed" % (passed + expected + several, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

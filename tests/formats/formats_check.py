#!/usr/bin/env python3
"""Reads every kind of file yld and ydisk write with the readers of ti_readers.py, which were
written apart from the C++ code, and compares what they read with what went in.

    formats_check.py YOL YLD YDISK EXAMPLES_DIR

Exit status 0 when every check holds, 1 otherwise (each fault on a line of its own).
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ti_readers as ti  # noqa: E402
from ti_readers import Bad, w  # noqa: E402

YOL, YLD, YDISK, EXAMPLES = (os.path.abspath(a) for a in sys.argv[1:5])
ENV = dict(os.environ, SOURCE_DATE_EPOCH='1735045200')  # 2024-12-24 13:00:00 UTC
STAMP = (13 << 11, 24 << 9 | 12 << 5 | 24)  # its time and date words
FAULTS = []


def fault(message):
    FAULTS.append(message)
    print("FAULT:", message)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def run(tool, *args, cwd=None, ok=True):
    p = subprocess.run([tool] + list(args), cwd=cwd, env=ENV, capture_output=True)
    if ok and p.returncode != 0:
        fault("%s %s: exit %d: %s" % (os.path.basename(tool), ' '.join(args), p.returncode,
                                     p.stderr.decode(errors='replace').strip()))
    return p


def read_disk(path):
    try:
        return ti.read_disk(read(path))
    except Bad as e:
        fault("%s: %s" % (os.path.basename(path), e))
        return None


def padded(name):
    return name.encode().ljust(10, b' ')


def file_on(disk, name):
    found = [f for f in disk['files'] if f['name'] == padded(name)]
    if not found:
        fault("%s is not on the disk" % name)
    return found[0] if found else None


# ------------------------------------------------------------------------------- disk images

SIZES = [('sssd', 360, 9, 40, 1, 1), ('dssd', 720, 9, 40, 2, 1), ('ssdd', 720, 18, 40, 1, 2),
         ('dsdd', 1440, 18, 40, 2, 2), ('cf', 1600, 20, 80, 1, 1)]


def new_disks(tmp):
    """A new image of each size against its volume sector worked out here."""
    for size, total, per_track, tracks, sides, density in SIZES:
        path = os.path.join(tmp, 'new%s.dsk' % size)
        run(YDISK, 'create', path, '--size', size)
        image = read(path)
        want = bytearray(256)
        want[0:10] = padded('NEW' + size.upper())
        want[0x0A:0x0C] = total.to_bytes(2, 'big')
        want[0x0C:0x14] = bytes([per_track]) + b'DSK ' + bytes([tracks, sides, density])
        for s in list(range(2)) + list(range(total, 1600)):
            want[0x38 + (s >> 3)] |= 1 << (s & 7)
        if len(image) != total * 256 or image[:256] != want or any(image[256:]):
            fault("new %s image: volume sector %s" % (size, image[:0x14].hex(' ')))
        read_disk(path)


def host_records(rnd, internal, variable, length, count):
    """A host file of count records and the records a reader must find."""
    if internal:
        short = length // 2 if variable and count else 0
        blob = bytes(rnd.randrange(256) for _ in range(count * length - short))
        return blob, [blob[i:i + length] for i in range(0, len(blob), length)]
    lines = [bytes(rnd.randrange(0x21, 0x7F) for _ in range(rnd.randrange(length + 1)))
             for _ in range(count)]
    blob = b''.join(line + b'\n' for line in lines)
    return blob, lines if variable else [line.ljust(length) for line in lines]


def variable_sectors(records):
    """Sectors that VARIABLE records take when none crosses a sector and each ends with >FF."""
    sectors, used = (1, 0) if records else (0, 0)
    for r in records:
        if used + len(r) + 2 > 256:
            sectors, used = sectors + 1, 0
        used += len(r) + 1
    return sectors


def every_type(tmp):
    """Files of every type and many sizes onto a disk, read back by sector, extracted again
    (as host files and as TIFILES files), and wrapped by the tifiles command."""
    rnd = random.Random(7)
    kinds = [('program', None)]
    kinds += [((i, v), '%s/%s' % ('int' if i else 'dis', 'var' if v else 'fix'))
              for i in (False, True) for v in (False, True)]
    for kind, word in kinds:
        image = os.path.join(tmp, 'types.dsk')
        run(YDISK, 'create', image, '--size', 'dsdd', '--force')
        cases = []
        if kind == 'program':
            for n in [0, 1, 255, 256, 257, 8192, 40000]:
                data = bytes(rnd.randrange(256) for _ in range(n))
                cases.append(('P%d' % n, 'program', data, data, 0))
        else:
            for length in [2, 3, 80, 127, 128, 129, 254, 255]:
                if kind[1] and length == 255:
                    continue  # a VARIABLE record holds at most 254 bytes
                for count in [0, 1, 2, 3, 50]:
                    blob, records = host_records(rnd, kind[0], kind[1], length, count)
                    cases.append(('R%d_%d' % (length, count), '%s %d' % (word, length), blob,
                                  records, length))
        wrapped = {}
        for name, typ, blob, _, _ in cases:
            host = os.path.join(tmp, name + '.host')
            write(host, blob)
            run(YDISK, 'add', image, host, '--type', typ, '--name', name)
            run(YDISK, 'tifiles', host, '--type', typ, '--name', name, '-o', host + '.tfi')
            wrapped[name] = read(host + '.tfi')
        disk = read_disk(image)
        if not disk:
            continue
        out, out_tifiles = tempfile.mkdtemp(dir=tmp), tempfile.mkdtemp(dir=tmp)
        run(YDISK, 'extract', image, '-o', out)
        run(YDISK, 'extract', image, '-o', out_tifiles, '--tifiles')
        for name, typ, blob, content, length in cases:
            f = file_on(disk, name)
            if f is None:
                continue
            flags = 1 if kind == 'program' else (2 if kind[0] else 0) | (0x80 if kind[1] else 0)
            if (f['flags'], f['reclen'], f['created'], f['updated']) != (
                    flags, length, STAMP, STAMP):
                fault("%s %s: flags %02X, length %d, dates %r" % (
                    typ, name, f['flags'], f['reclen'], (f['created'], f['updated'])))
            if f['content'] != content:
                fault("%s %s: the sectors hold other bytes or records" % (typ, name))
            if kind != 'program' and kind[1] and f['nsect'] != variable_sectors(content):
                fault("%s %s: %d sectors, its records need %d" % (
                    typ, name, f['nsect'], variable_sectors(content)))
            back = read(os.path.join(out, name))
            want = blob if kind == 'program' or kind[0] else b''.join(r + b'\n' for r in content)
            if back != want:
                fault("%s %s: extracted bytes differ" % (typ, name))
            tifiles = read(os.path.join(out_tifiles, name))
            if tifiles != wrapped[name]:
                fault("%s %s: extract --tifiles and tifiles differ" % (typ, name))
            try:
                header, body = ti.read_tifiles(tifiles)
            except Bad as e:
                fault("%s %s: TIFILES: %s" % (typ, name, e))
                continue
            for field in ('flags', 'rps', 'eof', 'reclen', 'l3', 'nsect', 'name', 'created',
                          'updated'):
                if header[field] != f[field]:
                    fault("%s %s: TIFILES %s %r, descriptor %r" % (
                        typ, name, field, header[field], f[field]))
            if body != b''.join(read(image)[s * 256:(s + 1) * 256] for s in f['sectors']):
                fault("%s %s: TIFILES body differs from the sectors" % (typ, name))


def example_header(tmp):
    """The eight-record DIS/FIX 80 file ASHELLO: its TIFILES header, its place on a disk, and the
    older per-file header read back."""
    records = [(b'0%04XASHELLO ' % i).ljust(76) + b'%04d' % (i + 1) for i in range(7)]
    records.append(b':       end'.ljust(80))
    host = os.path.join(tmp, 'ashello.txt')
    write(host, b''.join(r + b'\n' for r in records))
    wrapped = os.path.join(tmp, 'ASHELLO.tfi')
    run(YDISK, 'tifiles', host, '--type', 'dis/fix 80', '--name', 'ASHELLO', '-o', wrapped)
    t = read(wrapped)
    want = bytes.fromhex('07 54 49 46 49 4C 45 53 00 03 00 03 A0 50 08 00 41 53 48 45 4C 4C 4F'
                         ' 20 20 20 00 00 00 00')
    if t[:0x1E] != want or (w(t, 0x1E), w(t, 0x20)) != STAMP or (w(t, 0x22), w(t, 0x24)) != STAMP:
        fault("ASHELLO header: %s" % t[:0x26].hex(' '))
    image = os.path.join(tmp, 'ashello.dsk')
    run(YDISK, 'create', image, '--size', 'sssd')
    run(YDISK, 'add', image, wrapped)
    disk = read_disk(image)
    if disk:
        f = file_on(disk, 'ASHELLO')
        fdr = read(image)[512:768]
        if f and (f['fdr'], fdr[0x1C:0x20], f['content']) != (2, bytes.fromhex('22200000'),
                                                             records):
            fault("ASHELLO on a disk: descriptor in %d, chain %s" % (
                f['fdr'], fdr[0x1C:0x22].hex()))
        old = os.path.join(tmp, 'ashello.v9t9')
        write(old, fdr[:0x1C] + bytes(128 - 0x1C) + t[128:])
        run(YDISK, 'untifiles', old, '-o', old + '.txt')
        if read(old + '.txt') != read(host):
            fault("the older per-file header is read otherwise")


def full_disks(tmp):
    """Many files, holes left by removed ones, a file of many clusters filling the disk."""
    rnd = random.Random(3)
    for size, total, *_ in SIZES:
        image = os.path.join(tmp, 'full%s.dsk' % size)
        run(YDISK, 'create', image, '--size', size)
        names = ['a', 'Z', '~X', '!B', 'AB', 'A', 'ZZZZZZZZZZ', 'F_'] + ['F%03d' % i
                                                                         for i in range(119)]
        rnd.shuffle(names)
        hosts = []
        for i, name in enumerate(names):
            hosts.append(os.path.join(tmp, 'h%d' % i))
            write(hosts[-1], bytes([i]) * rnd.randrange(1, 600 if size != 'sssd' else 300))
        for i, name in enumerate(names):
            run(YDISK, 'add', image, hosts[i], '--type', 'program', '--name', name)
        disk = read_disk(image)
        if not disk:
            continue
        if len(disk['files']) != 127:
            fault("%s: %d files of 127" % (size, len(disk['files'])))
        run(YDISK, 'remove', image, *[f['name'].rstrip(b' ').decode()
                                      for f in disk['files'][::3]])
        disk = read_disk(image)
        if not disk:
            continue
        free = sum(1 for s in range(total) if not disk['bitmap'][s >> 3] >> (s & 7) & 1)
        big = bytes(rnd.randrange(256) for _ in range((free - 1) * 256))
        write(os.path.join(tmp, 'big'), big)
        run(YDISK, 'add', image, os.path.join(tmp, 'big'), '--type', 'program')
        disk = read_disk(image)
        if disk:
            f = file_on(disk, 'BIG')
            if f and (f['content'] != big or len(f['chain']) < 2):
                fault("%s: the file of %d clusters reads back otherwise" % (
                    size, len(f['chain'])))
            if any(not disk['bitmap'][s >> 3] >> (s & 7) & 1 for s in range(total)):
                fault("%s: a full disk with sectors marked free" % size)


# ------------------------------------------------------------------------------- linking

def assemble(tmp, name, source):
    write(os.path.join(tmp, name + '.yol'), source.encode())
    run(YOL, '-o' + name, name, cwd=tmp, ok=False)
    return os.path.join(tmp, name + '.x99')


def module_source(rnd, i, defs_of):
    """A module with DEFs, REFs into other modules and to console addresses, data, BSS, odd
    lengths and absolute parts holding REF uses too."""
    mine = defs_of[i]
    others = [d for j in defs_of if j != i for d in defs_of[j]]
    refs = rnd.sample(others, min(len(others), rnd.randrange(3)))
    refs += rnd.sample(['VDPWA', 'VDPWD', 'GPLWS', 'SCAN', 'PAD', 'SOUND'], rnd.randrange(3))
    lines = ["       IDT  'M%d'" % i, "       DEF  " + ",".join(mine)]
    if refs:
        lines.append("       REF  " + ",".join(refs))
    for d in mine:
        lines.append("%-6s DATA >%04X" % (d, rnd.randrange(65536)))
        for _ in range(rnd.choice([0, 1, 30, 600])):
            lines.append("       DATA " + ",".join(">%04X" % rnd.randrange(65536)
                                                  for _ in range(8)))
        for r in refs:
            lines.append(rnd.choice(["       BL   @%s", "       DATA %s,%s"]).replace('%s', r))
        if rnd.random() < 0.3:
            lines += ["       TEXT 'ABC'", "       EVEN"]
        if rnd.random() < 0.3:
            lines.append("       BSS  %d" % rnd.choice([2, 32, 300]))
    if rnd.random() < 0.3:
        lines.insert(1, "       DEF  A%d" % i)
        lines += ["       AORG >%04X" % rnd.choice([0x2000, 0x3000, 0xF000 + 32 * i]),
                  "A%-5d DATA >1111,%s" % (i, mine[0])]
        lines += ["       DATA %s" % r for r in refs]
        if refs:
            lines += ["       RORG", "       DATA %s" % refs[0]]
    if rnd.random() < 0.2:
        lines.append("       BYTE 1")
    lines.append("       END" + ("  %s" % mine[-1] if rnd.random() < 0.3 else ""))
    return "\n".join(lines) + "\n"


def load_chain(tmp, first, model, entry, label, files=None):
    """Loads option 5 files as the loader does and compares memory with the option 3 model."""
    def get(name):
        if files is not None:
            return files(name)
        path = os.path.join(tmp, name)
        return read(path) if os.path.exists(path) else None

    try:
        memory, loaded, start, names = ti.option5_load(get, first)
    except Bad as e:
        fault("%s: option 5 load: %s" % (label, e))
        return []
    for a in range(65536):
        if loaded[a] != model['loaded'][a] or (loaded[a] and memory[a] != model['mem'][a]):
            fault("%s: option 5 files load >%04X otherwise than the object files" % (label, a))
            break
    if start != entry:
        fault("%s: option 5 start >%04X, entry point >%04X" % (label, start, entry))
    starts = [w(get(n), 4) for n in names]
    if starts[1:] != sorted(starts[1:]):
        fault("%s: files after the first not in address order" % label)
    return names


def linked(tmp, rnd, case, extra):
    count = rnd.randrange(1, 5)
    defs_of = {i: ['D%d_%d' % (i, k) for k in range(rnd.randrange(1, 4))] for i in range(count)}
    objects = [assemble(tmp, 'c%d_%d' % (case, i), module_source(rnd, i, defs_of))
               for i in range(count)]
    if not all(os.path.exists(o) for o in objects):
        fault("case %d: yol wrote no object file" % case)
        return
    names = [os.path.basename(o) for o in objects]
    try:
        model = ti.option3_load([read(o) for o in objects])
    except Bad as e:
        if run(YLD, *names, cwd=tmp, ok=False).returncode == 0:
            fault("case %d: the loader would fail (%s), yld links" % (case, e))
        return
    entry = model['defs']['D0_0']
    first = 'P%dA' % case
    p = run(YLD, '--ea5', first, '--bin', 'c%d.bin' % case, '--entry', 'D0_0', *names, cwd=tmp,
            ok=False)
    if p.returncode:
        if b'both load' not in p.stderr:
            fault("case %d: yld: %s" % (case, p.stderr.decode().strip()))
        return
    load_chain(tmp, first, model, entry, 'case %d' % case)
    used = [a for a in range(65536) if model['loaded'][a]]
    want = bytes(model['mem'][a] if model['loaded'][a] else 0 for a in range(used[0], used[-1] + 1))
    if read(os.path.join(tmp, 'c%d.bin' % case)) != want:
        fault("case %d: the raw image differs from the loaded memory" % case)
    if extra:
        linked_object_and_disk(tmp, case, names, model, entry)


def linked_object_and_disk(tmp, case, names, model, entry):
    """The linked program as one object file, and its files on a disk image made by yld."""
    obj, image = 'c%d_all.x99' % case, 'c%d.dsk' % case
    run(YLD, '--object', obj, '--entry', 'D0_0', *names, cwd=tmp)
    run(YLD, '--ea5', 'Q%dA' % case, '--object', 'Q%dO' % case, '--disk', image, '--entry', 'D0_0',
        *names, cwd=tmp)
    try:
        data = read(os.path.join(tmp, obj))
        again = ti.option3_load([data])
    except (Bad, OSError) as e:
        fault("case %d: the linked object file: %s" % (case, e))
        return
    if again['mem'] != model['mem'] or again['loaded'] != model['loaded'] or any(
            again['defs'].get(n) != v for n, v in model['defs'].items()):
        fault("case %d: the linked object file loads otherwise" % case)
    disk = read_disk(os.path.join(tmp, image))
    if not disk:
        return
    on = {f['name'].rstrip(b' ').decode(): f for f in disk['files']}
    load_chain(tmp, 'Q%dA' % case, model, entry, 'case %d on a disk' % case,
               files=lambda n: on[n]['content'] if n in on and on[n]['flags'] == 1 else None)
    f = on.get('Q%dO' % case)
    records = [r for r in ti.object_records(data) if r]
    if not f or (f['flags'], f['reclen']) != (0, 80) or f['content'] != [r.ljust(80)
                                                                        for r in records]:
        fault("case %d: the object file on the disk is no DIS/FIX 80 copy of it" % case)


def splits(tmp):
    """One absolute range of n bytes at >A000 and the files it takes."""
    for n in [10, 8186, 8188, 9226, 16372, 24000]:
        words = [">%04X" % ((i * 7) & 0xFFFF) for i in range(n // 2)]
        body = "".join("       DATA %s\n" % ",".join(words[i:i + 8])
                       for i in range(0, len(words), 8))
        obj = assemble(tmp, 'split%d' % n, "       IDT  'SPLIT'\n       AORG >A000\n" + body +
                       "       END\n")
        model = ti.option3_load([read(obj)])
        run(YLD, '--ea5', 'S%dA' % n, os.path.basename(obj), cwd=tmp)
        names = load_chain(tmp, 'S%dA' % n, model, 0xA000, 'split %d' % n)
        headers = [read(os.path.join(tmp, x))[:6].hex().upper() for x in names]
        want, address, left = [], 0xA000, n
        while left:
            part = min(left, 8186)
            left -= part
            want.append('%04X%04X%04X' % (0xFFFF if left else 0, part + 6, address))
            address += part
        if headers != want:
            fault("a range of %d bytes: files %s" % (n, headers))


def typer(tmp):
    for name in ['typer', 'typer_screen', 'typer_keys']:
        shutil.copy(os.path.join(EXAMPLES, name + '.yol'), tmp)
        run(YOL, '-o' + name, name, cwd=tmp)
    objects = ['typer.x99', 'typer_screen.x99', 'typer_keys.x99']
    model = ti.option3_load([read(os.path.join(tmp, o)) for o in objects])
    run(YLD, '--ea5', 'TYPER1', '--entry', 'START', *objects, cwd=tmp)
    names = load_chain(tmp, 'TYPER1', model, model['defs']['START'], 'typer')
    if [read(os.path.join(tmp, n))[:6].hex().upper() for n in names] != [
            'FFFF0062A000', 'FFFF0064A07C', '0000002EA0FA']:
        fault("typer: the files' headers")


# ------------------------------------------------------------------------------- cartridges

def cartridges(tmp):
    """ROMs with a header yld makes for names of each parity, banks, and their packages."""
    source = ("       IDT  'GAME'\n       DEF  START\nSTART  LWPI >8300\n       LIMI 0\n"
              "LOOP   JMP  LOOP\n       BYTE 7\n       END\n")
    assemble(tmp, 'game', source)
    assemble(tmp, 'bank1', "       IDT  'B1'\n       DATA 1,2,3\n       BYTE 9\n       END\n")
    for title in ['A', 'AB', 'HELLO CARTRIDGE']:
        run(YLD, '--cart', 'G', '--title', title, '--entry', 'START', 'game.x99', cwd=tmp)
        rom = read(os.path.join(tmp, 'GC.BIN'))
        try:
            programs = ti.check_cart_header(rom)
            if [p[0] for p in programs] != [title.encode()]:
                fault("cartridge %r: programs %r" % (title, programs))
        except Bad as e:
            fault("cartridge %r: %s" % (title, e))
    run(YLD, '--cart', 'T', '--entry', 'START', 'game.x99', '--bank', 'bank1.x99', cwd=tmp)
    run(YLD, '--cart', 'H', '--entry', 'START', 'game.x99', '--bank', 'bank1.x99', '--bank',
        'bank1.x99', cwd=tmp)
    c, d, eight = (read(os.path.join(tmp, f)) for f in ('TC.BIN', 'TD.BIN', 'H8.BIN'))
    if len(c) != 8192 or eight[:8192] != c or eight[8192:16384] != d.ljust(8192, b'\0'):
        fault("banks: TC.BIN of %d bytes, H8.BIN of %d" % (len(c), len(eight)))
    packages(tmp)


def packages(tmp):
    for rpk, roms, board in [('one.rpk', ['GC.BIN'], 'standard'),
                             ('two.rpk', ['TC.BIN', 'TD.BIN'], 'paged'),
                             ('many.rpk', ['H8.BIN'], 'paged378')]:
        if not all(os.path.exists(os.path.join(tmp, r)) for r in roms):
            continue
        run(YDISK, 'rpk', rpk, *roms, '--title', 'T&<>', cwd=tmp)
        try:
            package = ti.check_rpk(os.path.join(tmp, rpk))
            if (package['type'], package['title']) != (board, 'T&<>'):
                fault("%s: board %s, title %r" % (rpk, package['type'], package['title']))
        except Exception as e:  # a damaged archive or XML document
            fault("%s: %s" % (rpk, e))


def main():
    tmp = tempfile.mkdtemp(prefix='formats_check_')
    try:
        new_disks(tmp)
        example_header(tmp)
        every_type(tmp)
        full_disks(tmp)
        typer(tmp)
        splits(tmp)
        options = run(YLD, '--help').stdout.decode()
        extra = '--object' in options and '--disk' in options
        rnd = random.Random(11)
        for case in range(60):
            linked(tmp, rnd, case, extra)
        if '--cart' in options:
            cartridges(tmp)
    finally:
        shutil.rmtree(tmp)
    print("%s" % ("every file read back as written" if not FAULTS else "%d faults" % len(FAULTS)))
    return 1 if FAULTS else 0


if __name__ == '__main__':
    sys.exit(main())

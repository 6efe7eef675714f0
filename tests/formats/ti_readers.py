"""Readers of TI-99/4A files written apart from the C++ code, as the TI's loaders, its disk
software and emulators read them: object files (the option 3 loader), option 5 program files,
V9T9 disk images, TIFILES files, cartridge ROM headers and cartridge packages.

Each reader raises Bad with a message on anything such a reader would refuse or read otherwise,
and returns plain values.
"""
import xml.etree.ElementTree as ET
import zipfile


class Bad(Exception):
    pass


def need(cond, msg):
    if not cond:
        raise Bad(msg)


def w(b, off):
    return (b[off] << 8) | b[off + 1]


# ---------------------------------------------------------------- object files

HEX = set(b"0123456789ABCDEF")
FIELDS = {  # tag -> (hex digits, name chars)
    ord('0'): (4, 8), ord('1'): (4, 0), ord('2'): (4, 0), ord('3'): (4, 6),
    ord('4'): (4, 6), ord('5'): (4, 6), ord('6'): (4, 6), ord('7'): (4, 0),
    ord('8'): (0, 4), ord('9'): (4, 0), ord('A'): (4, 0), ord('B'): (4, 0),
    ord('C'): (4, 0), ord('?'): (4, 0),
}


def object_records(data):
    """Records of an object file in either form (lines or 80-byte records)."""
    if b"\n" in data[:81]:
        recs = []
        for line in data.split(b"\n"):
            if line.endswith(b"\r"):
                line = line[:-1]
            recs.append(line)
        return recs
    return [data[i:i + 80] for i in range(0, len(data), 80)]


def parse_object(data, strict_checksum=True):
    """List of (tag, value, name) items up to ':'; raises on faults."""
    items = []
    for rn, rec in enumerate(object_records(data), 1):
        if rec[:1] == b":":
            return items
        need(len(rec) <= 80, "record %d longer than 80" % rn)
        col = 0
        while True:
            need(col < len(rec), "record %d: no F" % rn)
            t = rec[col]
            if t == ord('F'):
                break
            need(t in FIELDS, "record %d col %d: tag %r" % (rn, col + 1, chr(t)))
            nh, nn = FIELDS[t]
            f = rec[col + 1:col + 1 + nh]
            nm = rec[col + 1 + nh:col + 1 + nh + nn]
            need(len(f) == nh and len(nm) == nn, "record %d: short item" % rn)
            if t == ord('7'):
                need(all(c in HEX for c in f), "bad hex")
                s = sum(rec[:col + 1]) & 0xFFFF
                if strict_checksum:
                    need(((-s) & 0xFFFF) == int(f, 16),
                         "record %d: checksum %s, computed %04X" % (rn, f.decode(), (-s) & 0xFFFF))
            elif t == ord('8'):
                pass
            else:
                need(all(c in HEX for c in f), "record %d col %d bad hex %r" % (rn, col + 1, f))
                items.append((chr(t), int(f, 16), nm.decode('latin-1')))
            col += 1 + nh + nn
        need(col < 76, "record %d: F at column %d" % (rn, col + 1))
    raise Bad("no end-of-file record")


CART_TABLE = {
    'GPLLNK': 0x2100, 'XMLLNK': 0x2104, 'KSCAN': 0x2108, 'VSBW': 0x210C, 'VMBW': 0x2110,
    'VSBR': 0x2114, 'VMBR': 0x2118, 'VWTR': 0x211C, 'DSRLNK': 0x2120, 'LOADER': 0x2124,
    'UTLTAB': 0x2022, 'PAD': 0x8300, 'GPLWS': 0x83E0, 'SCAN': 0x000E, 'SOUND': 0x8400,
    'VDPRD': 0x8800, 'VDPSTA': 0x8802, 'VDPWD': 0x8C00, 'VDPWA': 0x8C02, 'SPCHRD': 0x9000,
    'SPCHWT': 0x9400, 'GRMRD': 0x9800, 'GRMRA': 0x9802, 'GRMWD': 0x9C00, 'GRMWA': 0x9C02,
}


def split_modules(items):
    mods = []
    for it in items:
        if it[0] == '0':
            mods.append([])
        need(mods, "first item is not a module item")
        mods[-1].append(it)
    return mods


def option3_load(files, utilities=True):
    """Load object files (bytes) as the option 3 loader: returns dict with memory,
    loaded mask, bases, defs, entry."""
    mem = bytearray(65536)
    loaded = bytearray(65536)
    fsthi, lsthi, fstlow, lstlow = 0xA000, 0xFFD7, 0x2676, 0x3F38
    defs = {}
    refs = []  # (name, head absolute)
    bases = []
    entry = None
    for data in files:
        for mod in split_modules(parse_object(data)):
            length = mod[0][1]
            name = mod[0][2]
            if fsthi + length - 1 <= lsthi:
                base = fsthi
                fsthi += length
                fsthi += fsthi & 1
            elif fstlow + length <= lstlow:
                base = fstlow
                fstlow += length
                fstlow += fstlow & 1
            else:
                raise Bad("module %s does not fit" % name)
            bases.append((name.strip(), base, length))
            pc = base
            for t, v, nm in mod[1:]:
                if t == '9':
                    pc = v
                elif t == 'A':
                    pc = (v + base) & 0xFFFF
                elif t in 'BC':
                    val = (v + base) & 0xFFFF if t == 'C' else v
                    need(pc % 2 == 0, "word at odd address %04X" % pc)
                    mem[pc] = val >> 8
                    mem[pc + 1] = val & 0xFF
                    loaded[pc] = loaded[pc + 1] = 1
                    pc = (pc + 2) & 0xFFFF
                elif t == '?':
                    raise Bad("undefined word at %04X" % pc)
                elif t in '56':
                    key = nm.rstrip()
                    need(key not in defs, "DEF twice " + key)
                    defs[key] = (v + base) & 0xFFFF if t == '5' else v
                    lstlow -= 8
                elif t in '34':
                    refs.append((nm.rstrip(), (v + base) & 0xFFFF if t == '3' else v))
                elif t in '12':
                    e = (v + base) & 0xFFFF if t == '2' else v
                    if entry is None:
                        entry = e
    for name, head in refs:
        if name in defs:
            val = defs[name]
        elif name in CART_TABLE:
            val = CART_TABLE[name]
        else:
            raise Bad("unresolved " + name)
        a = head
        seen = set()
        while a != 0:
            need(a not in seen and a % 2 == 0 and loaded[a], "bad chain %s at %04X" % (name, a))
            seen.add(a)
            nxt = w(mem, a)
            mem[a] = val >> 8
            mem[a + 1] = val & 0xFF
            a = nxt
    return dict(mem=mem, loaded=loaded, bases=bases, defs=defs, entry=entry)


# ---------------------------------------------------------------- option 5

def next_name(name):
    need(name, "empty name")
    return name[:-1] + chr(ord(name[-1]) + 1)


def option5_load(read_file, first):
    """read_file(name) -> bytes or None.  Returns (mem, loaded, start, names)."""
    mem = bytearray(65536)
    loaded = bytearray(65536)
    name = first
    names = []
    start = None
    while True:
        data = read_file(name)
        need(data is not None, "missing program file " + name)
        need(len(data) >= 6, name + ": shorter than header")
        flag, length, addr = w(data, 0), w(data, 2), w(data, 4)
        need(flag in (0, 0xFFFF), name + ": flag %04X" % flag)
        need(6 <= length <= 8192, name + ": length %d" % length)
        need(length == len(data), name + ": length field %d, file %d" % (length, len(data)))
        need(addr + length - 6 <= 0x10000, name + ": past 64K")
        if start is None:
            start = addr
        for i in range(length - 6):
            need(not loaded[addr + i], name + ": loads %04X twice" % (addr + i))
            mem[addr + i] = data[6 + i]
            loaded[addr + i] = 1
        names.append(name)
        if flag == 0:
            return mem, loaded, start, names
        need(len(names) < 100, "chain too long")
        name = next_name(name)


# ---------------------------------------------------------------- TI file records

def decode_time(t, d):
    return dict(hour=t >> 11, minute=(t >> 5) & 63, second=(t & 31) * 2,
                year=d >> 9, month=(d >> 5) & 15, day=d & 31)


def records_of(flags, rps, eof, reclen, l3, nsect, body, ctx=""):
    """Records of a DATA file from its sectors; checks the descriptor fields."""
    variable = bool(flags & 0x80)
    need(reclen > 0, ctx + "record length 0 for data file")
    if variable:
        need(rps == 256 // (reclen + 1), ctx + "VARIABLE rps %d for len %d" % (rps, reclen))
        need(l3 == nsect, ctx + "VARIABLE level-3 %d, sectors %d" % (l3, nsect))
        recs = []
        for s in range(nsect):
            sec = body[s * 256:(s + 1) * 256]
            p = 0
            while True:
                need(p < 256, ctx + "sector %d without >FF" % s)
                n = sec[p]
                if n == 0xFF:
                    break
                need(n <= reclen, ctx + "record of %d > %d" % (n, reclen))
                need(p + 1 + n < 256, ctx + "record crosses sector")
                recs.append(bytes(sec[p + 1:p + 1 + n]))
                p += 1 + n
            need(all(c == 0 for c in sec[p + 1:]), ctx + "junk after >FF in sector %d" % s)
            if s == nsect - 1:
                need(eof == p, ctx + "VARIABLE eof %d, >FF at %d" % (eof, p))
        if nsect == 0:
            need(eof == 0, ctx + "empty VARIABLE eof %d" % eof)
        return recs
    need(rps == 256 // reclen, ctx + "FIXED rps %d for len %d" % (rps, reclen))
    need(nsect == (l3 + rps - 1) // rps, ctx + "FIXED %d records in %d sectors" % (l3, nsect))
    last = l3 - (nsect - 1) * rps if nsect else 0
    exp_eof = (last * reclen) % 256 if nsect else 0
    need(eof == exp_eof, ctx + "FIXED eof %d, expected %d" % (eof, exp_eof))
    recs = []
    for i in range(l3):
        s, k = divmod(i, rps)
        recs.append(bytes(body[s * 256 + k * reclen:s * 256 + (k + 1) * reclen]))
    # unused space zero
    for s in range(nsect):
        used = (rps if s < nsect - 1 else last) * reclen
        need(all(c == 0 for c in body[s * 256 + used:(s + 1) * 256]),
             ctx + "nonzero fill in sector %d" % s)
    return recs


def file_content(meta, body):
    """meta: flags rps eof reclen l3 nsect; returns bytes (PROGRAM) or list of records."""
    flags, rps, eof, reclen, l3, nsect = (meta[k] for k in
                                          ('flags', 'rps', 'eof', 'reclen', 'l3', 'nsect'))
    need(len(body) >= nsect * 256, "body shorter than sectors")
    if flags & 1:
        need(rps == 0 and reclen == 0 and l3 == 0,
             "PROGRAM rps %d reclen %d l3 %d" % (rps, reclen, l3))
        need(not (flags & 0x82), "PROGRAM with INTERNAL/VARIABLE flags %02X" % flags)
        size = (nsect - 1) * 256 + (eof if eof else 256) if nsect else 0
        need(all(c == 0 for c in body[size:nsect * 256]), "PROGRAM padding not zero")
        return bytes(body[:size])
    return records_of(flags, rps, eof, reclen, l3, nsect, body)


# ---------------------------------------------------------------- TIFILES

def read_tifiles(data):
    need(len(data) >= 128, "short")
    if data[0] == 7 and data[1:8] == b"TIFILES":
        nsect = w(data, 8)
        meta = dict(nsect=nsect, flags=data[10], rps=data[11], eof=data[12], reclen=data[13],
                    l3=data[14] | data[15] << 8, name=data[16:26],
                    created=(w(data, 0x1E), w(data, 0x20)),
                    updated=(w(data, 0x22), w(data, 0x24)))
        need(all(c == 0 for c in data[0x26:128]), "TIFILES >26.. not zero")
        need(data[0x1A:0x1C] == b"\0\0", "TIFILES >1A not zero")
        need(len(data) == 128 + nsect * 256, "TIFILES size %d for %d sectors" % (len(data), nsect))
    else:
        meta = dict(name=data[0:10], flags=data[12], rps=data[13], nsect=w(data, 14),
                    eof=data[16], reclen=data[17], l3=data[18] | data[19] << 8)
        need(all(c == 0 for c in data[0x1C:128]), "old header not zero after >1C")
    return meta, data[128:]


# ---------------------------------------------------------------- disk images

GEOMS = [(360, 9, 40, 1, 1), (720, 9, 40, 2, 1), (720, 18, 40, 1, 2),
         (1440, 18, 40, 2, 2), (1600, 20, 80, 1, 1)]


def ti_name_ok(nm):
    s = nm.rstrip(b" ")
    return 1 <= len(s) <= 10 and all(0x21 <= c < 0x7F and c != ord('.') for c in s)


def read_disk(img, strict_bitmap_tail=True):
    need(len(img) % 256 == 0 and len(img) >= 512, "image size %d" % len(img))
    v = img[0:256]
    total = w(v, 0x0A)
    need(v[0x0D:0x10] == b"DSK", "no DSK")
    need(total * 256 == len(img), "total %d vs image %d sectors" % (total, len(img) // 256))
    geo = (total, v[0x0C], v[0x11], v[0x12], v[0x13])
    need(geo in GEOMS, "geometry %r" % (geo,))
    need(v[0x10] in (0x20, ord('P')), "protection byte %02X" % v[0x10])
    need(ti_name_ok(v[0:10]), "volume name %r" % bytes(v[0:10]))
    need(all(c == 0 for c in v[0x14:0x38]), "reserved >14..>37 not zero")
    bm = v[0x38:0x38 + 200]
    need(len(bm) == 200, "bitmap")

    def used(s):
        return (bm[s >> 3] >> (s & 7)) & 1

    need(used(0) and used(1), "sectors 0/1 not marked")
    if strict_bitmap_tail:
        for s in range(total, 1600):
            need(used(s), "bit of sector %d past end is 0" % s)
    # index
    fdi = img[256:512]
    ptrs = []
    for i in range(128):
        p = w(fdi, 2 * i)
        if p == 0:
            break
        need(i < 127, "index has 128 entries")
        ptrs.append(p)
    else:
        raise Bad("index not ended")
    need(all(c == 0 for c in fdi[2 * len(ptrs):]), "index junk after end")
    owner = {0: 'vol', 1: 'index'}
    files = []
    for p in ptrs:
        need(2 <= p < total, "fdr ptr %d" % p)
        need(p not in owner, "fdr sector %d used twice" % p)
        owner[p] = 'fdr'
        f = img[p * 256:(p + 1) * 256]
        name = bytes(f[0:10])
        need(ti_name_ok(name), "bad file name %r" % name)
        need(b" " not in name.rstrip(b" "), "blank inside name")
        need(f[0x0A:0x0C] == b"\0\0", "ext reclen")
        meta = dict(name=name, flags=f[0x0C], rps=f[0x0D], nsect=w(f, 0x0E), eof=f[0x10],
                    reclen=f[0x11], l3=f[0x12] | f[0x13] << 8,
                    created=(w(f, 0x14), w(f, 0x16)), updated=(w(f, 0x18), w(f, 0x1A)))
        need(meta['flags'] & ~0x8B == 0, "flags %02X" % meta['flags'])
        chain = []
        last = -1
        sectors = []
        for c in range(76):
            b0, b1, b2 = f[0x1C + 3 * c:0x1F + 3 * c]
            if b0 == b1 == b2 == 0:
                break
            start = b0 | (b1 & 0x0F) << 8
            lastoff = b1 >> 4 | b2 << 4
            need(lastoff > last, "%r: cluster offset not increasing" % name)
            n = lastoff - last
            need(start >= 2 and start + n <= total, "%r: cluster %d+%d outside" % (name, start, n))
            for s in range(start, start + n):
                need(s not in owner, "%r: sector %d used twice" % (name, s))
                owner[s] = name
                sectors.append(s)
            chain.append((start, lastoff))
            last = lastoff
        need(all(c == 0 for c in f[0x1C + 3 * len(chain):256]), "%r: junk after chain" % name)
        need(len(sectors) == meta['nsect'],
             "%r: chain %d sectors, fdr says %d" % (name, len(sectors), meta['nsect']))
        body = b"".join(img[s * 256:(s + 1) * 256] for s in sectors)
        meta['content'] = file_content(meta, body)
        meta['sectors'] = sectors
        meta['fdr'] = p
        meta['chain'] = chain
        files.append(meta)
    names = [m['name'] for m in files]
    need(names == sorted(names), "index not sorted: %r" % names)
    need(len(set(names)) == len(names), "duplicate names")
    for s in range(total):
        need(bool(used(s)) == (s in owner), "bitmap sector %d says %d, owner %r" % (
            s, used(s), owner.get(s)))
    return dict(volume=bytes(v[0:10]), total=total, geo=geo, protected=v[0x10] == ord('P'),
                files=files, bitmap=bytes(bm))


# ---------------------------------------------------------------- cartridges

def check_cart_header(rom, base=0x6000, own=False):
    """Check the header of a CPU ROM bank loaded at >6000; return the program list."""
    need(len(rom) >= 16, "ROM shorter than header")
    need(rom[0] == 0xAA, "no >AA")
    end = base + len(rom)

    def rw(a):
        need(base <= a and a + 1 < end, "word at %04X outside ROM" % a)
        return w(rom, a - base)

    need(rom[3] == 0, "reserved byte %02X" % rom[3])
    # A header of the program's own may put its program list at >600C.
    need(own or (w(rom, 12) == 0 and w(rom, 14) == 0), ">600C/>600E not zero")
    progs = []
    a = w(rom, 6)
    seen = set()
    while a:
        need(a % 2 == 0, "entry at odd %04X" % a)
        need(a not in seen, "program list loops")
        seen.add(a)
        link = rw(a)
        start = rw(a + 2)
        need(base <= start < end and start % 2 == 0, "start %04X outside ROM" % start)
        n = rom[a + 4 - base]
        need(1 <= n and a + 5 + n <= end, "name length %d" % n)
        name = bytes(rom[a + 5 - base:a + 5 + n - base])
        need(all(0x20 <= c < 0x7F and not (0x61 <= c <= 0x7A) for c in name),
             "name %r not upper-case ASCII" % name)
        if (5 + n) % 2:
            need(rom[a + 5 + n - base] == 0, "pad byte not zero")
        progs.append((name, start, link))
        a = link
    return progs


# ---------------------------------------------------------------- rpk

def check_rpk(path):
    z = zipfile.ZipFile(path)
    need(z.testzip() is None, "bad member CRC")
    names = z.namelist()
    need('layout.xml' in names, "no layout.xml")
    for i in z.infolist():
        need(i.compress_type in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED), "method")
        need('/' not in i.filename and '\\' not in i.filename, "member path " + i.filename)
    root = ET.fromstring(z.read('layout.xml'))
    need(root.tag == 'romset', "root " + root.tag)
    roms = {}
    for r in root.find('resources'):
        need(r.tag == 'rom', "resource " + r.tag)
        need(r.get('file') in names, "missing member " + str(r.get('file')))
        roms[r.get('id')] = r.get('file')
    pcb = root.find('configuration').find('pcb')
    sockets = {}
    for s in pcb:
        need(s.tag == 'socket', "socket tag")
        need(s.get('uses') in roms, "socket uses unknown id")
        sockets[s.get('id')] = roms[s.get('uses')]
    typ = pcb.get('type')
    need(typ in ('standard', 'paged', 'paged378'), "pcb " + str(typ))
    for sock, f in sockets.items():
        d = z.read(f)
        if sock == 'rom_socket':
            if typ == 'standard':
                need(len(d) <= 8192, "standard ROM %d bytes" % len(d))
            elif typ == 'paged':
                need(len(d) == 8192, "paged first ROM %d" % len(d))
            else:
                need(len(d) > 8192, "paged378 ROM of %d bytes" % len(d))
        elif sock == 'rom2_socket':
            need(typ == 'paged' and len(d) <= 8192, "rom2")
        elif sock == 'grom_socket':
            need(len(d) <= 40960, "grom size")
        else:
            raise Bad("socket " + sock)
    need(typ != 'paged' or 'rom2_socket' in sockets, "paged without rom2")
    title = None
    if 'meta-inf.xml' in names:
        m = ET.fromstring(z.read('meta-inf.xml'))
        need(m.tag == 'meta-inf', "meta root")
        title = m.find('name').text
    return dict(type=typ, sockets=sockets, title=title, members=names)

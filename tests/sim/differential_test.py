#!/usr/bin/env python3
"""Runs short generated programs through ysim and through the reference model of
tms9900_model.py (written from the data sheet apart from the C++ code) and compares PC, WP, ST,
the registers, all of memory, the cycles, the instruction count and the stop.

    differential_test.py YSIM [--count N] [--seed S] [--jobs J] [--machine bare|ti99]
                              [--keep DIR] [--quiet] [--ysim-option=OPTION]...

Each program is a raw image filling the 64 KiB (random words, a workspace of edge values, a few
instructions of test code); a boot at >0200 loads WP, PC and ST with RTWP, and the run stops
after the boot and the test code (--max-instructions, or for some --max-cycles), or earlier by
its own stop. Directed programs add the edges the data sheet singles out. On ti99 the image
lies at >A000->FFFF and the boot first copies the workspace (which may lie in the scratchpad
or the low RAM) and, for a quarter of the programs, the code into the scratchpad; programs
that reach the devices, the console ROM's stand-ins or CRU bits below 1024 are left out, as
the model has none of them. Exit status 0 when every program agrees; otherwise each difference
is listed with the program's words, and 1. --keep DIR keeps the images of the programs that
differ. The defaults are the test's bounded run; larger runs take another --seed and --count.
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tms9900_model as m  # noqa: E402

EDGE = [0x0000, 0x0001, 0x0002, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0xFFFE, 0x00FF, 0xFF00,
        0x0080, 0x7F00, 0x0100, 0x8080, 0x5555, 0xAAAA]

IDLE_WORD = re.compile(rb'\x03[\x40-\x5f]')
BOOT = 0x0200  # LWPI BOOT_WS; RTWP (bare)
BOOT_WS = 0x0220
KEEP_CLEAR = [(0x0200, 0x0240), (0x1FF0, 0x2000)]  # the boot, and the host ports
EXTRA_OPTIONS = []  # --ysim-option: the run's other loops (trace, profile) must agree too
LATCH_RUNNER = None  # --cru-latches: the program that runs with a latch on every CRU bit
# ti99: the boot at >A000, its workspace, the workspace's and the code's words to copy
TI_BOOT, TI_BOOT_WS, TI_STAGE, TI_CODE_STAGE, TI_FREE = 0xA000, 0xA100, 0xA120, 0xA140, 0xA200
TI_RAM = [(0x2000, 0x4000), (0x8300, 0x8400), (0x8000, 0x8300), (0xA000, 0x10000)]


def value(rng):
    return rng.choice(EDGE) if rng.random() < 0.5 else rng.randrange(0x10000)


def words(*ws):
    return list(ws)


class Gen:
    """Instructions with their extra words, all families and addressing modes."""

    def __init__(self, rng):
        self.rng = rng

    def general(self, mode=None, reg=None):
        """(T, register, extra words) of a general operand."""
        rng = self.rng
        t = rng.randrange(4) if mode is None else mode
        r = rng.randrange(16) if reg is None else reg
        if t == 2 and rng.random() < 0.3:
            r = 0  # symbolic @ADDR
        extra = [value(rng)] if t == 2 else []
        return t, r, extra

    def format1(self, top=None):
        rng = self.rng
        top = rng.randrange(4, 16) if top is None else top
        ts, s, se = self.general()
        td, d, de = self.general()
        return [top << 12 | td << 10 | d << 6 | ts << 4 | s] + se + de

    def format3(self, op=None):
        rng = self.rng
        op = rng.randrange(8) if op is None else op
        ts, s, se = self.general()
        return [0x2000 | op << 10 | rng.randrange(16) << 6 | ts << 4 | s] + se

    def jump(self):
        rng = self.rng
        disp = rng.choice([0x00, 0x7F, 0x80, 0xFF, 0x01, 0xFE]) if rng.random() < 0.4 \
            else rng.randrange(256)
        return [0x1000 | rng.randrange(16) << 8 | disp]

    def shift(self):
        rng = self.rng
        count = 0 if rng.random() < 0.35 else rng.randrange(16)
        return [0x0800 | rng.randrange(4) << 8 | count << 4 | rng.randrange(16)]

    def single(self, op=None):
        rng = self.rng
        op = rng.randrange(14) if op is None else op
        ts, s, se = self.general()
        return [0x0400 | op << 6 | ts << 4 | s] + se

    def immediate(self):
        rng = self.rng
        op = rng.choice([0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15])  # IDLE apart
        low = rng.randrange(32) if rng.random() < 0.2 else rng.randrange(16)  # unused bit 4
        w = 0x0200 | op << 5 | low
        if op <= 4 or op in (7, 8):
            return [w, value(rng)]
        return [w]

    def any(self):
        rng = self.rng
        kind = rng.choices(['f1', 'f3', 'jump', 'shift', 'single', 'imm'],
                           [24, 16, 10, 10, 22, 18])[0]
        return {'f1': self.format1, 'f3': self.format3, 'jump': self.jump,
                'shift': self.shift, 'single': self.single, 'imm': self.immediate}[kind]()


class Program:
    def __init__(self, name, code, regs, st, wp, pc, fill, memory=()):
        """fill: the seed of the random words around the program."""
        self.name, self.code, self.regs, self.st, self.wp, self.pc = name, code, regs, st, wp, pc
        self.fill, self.memory = fill, list(memory)

    max_cycles = None  # the run's limit is its instructions, or this many cycles after the boot

    copy_code = False  # ti99: the boot copies the code to pc (the scratchpad)

    def boot_instructions(self, machine):
        if machine == 'bare':
            return 2
        return 18 + (len(self.code) if self.copy_code else 0)

    def instructions(self, machine):
        return self.boot_instructions(machine) + self.count

    def limit(self, machine, instructions=None):
        """ysim's options for the run's limit."""
        if instructions is not None or self.max_cycles is None:
            return ['--max-instructions', str(self.instructions(machine) if instructions is None
                                              else instructions)]
        return ['--max-cycles', str(self.max_cycles + 54 * self.boot_instructions(machine))]

    def image(self, machine):
        """The raw image and its load address."""
        if machine == 'bare':
            img = random_fill(random.Random(self.fill))
            put(img, self.wp, self.regs)
            for a, ws in self.memory:
                put(img, a, ws)
            put(img, self.pc, self.code)
            img[BOOT:BOOT + 6] = struct.pack('>3H', 0x02E0, BOOT_WS, 0x0380)
            put(img, BOOT_WS + 26, [self.wp, self.pc, self.st])
            img[0x1FFC:0x2000] = bytes(4)
            return bytes(img), 0
        # ti99: the image fills >A000->FFFF; the boot copies the workspace from TI_STAGE (it
        # may lie in the scratchpad or the low RAM, outside the image), and the code when it
        # runs in the scratchpad.
        img = bytearray(0x10000)
        img[0xA000:] = random_fill(random.Random(self.fill))[0xA000:]
        for a, ws in self.memory:
            put(img, a, ws)
        boot = []
        for i in range(16):
            boot += [0xC820, TI_STAGE + 2 * i, (self.wp + 2 * i) & 0xFFFF]  # MOV @S,@D
        if self.copy_code:
            for i in range(len(self.code)):
                boot += [0xC820, TI_CODE_STAGE + 2 * i, self.pc + 2 * i]
            put(img, TI_CODE_STAGE, self.code)
        else:
            put(img, self.pc, self.code)
        assert len(boot) < 125
        put(img, TI_BOOT, boot + [0x02E0, TI_BOOT_WS, 0x0380])
        put(img, TI_STAGE, self.regs)
        put(img, TI_BOOT_WS + 26, [self.wp, self.pc, self.st])
        return bytes(img[0xA000:]), 0xA000

    def describe(self):
        return 'WP >%04X PC >%04X ST >%04X code %s regs %s%s' % (
            self.wp, self.pc, self.st, ' '.join('>%04X' % w for w in self.code),
            ' '.join('%04X' % r for r in self.regs),
            ''.join(' mem >%04X: %s' % (a, ' '.join('%04X' % w for w in ws))
                    for a, ws in self.memory))


def put(img, a, ws):
    for w in ws:
        img[a & 0xFFFF] = w >> 8 & 0xFF
        img[(a + 1) & 0xFFFF] = w & 0xFF
        a += 2


def clear_of(rng, first, length, avoid):
    """An even address whose length bytes miss the ranges in avoid."""
    while True:
        a = first() & 0xFFFE
        if all(a + length <= lo or a >= hi for lo, hi in avoid) and a + length <= 0x10000:
            return a


def random_fill(rng):
    fill = bytearray(rng.randbytes(0x10000))
    for found in IDLE_WORD.finditer(fill):  # no IDLE, which would end the run anywhere
        if found.start() % 2 == 0:
            fill[found.start() + 1] = 0x00
    return fill


def ti_address(rng):
    """An address in the TI-99/4A's RAM, mostly."""
    if rng.random() < 0.2:
        return value(rng)
    lo, hi = rng.choices(TI_RAM, [2, 3, 1, 6])[0]
    return rng.randrange(lo, hi)


def random_program(rng, index, machine='bare'):
    gen = Gen(rng)
    code, count = [], rng.choice([1, 1, 2, 3, 4, 8])
    for _ in range(count):
        code += gen.any()
    if machine == 'ti99':
        wp = rng.choice([lambda: rng.randrange(0x8300, 0x83E1),
                         lambda: rng.randrange(0x2000, 0x3FE0),
                         lambda: rng.randrange(TI_FREE, 0xFFE0), lambda: 0xFFE0])() & 0xFFFE
        avoid = [(wp, wp + 32)] if rng.random() < 0.9 else []
        copy_code = rng.random() < 0.25
        if copy_code:  # fetches from the scratchpad cost no wait states
            pc = clear_of(rng, lambda: rng.randrange(0x8300, 0x83C0), 2 * len(code), avoid)
        else:
            pc = clear_of(rng, lambda: rng.randrange(TI_FREE, 0xFFF0), 2 * len(code) + 2, avoid)
        regs = [ti_address(rng) if rng.random() < 0.7 else value(rng) for _ in range(16)]
        regs[12] = rng.randrange(0x0900, 0x2000)  # CRU bits no device answers
        st = rng.randrange(0x10000) & 0xFC00
        p = Program('ti99 %d' % index, code, regs, st, wp, pc, rng.randrange(1 << 30))
        p.count, p.copy_code = count, copy_code
        if rng.random() < 0.1:
            p.max_cycles = rng.randrange(1, 60 * count)
        return p
    placement = rng.random()
    if placement < 0.15:  # workspace wrapping past >FFFF, or ending at it
        wp = rng.choice([0xFFE0, 0xFFF0, 0xFFFE, 0xFFE2])
    else:
        wp = clear_of(rng, lambda: rng.randrange(0x80, 0xFFE0), 32, KEEP_CLEAR)
    avoid = KEEP_CLEAR + ([] if rng.random() < 0.1 else [(wp, wp + 32)])
    pc = clear_of(rng, lambda: rng.randrange(0x80, 0xFFF0), 2 * len(code) + 2, avoid)
    regs = [value(rng) for _ in range(16)]
    if rng.random() < 0.5:  # pointers into the code and workspace: operands that overlap them
        for _ in range(rng.randrange(1, 4)):
            regs[rng.randrange(16)] = rng.choice([pc, wp, wp + 1, pc + 2, wp + 30]) & 0xFFFF
    st = rng.randrange(0x10000) & 0xFC0F if rng.random() < 0.8 else value(rng)
    p = Program('random %d' % index, code, regs, st, wp, pc, rng.randrange(1 << 30))
    p.count = count
    if rng.random() < 0.1:
        p.max_cycles = rng.randrange(1, 40 * count)
    return p


def directed_programs(rng):
    """The edges the data sheet singles out, each in a program of its own."""
    out = []

    def add(name, code, count, regs=None, st=0, wp=0x8300, pc=0x4000, memory=()):
        r = list(regs or [])
        r += [value(rng) for _ in range(16 - len(r))]
        p = Program(name, code, r, st, wp, pc, rng.randrange(1 << 30), memory)
        p.count = count
        out.append(p)

    # Shifts by R0: a count of 0 in the instruction takes R0's low four bits, 0 meaning 16.
    for op in range(4):
        for n in range(16):
            for v in (0x8001, 0x7FFF, 0x5555, rng.randrange(0x10000)):
                add('shift %d by R0=%d' % (op, n), [0x0800 | op << 8 | 0x03], 1,
                    [0xFFF0 | n, 0, 0, v])
        for c in range(16):
            add('shift %d by %d' % (op, c), [0x0800 | op << 8 | c << 4 | 0x05], 1,
                [0, 0, 0, 0, 0, rng.choice(EDGE)])
    # DIV: overflow when the divisor is not above the dividend's high word.
    for divisor, high, low in [(0, 0, 5), (1, 0, 0xFFFF), (1, 1, 0), (2, 1, 0xFFFF),
                               (0xFFFF, 0xFFFE, 0xFFFF), (0xFFFF, 0xFFFF, 0), (7, 3, 0x1234),
                               (0x8000, 0x7FFF, 0xFFFF), (3, 3, 3), (0x100, 0, 0)]:
        for mode, extra, regs in [(0, [], [divisor]), (1, [], [0xA000]), (2, [0xA000], [0])]:
            add('DIV >%04X into >%04X%04X' % (divisor, high, low),
                [0x3C00 | 4 << 6 | mode << 4] + extra, 1, regs + [0] * (4 - len(regs)) +
                [high, low], memory=[(0xA000, [divisor])])
    for a, b in [(0, 0), (0xFFFF, 0xFFFF), (0x8000, 2), (0x1234, 0x5678)]:
        add('MPY >%04X >%04X' % (a, b), [0x3800 | 15 << 6 | 1], 1, [0, a] + [0] * 13 + [b])
    # Auto-increment of the register both operands use, word and byte.
    for top in (0xC, 0xD, 0x8, 0x9, 0xA, 0xB):
        for addr in (0x9000, 0x9001, 0x8310, 0x8300):
            add('%X *R1+,*R1+ from >%04X' % (top, addr),
                [top << 12 | 3 << 10 | 1 << 6 | 3 << 4 | 1], 1, [0, addr])
            add('%X *R1+,R1 from >%04X' % (top, addr), [top << 12 | 1 << 6 | 3 << 4 | 1], 1,
                [0, addr])
            add('%X R1,*R1+ from >%04X' % (top, addr), [top << 12 | 3 << 10 | 1 << 6 | 1], 1,
                [0, addr])
    # X of X of X, X of an instruction with an immediate or an address after the X.
    x_r1 = 0x0481  # X R1
    for inner in ([0x0202], [0x0A11], [0xC0A0], [0x1001], [0x0680 | 0x2], [0x0400 | 0x2],
                  [0x3C01], [0x2C00 | 0x1], [0x0347], [0x0200]):
        add('X >%04X' % inner[0], [x_r1, 0x1234, 0x5678], 1, [0, inner[0], 0x9000, 0x9000])
        add('X X >%04X' % inner[0], [x_r1, 0x1234, 0x5678], 1, [0, x_r1 + 1, inner[0], 0x9000])
        add('X X X >%04X' % inner[0], [x_r1, 0x1234, 0x5678], 1,
            [0, x_r1 + 1, x_r1 + 2, inner[0]])
    for inner in (0x0000, 0x0100, 0x0C00):  # X of X of an illegal word: both X count
        add('X X >%04X' % inner, [x_r1 | 0x10], 1, [0, 0x9000, 0x0482, 0x1000],
            memory=[(0x9000, [0x0493]), (0x1000, [inner])])
    # Jumps that wrap around the address space.
    for pc, disp in [(0xFFFC, 0x7F), (0xFFFE, 0x00), (0x0080, 0x80), (0xFF80, 0x3F),
                     (0x0100, 0xBF)]:
        for cond in range(13):
            add('jump %d >%02X at >%04X' % (cond, disp, pc), [0x1000 | cond << 8 | disp], 1,
                st=rng.randrange(0x10000) & 0xFC00, pc=pc)
    # Byte operations at odd addresses and on registers.
    for top in (0x5, 0x7, 0x9, 0xB, 0xD, 0xF):
        for a in (0x9001, 0x9000, 0x8301, 0x831F):
            add('byte %X at >%04X' % (top, a), [top << 12 | 2 << 10 | 0 << 6 | 3 << 4 | 2, a], 1,
                [0, 0, a ^ 1])
    # BLWP, XOP, RTWP and a workspace that wraps.
    for wp in (0xFFE0, 0xFFF0, 0xFFFE):
        add('BLWP R14 with WP >%04X' % wp, [0x0400 | 14], 1, [value(rng) for _ in range(16)], wp=wp)
        add('XOP *R1+ with WP >%04X' % wp, [0x2C00 | 5 << 6 | 3 << 4 | 1], 2, wp=wp)
        add('RTWP with WP >%04X' % wp, [0x0380], 1, wp=wp)
    # CRU: LDCR and STCR of every count, SBO/SBZ/TB.
    for c in range(16):
        for mode in (0, 3):
            add('LDCR count %d mode %d' % (c, mode), [0x3000 | c << 6 | mode << 4 | 2], 1,
                [0, 0, rng.choice([0x9000, 0x9001, 0x0001, 0x8000, 0xFF00])])
            add('STCR count %d mode %d' % (c, mode), [0x3400 | c << 6 | mode << 4 | 2], 1,
                [0, 0, rng.choice([0x9000, 0x9001, 0x0001, 0x8000, 0xFF00])])
    # ABS, NEG, INC, DEC on the edges.
    for op in (5, 6, 7, 8, 9, 10, 13):  # SINGLE: NEG INV INC INCT DEC DECT ABS
        for v in EDGE:
            add('single %d of >%04X' % (op, v), [0x0400 | op << 6 | 1], 1, [0, v])
    # IDLE, LIMI, RSET and the bits the data sheet leaves unused.
    for w in (0x0340, 0x0350, 0x0300, 0x0310, 0x0360, 0x0381, 0x03A0, 0x03C0, 0x03E0, 0x03FF,
              0x0210, 0x0230, 0x02F0, 0x02E5):
        add('word >%04X' % w, [w, 0x000F, 0x02C0], 2, st=0xF00A)
    # Instructions whose words run past >FFFE into >0000.
    for pc, code in [(0xFFFE, [0x0201, 0x8001]), (0xFFFC, [0xC820, 0x9000, 0x9002]),
                     (0xFFFE, [0xA820, 0x9000, 0x9002]), (0xFFFE, [0x02E0, 0x8310]),
                     (0xFFFE, [0x0460, 0x4000]), (0xFFFC, [0x0481, 0x0220, 0x7FFF])]:
        add('>%04X at >%04X' % (code[0], pc), code, 2, [0, 0x0221 if code[0] == 0x0481 else 0],
            pc=pc)
    # The host ports: a store prints or ends the run, by the byte address and the kind of store.
    for top, kind in ((0xD, 'MOVB'), (0xC, 'MOV'), (0xF, 'SOCB'), (0xB, 'AB'), (0x5, 'SZCB')):
        for a in (0x1FFC, 0x1FFD, 0x1FFE, 0x1FFF, 0x1FFB):
            add('%s R1,@>%04X' % (kind, a), [top << 12 | 2 << 10 | 1, a, 0x04C1, 0xC801, a], 3,
                [0, 0x4142])
    for w, a in ((0x04E0, 0x1FFE), (0x0720, 0x1FFC), (0x0560, 0x1FFF), (0x06E0, 0x1FFE),
                 (0x34A0, 0x1FFE), (0x3620, 0x1FFC)):  # CLR SETO INV SWPB, STCR of 2 and 8 bits
        add('word >%04X @>%04X' % (w, a), [w, a, 0xC060, a], 2, [0, 0x1234])
    return out


def cru_programs(rng, count):
    """Bits written and read back, for CRU latches: each count, base and bit order."""
    out = []
    for _ in range(count):
        gen = Gen(rng)
        code = []
        r12 = rng.choice([0, 2, 0x1FFE, 0x1FFF, 0x0100, rng.randrange(0x10000)])
        for _ in range(rng.randrange(2, 8)):
            kind = rng.randrange(6)
            if kind == 0:
                code += [0x3000 | rng.randrange(16) << 6 | rng.choice([0, 1, 3]) << 4 |
                         rng.randrange(1, 11)]  # LDCR
            elif kind == 1:
                code += [0x3400 | rng.randrange(16) << 6 | rng.choice([0, 1, 3]) << 4 |
                         rng.randrange(1, 11)]  # STCR
            elif kind == 2:
                code += [rng.choice([0x1D00, 0x1E00]) | rng.randrange(256)]  # SBO, SBZ
            elif kind == 3:
                code += [0x1F00 | rng.choice([0x00, 0x01, 0xFF, 0x80, 0x7F, rng.randrange(256)])]
            elif kind == 4:  # LI R12: another base, near the ends of the 4,096 bits
                code += [0x020C, rng.choice([0, 2, 0x1FFE, 0x1FF0, 0x0FFE, 0x1000, value(rng)])]
            else:
                code += gen.any()
        count = 0
        i = 0
        while i < len(code):  # instructions, from their first words
            w = code[i]
            i += 1 + (1 if 0x0200 <= w < 0x0300 and (w >> 5) & 0xF <= 4 else 0)
            if w >= 0x4000 or 0x0400 <= w < 0x0800 or 0x2000 <= w < 0x4000:
                i += ((w >> 4) & 3 == 2) + (w >= 0x4000 and (w >> 10) & 3 == 2)
            count += 1
        regs = [value(rng) for _ in range(16)]
        regs[12] = r12
        for r in range(1, 11):
            if rng.random() < 0.5:
                regs[r] = rng.choice([0x9000, 0x9001, 0x8310, 0x8311])
        p = Program('cru %d' % len(out), code, regs, rng.randrange(0x10000) & 0xFC0F, 0x8300,
                    0x4000, rng.randrange(1 << 30))
        p.count = count + rng.randrange(3)
        out.append(p)
    return out


def run_model(p, machine, initial=None):
    """The model's final state, or None when the program reaches what the model leaves out."""
    image, base = p.image(machine)
    ti99 = machine == 'ti99'
    mem = m.Memory(image, base, ti99=ti99, initial=initial)
    cpu = m.Tms9900(mem, m.CruAbove1024() if ti99 else
                    m.CruLatches() if LATCH_RUNNER else m.CruOpenBus())
    cpu.wp, cpu.pc = 0x83E0, BOOT if machine == 'bare' else base
    try:
        if p.max_cycles is None:
            stop = cpu.run(max_instructions=p.instructions(machine))
        else:
            stop = cpu.run(max_cycles=int(p.limit(machine)[1]))
        regs = [mem.peek(cpu.wp + 2 * i) for i in range(16)]
    except m.NotComparable:
        return None
    except AssertionError as e:  # the model's own access count disagrees with the data sheet
        return {'model-error': str(e)}
    return {'pc': cpu.pc, 'wp': cpu.wp, 'st': cpu.st, 'registers': regs, 'cycles': cpu.cycles,
            'instructions': cpu.instructions, 'stop': stop.reason, 'exit': stop.status,
            'memory': mem.dump(0, 0x10000), 'printed': bytes(mem.printed)}


def run_ysim(ysim, p, machine, folder, instructions=None):
    image, base = p.image(machine)
    tag = '%d-%s' % (id(p), instructions)
    img, state, dump = (os.path.join(folder, tag + s) for s in ('.bin', '.json', '.dump'))
    with open(img, 'wb') as f:
        f.write(image)
    entry = BOOT if machine == 'bare' else base
    if LATCH_RUNNER:
        command = [LATCH_RUNNER, img, str(base), str(entry), str(p.instructions(machine)), state,
                   dump]
    else:
        command = [ysim, '--machine', machine, '--load', '>%04X' % base, '--entry', '>%04X' % entry,
                   *p.limit(machine, instructions), *EXTRA_OPTIONS, '--state', state,
                   '--dump', '0:65536', dump, img]
    r = subprocess.run(command, capture_output=True, timeout=60)
    try:
        with open(state) as f:
            got = json.load(f)
        with open(dump, 'rb') as f:
            got['memory'] = f.read()
    except OSError:
        return {'failed': r.returncode, 'stderr': r.stderr.decode(errors='replace')}
    finally:
        for path in (img, state, dump):
            if os.path.exists(path):
                os.unlink(path)
    got['printed'] = r.stdout
    got['exit-status'] = r.returncode
    return got


def differences(want, got):
    if 'model-error' in want:
        return ['model: ' + want['model-error']]
    if 'failed' in got:
        return ['ysim failed (%d): %s' % (got['failed'], got['stderr'].strip())]
    out = []
    for key in ('stop', 'exit', 'pc', 'wp', 'st', 'cycles', 'instructions', 'printed'):
        if want[key] != got.get(key):
            fmt = (lambda v: '>%04X' % v) if key in ('pc', 'wp', 'st') else repr
            out.append('%s: model %s, ysim %s' % (key, fmt(want[key]), fmt(got.get(key))))
    if got.get('exit-status') != want['exit']:
        out.append('exit status: model %d, ysim %s' % (want['exit'], got.get('exit-status')))
    for i, (a, b) in enumerate(zip(want['registers'], got['registers'])):
        if a != b:
            out.append('R%d: model >%04X, ysim >%04X' % (i, a, b))
    if want['memory'] != got['memory']:
        diff = [a for a in range(0, 0x10000, 2)
                if want['memory'][a:a + 2] != got['memory'][a:a + 2]]
        out.append('memory differs at %d words: %s' % (len(diff), ' '.join(
            '>%04X (model %s, ysim %s)' % (a, want['memory'][a:a + 2].hex(),
                                           got['memory'][a:a + 2].hex()) for a in diff[:4])))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('ysim')
    ap.add_argument('--count', type=int, default=2500, help='random programs')
    ap.add_argument('--seed', type=int, default=9900)
    ap.add_argument('--jobs', type=int, default=os.cpu_count() or 2)
    ap.add_argument('--machine', default='bare', choices=['bare', 'ti99'])
    ap.add_argument('--keep', help='a folder for the images of programs that differ')
    ap.add_argument('--quiet', action='store_true')
    ap.add_argument('--ysim-option', action='append', default=[],
                    help='an option more for each ysim run, such as --profile=/dev/null')
    ap.add_argument('--cru-latches', metavar='RUNNER',
                    help='run on RUNNER (cru_latch_runner: bare, a latch on every CRU bit) '
                    'instead of YSIM')
    args = ap.parse_args()
    EXTRA_OPTIONS.extend(args.ysim_option)
    global LATCH_RUNNER
    LATCH_RUNNER = args.cru_latches
    if LATCH_RUNNER and args.machine != 'bare':
        ap.error('--cru-latches runs the bare machine')
    rng = random.Random(args.seed)
    programs = directed_programs(rng) if args.machine == 'bare' else []
    directed = len(programs)
    programs += [random_program(rng, i, args.machine) for i in range(args.count)]
    cru = 0
    if LATCH_RUNNER:
        programs = [p for p in programs if p.max_cycles is None]  # the runner takes no cycle limit
        cru = args.count
        programs += cru_programs(rng, cru)
    faults = skipped = 0
    shm = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(dir=shm) as folder, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        def compare(p):
            initial = None
            if args.machine == 'ti99':  # the console's words and scratchpad as the run starts
                initial = run_ysim(args.ysim, p, args.machine, folder, 0)['memory']
            want = run_model(p, args.machine, initial)
            if want is None:
                return None
            return differences(want, run_ysim(args.ysim, p, args.machine, folder))

        runs = [(p, pool.submit(compare, p)) for p in programs]
        for p, future in runs:
            found = future.result()
            if found is None:
                skipped += 1
            elif found:
                faults += 1
                if faults <= 50 or not args.quiet:
                    print('DIFFERENCE in %s: %s' % (p.name, p.describe()))
                    for line in found:
                        print('    ' + line)
                if args.keep:
                    os.makedirs(args.keep, exist_ok=True)
                    image, _ = p.image(args.machine)
                    with open(os.path.join(args.keep, '%s.bin' % p.name.replace(' ', '_')
                                           .replace('>', '').replace('*', 's').replace(',', '_')
                                           .replace('+', 'p').replace('=', '')), 'wb') as f:
                        f.write(image)
    print('%d programs compared (%d directed, %d random%s; seed %d, machine %s), %d left'
          ' out (they reach what the model leaves out): %d differ'
          % (len(programs) - skipped, directed, len(programs) - directed - cru,
             ', %d through CRU latches' % cru if cru else '', args.seed, args.machine, skipped,
             faults))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())

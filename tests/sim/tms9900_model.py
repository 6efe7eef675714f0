"""A reference model of the TMS9900, written from the processor's data sheet apart from the
simulator's C++ code, so that the two can be compared (differential_test.py).

It is meant to be read: one method per instruction family, the status bits set as the data
sheet's table gives them, and every memory access made through read()/write() at its address,
so that both the count of accesses and the wait states follow from what the instruction does.
The data sheet's access count per instruction is checked against the accesses made.

    cpu = Tms9900(Memory(image), cru=CruLatches())
    cpu.wp, cpu.pc, cpu.st = ...
    stop = cpu.run(max_instructions=10)
"""

MASK = 0xFFFF

# Status register bits (bit 0 is the most significant).
L_GT, A_GT, EQ, C, OV, OP, X = 0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200
INT_MASK = 0x000F

# Opcode ranges the TMS9900 does not execute.
ILLEGAL = ((0x0000, 0x01FF), (0x0320, 0x033F), (0x0780, 0x07FF), (0x0C00, 0x0FFF))

# Addressing-mode additions in cycles, by the T field: Rn, *Rn, @ADDR and @ADDR(Rn), *Rn+
# (accesses: 0, 1, 1 or 2, 2; see mode_accesses).
MODE_CYCLES_WORD = (0, 4, 8, 8)
MODE_CYCLES_BYTE = (0, 4, 8, 6)

HOST_PRINT, HOST_EXIT = 0x1FFC, 0x1FFE


def signed(v):
    return v - 0x10000 if v & 0x8000 else v


def signed_byte(v):
    return v - 0x100 if v & 0x80 else v


def odd_parity(byte):
    return bin(byte & 0xFF).count('1') & 1 == 1


class Stop(Exception):
    """Ends a run: reason as ysim's state names it, and the exit status."""

    def __init__(self, reason, status=0, address=None):
        super().__init__(reason)
        self.reason, self.status, self.address = reason, status, address


class NotComparable(Exception):
    """The program reached something this model leaves out (the TI-99/4A's devices, stand-ins
    and CRU bits): its run says nothing about the processor."""


class Memory:
    """64 KiB of RAM (the bare machine), with the host ports at >1FFC->1FFF: a store there
    prints or ends the run instead of being kept, and reads there give zero.

    With ti99=True the TI-99/4A's map: RAM only at >2000->3FFF, >8300->83FF (mirrored from
    >8000) and >A000->FFFF; the memory seen at the start (initial, 64 KiB) gives the console
    ROM's words; other reads give zero and writes outside RAM do nothing; an access to the
    devices at >8400->9FFF is not modelled. Each access outside >0000->1FFF and >8000->83FF
    costs four cycles more."""

    def __init__(self, image=b'', base=0, ti99=False, initial=None):
        self.ram = bytearray(initial if initial is not None else 0x10000)
        self.ti99 = ti99
        self.loaded = bytearray(0x8000)  # per word: loaded or written since
        self.printed = bytearray()
        self.exit_status = None
        assert base % 2 == 0 and base + len(image) <= 0x10000
        self.ram[base:base + len(image)] = image
        self.loaded[base >> 1:(base + len(image) + 1) >> 1] = b'\1' * ((len(image) + 1) >> 1)
        if base <= HOST_PRINT < base + len(image) or ti99:
            self.ram[HOST_PRINT:HOST_PRINT + 4] = bytes(4)
        # On the TI-99/4A an image lies in RAM, and not in the scratchpad's mirrors.
        assert not ti99 or all(self.is_ram(a) and not 0x8000 <= a < 0x8300
                               for a in (base, base + len(image) - 1))

    @staticmethod
    def is_port(a):
        return HOST_PRINT <= a <= 0x1FFF

    def is_ram(self, a):
        if not self.ti99:
            return True
        return 0x2000 <= a < 0x4000 or 0x8000 <= a < 0x8400 or a >= 0xA000

    def where(self, a):
        if self.ti99 and 0x8000 <= a < 0x8400:
            return 0x8300 | (a & 0xFF)
        return a

    def wait_states(self, a):
        if not self.ti99:
            return 0
        return 0 if a < 0x2000 or 0x8000 <= a < 0x8400 else 4

    def peek(self, a):
        a &= 0xFFFE
        if self.is_port(a):
            return 0
        if not self.is_ram(a):
            if 0x8400 <= a < 0xA000:
                raise NotComparable('a device at >%04X' % a)
            return self.ram[a] << 8 | self.ram[a + 1] if a < 0x2000 else 0
        m = self.where(a)
        return self.ram[m] << 8 | self.ram[m + 1]

    def poke(self, a, v, byte_address=None):
        """Stores word v at a; byte_address is set when a byte instruction stores (the word
        holds its one changed byte and the other as it was)."""
        a &= 0xFFFE
        if self.is_port(a):
            self.host_port(a, v, byte_address)
            return
        if not self.is_ram(a):
            if 0x8400 <= a < 0xA000:
                raise NotComparable('a device at >%04X' % a)
            return
        m = self.where(a)
        self.ram[m], self.ram[m + 1] = v >> 8, v & 0xFF
        self.loaded[a >> 1] = 1

    def host_port(self, a, v, byte_address):
        if byte_address is None:
            if a == HOST_PRINT:
                self.printed.append(v >> 8)
            else:
                self.exit_status = v & 0xFF
            return
        byte = v >> 8 if byte_address % 2 == 0 else v & 0xFF
        if byte_address == HOST_PRINT:
            self.printed.append(byte)
        elif byte_address >= HOST_EXIT:
            self.exit_status = byte

    def dump(self, first, last):
        whole = bytearray(self.ram)
        whole[HOST_PRINT:HOST_PRINT + 4] = bytes(4)
        if self.ti99:  # the scratchpad's mirrors, and nothing at >4000->7FFF and the devices
            whole[0x8000:0x8300] = whole[0x8300:0x8400] * 3
            whole[0x4000:0x8000] = bytes(0x4000)
            whole[0x8400:0xA000] = bytes(0x1C00)
        return bytes(whole[first:last])



class CruOpenBus:
    """A CRU bus with nothing on it: inputs read zero, outputs go nowhere."""

    def read_bit(self, bit):
        return 0

    def write_bit(self, bit, value):
        pass


class CruAbove1024(CruOpenBus):
    """The TI-99/4A's CRU as far as modelled: bits from 1024 on answer nothing; the 9901 and
    the cards below are left out."""

    def read_bit(self, bit):
        if bit < 1024:
            raise NotComparable('CRU bit %d' % bit)
        return 0

    def write_bit(self, bit, value):
        if bit < 1024:
            raise NotComparable('CRU bit %d' % bit)


class CruLatches:
    """A CRU bus whose every bit reads back the value last written to it."""

    def __init__(self):
        self.bits = bytearray(4096)

    def read_bit(self, bit):
        return self.bits[bit]

    def write_bit(self, bit, value):
        self.bits[bit] = value


# The data sheet's clock cycles and memory accesses, before the addressing-mode additions.
BASE = {
    'A': (14, 4), 'AB': (14, 4), 'C': (14, 3), 'CB': (14, 3), 'S': (14, 4), 'SB': (14, 4),
    'SOC': (14, 4), 'SOCB': (14, 4), 'SZC': (14, 4), 'SZCB': (14, 4), 'MOV': (14, 4),
    'MOVB': (14, 4), 'COC': (14, 3), 'CZC': (14, 3), 'XOR': (14, 4), 'MPY': (52, 5),
    'XOP': (36, 8), 'BLWP': (26, 6), 'B': (8, 2), 'X': (8, 2), 'CLR': (10, 3), 'NEG': (12, 3),
    'INV': (10, 3), 'INC': (10, 3), 'INCT': (10, 3), 'DEC': (10, 3), 'DECT': (10, 3),
    'BL': (12, 3), 'SWPB': (10, 3), 'SETO': (10, 3), 'LI': (12, 3), 'AI': (14, 4),
    'ANDI': (14, 4), 'ORI': (14, 4), 'CI': (14, 3), 'STWP': (8, 2), 'STST': (8, 2),
    'LWPI': (10, 2), 'LIMI': (16, 4), 'IDLE': (12, 1), 'RSET': (12, 1), 'RTWP': (14, 4),
    'CKON': (12, 1), 'CKOF': (12, 1), 'LREX': (12, 1), 'SBO': (12, 2), 'SBZ': (12, 2),
    'TB': (12, 2), 'ABS': (12, 2),
}

FORMAT1 = {0x4: 'SZC', 0x5: 'SZCB', 0x6: 'S', 0x7: 'SB', 0x8: 'C', 0x9: 'CB', 0xA: 'A',
           0xB: 'AB', 0xC: 'MOV', 0xD: 'MOVB', 0xE: 'SOC', 0xF: 'SOCB'}
JUMPS = ['JMP', 'JLT', 'JLE', 'JEQ', 'JHE', 'JGT', 'JNE', 'JNC', 'JOC', 'JNO', 'JL', 'JH', 'JOP']
FORMAT3 = ['COC', 'CZC', 'XOR', 'XOP', 'LDCR', 'STCR', 'MPY', 'DIV']
SINGLE = ['BLWP', 'B', 'X', 'CLR', 'NEG', 'INV', 'INC', 'INCT', 'DEC', 'DECT', 'BL', 'SWPB',
          'SETO', 'ABS']
SHIFTS = ['SRA', 'SRL', 'SLA', 'SRC']
IMMEDIATE = ['LI', 'AI', 'ANDI', 'ORI', 'CI', 'STWP', 'STST', 'LWPI', 'LIMI', None, 'IDLE',
             'RSET', 'RTWP', 'CKON', 'CKOF', 'LREX']


def mnemonic(w):
    """The instruction a word executes as, or None for an illegal opcode."""
    if any(lo <= w <= hi for lo, hi in ILLEGAL):
        return None
    if w >= 0x4000:
        return FORMAT1[w >> 12]
    if w >= 0x2000:
        return FORMAT3[(w >> 10) & 7]
    if w >= 0x1000:
        top = (w >> 8) & 0xF
        return JUMPS[top] if top < 13 else ('SBO', 'SBZ', 'TB')[top - 13]
    if w >= 0x0800:
        return SHIFTS[(w >> 8) & 3]
    if w >= 0x0400:
        return SINGLE[(w >> 6) & 0xF]
    return IMMEDIATE[(w >> 5) & 0xF]


class Tms9900:
    def __init__(self, memory, cru=None):
        self.mem = memory
        self.cru = cru if cru is not None else CruOpenBus()
        self._pc = self._wp = self.st = 0
        self.cycles = 0
        self.instructions = 0
        self.accesses = 0  # of the running instruction
        self.x_depth = 0
        self.idle = False

    # PC and WP hold even addresses: the address bus has no least significant bit.
    @property
    def pc(self):
        return self._pc

    @pc.setter
    def pc(self, v):
        self._pc = v & 0xFFFE

    @property
    def wp(self):
        return self._wp

    @wp.setter
    def wp(self, v):
        self._wp = v & 0xFFFE

    # Memory accesses: each one counted, with its wait states.
    def read(self, a):
        a &= MASK
        self.accesses += 1
        self.cycles += self.mem.wait_states(a)
        return self.mem.peek(a)

    def write(self, a, v, byte_address=None):
        a &= MASK
        self.accesses += 1
        self.cycles += self.mem.wait_states(a)
        self.mem.poke(a, v & MASK, byte_address)

    def reg(self, n):
        return (self.wp + 2 * n) & MASK

    def fetch(self):
        w = self.read(self.pc)
        self.pc = (self.pc + 2) & MASK
        return w

    # Status helpers.
    def set_bits(self, mask, values):
        self.st = (self.st & ~mask & MASK) | (values & mask)

    def compare_zero(self, v, byte=False):
        """L>, A>, EQ from comparing a result with zero (and OP for a byte)."""
        if byte:
            bits = (L_GT if v else 0) | (A_GT if signed_byte(v) > 0 else 0) | (EQ if v == 0 else 0)
            bits |= OP if odd_parity(v) else 0
            self.set_bits(L_GT | A_GT | EQ | OP, bits)
        else:
            bits = (L_GT if v else 0) | (A_GT if signed(v) > 0 else 0) | (EQ if v == 0 else 0)
            self.set_bits(L_GT | A_GT | EQ, bits)

    # Operands: the address a T field and register give; *Rn+ adds 1 for a byte, 2 for a word.
    def operand(self, t, r, byte):
        ra = self.reg(r)
        if t == 0:
            return ra
        if t == 1:
            return self.read(ra)
        if t == 2:
            a = self.fetch()
            if r:
                a = (a + self.read(ra)) & MASK
            return a
        a = self.read(ra)
        self.write(ra, a + (1 if byte else 2))
        return a

    @staticmethod
    def byte_of(word, a):
        return word >> 8 if a % 2 == 0 else word & 0xFF

    @staticmethod
    def with_byte(word, a, byte):
        if a % 2 == 0:
            return (byte << 8) | (word & 0xFF)
        return (word & 0xFF00) | byte

    # The run.
    def run(self, max_instructions=None, max_cycles=None):
        """Runs until a stop; returns it (Stop)."""
        while True:
            if max_instructions is not None and self.instructions >= max_instructions:
                return Stop('max-instructions', 124)
            if max_cycles is not None and self.cycles >= max_cycles:
                return Stop('max-cycles', 124)
            if self.idle:  # waiting for an interrupt at this boundary (the limits come first)
                return Stop('idle', 0)
            try:
                self.step()
            except Stop as stop:
                return stop
            if self.mem.exit_status is not None:
                return Stop('exit', self.mem.exit_status)

    def step(self):
        self.check_runnable(self.pc)
        self.accesses = 0
        self.x_depth = 0
        w = self.fetch()
        name, cycles, accesses = self.execute(w)
        self.cycles += cycles  # the wait states are counted by each access
        assert self.accesses == accesses, (name, hex(w), self.accesses, accesses)
        self.instructions += 1

    def check_runnable(self, a, by_x=False):
        """The machine's stops before an instruction runs from a (or an X runs the word there):
        nothing mapped, a word never loaded or written, an opcode the processor lacks."""
        a &= 0xFFFE
        if not self.mem.is_ram(a):
            if self.mem.ti99 and (not by_x or a < 0x2000):  # console ROM and its stand-ins
                raise NotComparable('a jump to >%04X' % a)
            raise Stop('unmapped', 125, a)
        if not self.mem.loaded[a >> 1]:
            if self.mem.ti99 and 0x8000 <= a < 0x8400:  # the console's start writes here
                raise NotComparable('a jump into the scratchpad at >%04X' % a)
            raise Stop('uninitialised', 125, a)
        if mnemonic(self.mem.peek(a)) is None:
            raise Stop('illegal-opcode', 125, a)

    def execute(self, w):
        """Executes instruction word w (already fetched); returns (name, cycles, accesses):
        the data sheet's clock cycles with the mode additions, and its access count."""
        name = mnemonic(w)
        if w >= 0x4000:
            return self.format1(name, w)
        if w >= 0x2000:
            return self.format3(name, w)
        if w >= 0x1000:
            return self.format2(name, w)
        if w >= 0x0800:
            return self.shift(name, w)
        if w >= 0x0400:
            return self.single(name, w)
        return self.immediate(name, w)

    def mode_accesses(self, t, r):
        if t == 2:
            return 2 if r else 1
        return (0, 1, None, 2)[t]

    def cost(self, name, modes, byte=False):
        cycles, accesses = BASE[name]
        table = MODE_CYCLES_BYTE if byte else MODE_CYCLES_WORD
        for t, r in modes:
            cycles += table[t]
            accesses += self.mode_accesses(t, r)
        return cycles, accesses

    # Two general operands: A, S, C, MOV, SOC, SZC and their byte forms.
    def format1(self, name, w):
        byte = bool(w & 0x1000)
        td, d, ts, s = (w >> 10) & 3, (w >> 6) & 0xF, (w >> 4) & 3, w & 0xF
        sa = self.operand(ts, s, byte)
        sw = self.read(sa)
        da = self.operand(td, d, byte)
        dw = self.read(da)
        base = name.rstrip('B') if byte else name
        if byte:
            sv, dv, top, sign = self.byte_of(sw, sa), self.byte_of(dw, da), 0xFF, 0x80
        else:
            sv, dv, top, sign = sw, dw, MASK, 0x8000
        if base == 'C':
            if byte:
                bits = (L_GT if sv > dv else 0) | (A_GT if signed_byte(sv) > signed_byte(dv) else 0)
                bits |= (EQ if sv == dv else 0) | (OP if odd_parity(sv) else 0)
                self.set_bits(L_GT | A_GT | EQ | OP, bits)
            else:
                bits = (L_GT if sv > dv else 0) | (A_GT if signed(sv) > signed(dv) else 0)
                self.set_bits(L_GT | A_GT | EQ, bits | (EQ if sv == dv else 0))
            cycles, accesses = self.cost(name, [(ts, s), (td, d)], byte)
            return name, cycles, accesses
        if base == 'A':
            total = dv + sv
            r = total & top
            carry = total > top
            overflow = bool(~(sv ^ dv) & (sv ^ r) & sign)
        elif base == 'S':
            r = (dv - sv) & top
            carry = dv >= sv
            overflow = bool((sv ^ dv) & (dv ^ r) & sign)
        elif base == 'SOC':
            r = dv | sv
        elif base == 'SZC':
            r = dv & ~sv & top
        else:  # MOV
            r = sv
        self.compare_zero(r, byte)
        if base in ('A', 'S'):
            self.set_bits(C | OV, (C if carry else 0) | (OV if overflow else 0))
        self.write(da, self.with_byte(dw, da, r) if byte else r, da if byte else None)
        cycles, accesses = self.cost(name, [(ts, s), (td, d)], byte)
        return name, cycles, accesses

    # A general source and a register: COC, CZC, XOR, MPY, DIV; XOP; LDCR, STCR.
    def format3(self, name, w):
        field, ts, s = (w >> 6) & 0xF, (w >> 4) & 3, w & 0xF
        if name in ('LDCR', 'STCR'):
            return self.cru_multiple(name, w)
        if name == 'XOP':
            return self.xop(w)
        sa = self.operand(ts, s, False)
        sv = self.read(sa)
        rd = self.reg(field)
        cycles, accesses = self.cost(name if name != 'DIV' else 'COC', [(ts, s)])
        if name == 'DIV':
            high = self.read(rd)
            if sv <= high:
                self.st |= OV
                return name, 16 + cycles - 14, 3 + accesses - 3
            low = self.read(rd + 2)
            dividend = high << 16 | low
            self.write(rd, dividend // sv)
            self.write(rd + 2, dividend % sv)
            self.st &= ~OV
            return name, 124 + cycles - 14, 6 + accesses - 3
        dv = self.read(rd)
        if name == 'COC':
            self.set_bits(EQ, EQ if sv & dv == sv else 0)
        elif name == 'CZC':
            self.set_bits(EQ, EQ if sv & dv == 0 else 0)
        elif name == 'XOR':
            r = sv ^ dv
            self.compare_zero(r)
            self.write(rd, r)
        else:  # MPY
            product = sv * dv
            self.write(rd, product >> 16)
            self.write(rd + 2, product & MASK)
        return name, cycles, accesses

    def xop(self, w):
        n, ts, s = (w >> 6) & 0xF, (w >> 4) & 3, w & 0xF
        sa = self.operand(ts, s, False)
        self.read(sa)
        new_wp = self.read(0x0040 + 4 * n)
        new_pc = self.read(0x0042 + 4 * n)
        old = (self.wp, self.pc, self.st)
        self.wp = new_wp
        self.write(self.reg(11), sa)
        self.context_save(*old, new_pc)
        self.st |= X
        cycles, accesses = self.cost('XOP', [(ts, s)])
        return 'XOP', cycles, accesses

    def context_save(self, old_wp, old_pc, old_st, new_pc):
        self.write(self.reg(13), old_wp)
        self.write(self.reg(14), old_pc)
        self.write(self.reg(15), old_st)
        self.pc = new_pc

    def cru_multiple(self, name, w):
        count, ts, s = (w >> 6) & 0xF, (w >> 4) & 3, w & 0xF
        count = count or 16
        byte = count <= 8
        sa = self.operand(ts, s, byte)
        word = self.read(sa)
        base = (self.read(self.reg(12)) >> 1) & 0xFFF
        mode_accesses = self.mode_accesses(ts, s)
        mode_cycles = (MODE_CYCLES_BYTE if byte else MODE_CYCLES_WORD)[ts]
        if name == 'LDCR':
            value = self.byte_of(word, sa) if byte else word
            self.compare_zero(value, byte)
            for i in range(count):
                self.cru.write_bit((base + i) & 0xFFF, (value >> i) & 1)
            return name, 20 + 2 * count + mode_cycles, 3 + mode_accesses
        value = 0
        for i in range(count):
            value |= self.cru.read_bit((base + i) & 0xFFF) << i
        self.compare_zero(value, byte)
        self.write(sa, self.with_byte(word, sa, value) if byte else value, sa if byte else None)
        if count == 16:
            cycles = 60
        elif count == 8:
            cycles = 44
        elif count < 8:
            cycles = 42
        else:
            cycles = 58
        return name, cycles + mode_cycles, 4 + mode_accesses

    # Jumps and single CRU bits.
    def format2(self, name, w):
        disp = signed_byte(w & 0xFF)
        if name in ('SBO', 'SBZ', 'TB'):
            bit = ((self.read(self.reg(12)) >> 1) + disp) & 0xFFF
            if name == 'TB':
                self.set_bits(EQ, EQ if self.cru.read_bit(bit) else 0)
            else:
                self.cru.write_bit(bit, 1 if name == 'SBO' else 0)
            return name, 12, 2
        st = self.st
        taken = {
            'JMP': True,
            'JLT': not st & A_GT and not st & EQ,
            'JLE': not st & L_GT or bool(st & EQ),
            'JEQ': bool(st & EQ),
            'JHE': bool(st & L_GT) or bool(st & EQ),
            'JGT': bool(st & A_GT),
            'JNE': not st & EQ,
            'JNC': not st & C,
            'JOC': bool(st & C),
            'JNO': not st & OV,
            'JL': not st & L_GT and not st & EQ,
            'JH': bool(st & L_GT) and not st & EQ,
            'JOP': bool(st & OP),
        }[name]
        if taken:
            self.pc = (self.pc + 2 * disp) & MASK
            return name, 10, 1
        return name, 8, 1

    def shift(self, name, w):
        count, r = (w >> 4) & 0xF, w & 0xF
        cycles, accesses = 12, 3
        if count == 0:
            count = self.read(self.reg(0)) & 0xF or 16
            cycles, accesses = 20, 4
        ra = self.reg(r)
        v = self.read(ra)
        carry = overflow = False
        for _ in range(count):
            if name == 'SLA':
                carry = bool(v & 0x8000)
                nv = (v << 1) & MASK
                overflow |= bool((v ^ nv) & 0x8000)
            elif name == 'SRA':
                carry = bool(v & 1)
                nv = (v >> 1) | (v & 0x8000)
            elif name == 'SRL':
                carry = bool(v & 1)
                nv = v >> 1
            else:  # SRC
                carry = bool(v & 1)
                nv = (v >> 1) | ((v & 1) << 15)
            v = nv
        self.compare_zero(v)
        self.set_bits(C, C if carry else 0)
        if name == 'SLA':
            self.set_bits(OV, OV if overflow else 0)
        self.write(ra, v)
        return name, cycles + 2 * count, accesses

    # One general operand.
    def single(self, name, w):
        t, s = (w >> 4) & 3, w & 0xF
        sa = self.operand(t, s, False)
        cycles, accesses = self.cost(name, [(t, s)])
        if name == 'X':
            return self.execute_x(sa, cycles, accesses)
        v = self.read(sa)
        if name == 'B':
            self.pc = sa
        elif name == 'BL':
            self.write(self.reg(11), self.pc)
            self.pc = sa
        elif name == 'BLWP':
            new_pc = self.read(sa + 2)
            old = (self.wp, self.pc, self.st)
            self.wp = v
            self.context_save(*old, new_pc)
        elif name == 'ABS':
            self.compare_zero(v)
            if v & 0x8000:
                r = (-v) & MASK
                self.set_bits(C | OV, OV if v == 0x8000 else 0)
                self.write(sa, r)
                return name, cycles + 2, accesses + 1  # a negative operand: 14 / 3
            self.set_bits(C | OV, 0)
        elif name in ('CLR', 'SETO', 'SWPB'):
            r = {'CLR': 0, 'SETO': MASK, 'SWPB': ((v << 8) | (v >> 8)) & MASK}[name]
            self.write(sa, r)
        elif name == 'INV':
            r = ~v & MASK
            self.compare_zero(r)
            self.write(sa, r)
        else:  # NEG, INC, INCT, DEC, DECT: added as the ALU adds (C: a carry out)
            operand, addend = {'NEG': (~v & MASK, 1), 'INC': (v, 1), 'INCT': (v, 2),
                               'DEC': (v, MASK), 'DECT': (v, 0xFFFE)}[name]
            total = operand + addend
            r = total & MASK
            overflow = bool(~(operand ^ addend) & (operand ^ r) & 0x8000)
            if name == 'NEG':
                overflow = v == 0x8000
            self.compare_zero(r)
            self.set_bits(C | OV, (C if total > MASK else 0) | (OV if overflow else 0))
            self.write(sa, r)
        return name, cycles, accesses

    def execute_x(self, sa, cycles, accesses):
        """X: the word at the source runs as an instruction; its own fetch is the read X made,
        so it costs its cycles less 4 and its accesses less 1 on top of X's 8 and 2."""
        self.x_depth += 1
        if self.x_depth > 100:  # X executing X without end: no instruction boundary comes
            raise NotComparable('an endless chain of X')
        w = self.read(sa)
        try:
            self.check_runnable(sa, by_x=True)
        except Stop as stop:
            # The X has run (and counts, as ysim counts it); the word it reached stops the run.
            self.cycles += cycles
            self.instructions += 1
            stop.in_x = True
            raise
        try:
            _, inner_cycles, inner_accesses = self.execute(w)
        except Stop as stop:
            if getattr(stop, 'in_x', False):  # an X it executed stopped: this X's part too
                self.cycles += cycles - 4
            raise
        return 'X', cycles + inner_cycles - 4, accesses + inner_accesses - 1

    # Immediates and the instructions without operands.
    def immediate(self, name, w):
        r = w & 0xF
        ra = self.reg(r)
        if name in ('LI', 'AI', 'ANDI', 'ORI', 'CI'):
            imm = self.fetch()
            if name == 'LI':
                self.compare_zero(imm)
                self.write(ra, imm)
            else:
                v = self.read(ra)
                if name == 'CI':
                    bits = (L_GT if v > imm else 0) | (A_GT if signed(v) > signed(imm) else 0)
                    self.set_bits(L_GT | A_GT | EQ, bits | (EQ if v == imm else 0))
                elif name == 'AI':
                    total = v + imm
                    res = total & MASK
                    self.compare_zero(res)
                    overflow = bool(~(v ^ imm) & (v ^ res) & 0x8000)
                    self.set_bits(C | OV, (C if total > MASK else 0) | (OV if overflow else 0))
                    self.write(ra, res)
                else:
                    res = v & imm if name == 'ANDI' else v | imm
                    self.compare_zero(res)
                    self.write(ra, res)
        elif name == 'STWP':
            self.write(ra, self.wp)
        elif name == 'STST':
            self.write(ra, self.st)
        elif name == 'LWPI':
            self.wp = self.fetch()
        elif name == 'LIMI':
            imm = self.fetch()
            self.st = (self.st & ~INT_MASK & MASK) | (imm & INT_MASK)
            # The data sheet counts four accesses; the two beyond the fetches read no operand.
            self.accesses += 2
        elif name == 'RTWP':
            st, pc, wp = self.read(self.reg(15)), self.read(self.reg(14)), self.read(self.reg(13))
            self.st, self.pc, self.wp = st, pc, wp
        elif name == 'RSET':
            self.st &= ~INT_MASK & MASK
        elif name == 'IDLE':
            # Nothing on this bus requests an interrupt, so nothing ends the wait.
            self.idle = True
        return (name,) + BASE[name]

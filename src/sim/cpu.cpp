/*
 * Executes TMS9900 instructions one at a time and keeps count of cycles, instructions and, on
 * request, profile figures. run and step set the limits and dispatch picks one build of run_loop,
 * which takes pending interrupts, checks for stops, fetches a word and passes it to execute. That
 * hands the larger groups to their own methods, which work on shared registers pc_, wp_ and st_
 * and add their cost to cycles_. The workspace registers are in memory, so changing wp_ changes
 * what read_reg and write_reg reach. Code that changes the interrupt mask must call
 * update_interrupt afterwards.
 */
#include "sim/cpu.h"

namespace sim {

using isa::Op;

namespace {

/// The data sheet's base cycles of an instruction (register operands).
constexpr int base_cycles(Op op) { return isa::instruction(op).cycles; }

// The value is compared with zero, unsigned for L> and signed for A>. 0x8000 therefore sets L> but
// not A>, and 0 sets only EQ.
constexpr uint16_t lae_of(uint16_t v) {
  return static_cast<uint16_t>((v != 0 ? ST_LGT : 0) | (static_cast<int16_t>(v) > 0 ? ST_AGT : 0) |
                               (v == 0 ? ST_EQ : 0));
}

// Holds the flags of all 256 byte results, computed at compile time, so that parity needs no
// counting while running.
struct LaeTable {
  uint16_t byte[256] = {};  // L> A> EQ and OP of a byte result
  constexpr LaeTable() {
    for (int b = 0; b < 256; b++) {
      int ones = 0;
      for (int i = 0; i < 8; i++) ones += (b >> i) & 1;
      // A byte with bit 7 set is negative, so 0x80 gets L> without A>; its single one bit also
      // makes the parity odd and sets OP.
      byte[b] = static_cast<uint16_t>((b != 0 ? ST_LGT : 0) | (b > 0 && b < 0x80 ? ST_AGT : 0) |
                                      (b == 0 ? ST_EQ : 0) | (ones & 1 ? ST_OP : 0));
    }
  }
};
constexpr LaeTable LAE_BYTE;

constexpr uint16_t LAE_BITS = ST_LGT | ST_AGT | ST_EQ;

/// L> A> EQ of a comparison of a with b (a the source, the first operand).
constexpr uint16_t compare(uint16_t a, uint16_t b) {
  // With a = 0xFFFF and b = 1, a is larger unsigned but is -1 signed, so L> is set and A> is not.
  return static_cast<uint16_t>((a > b ? ST_LGT : 0) |
                               (static_cast<int16_t>(a) > static_cast<int16_t>(b) ? ST_AGT : 0) |
                               (a == b ? ST_EQ : 0));
}

}  // namespace

Cpu::Cpu(Memory& memory, CruBus& cru)
    : memory_(memory), cru_(cru), pages_(memory.pages()), written_(memory.written_flags()) {
  // Decoding all 65536 words in advance reduces decoding to a table lookup. The counter is wider
  // than 16 bits because it must reach 65536 to end.
  for (uint32_t w = 0; w < 65536; w++) decode_[w] = static_cast<uint8_t>(isa::decode(static_cast<uint16_t>(w)));
}

void Cpu::set_lae(uint16_t v) { st_ = static_cast<uint16_t>((st_ & ~LAE_BITS) | lae_of(v)); }

void Cpu::set_lae_byte(uint16_t b) {
  // Unlike set_lae, this also replaces the parity bit; the other status bits survive.
  st_ = static_cast<uint16_t>((st_ & ~(LAE_BITS | ST_OP)) | LAE_BYTE.byte[b & 0xFF]);
}

// Returns the operand's address and charges the cost of the addressing mode. It has side effects:
// mode 2 consumes a word of the instruction stream and mode 3 changes the register. Call it
// exactly once per operand, in the order source, destination.
uint16_t Cpu::address(unsigned t, unsigned reg, bool byte) {
  switch (t) {
    case 0:
      return reg_address(reg);
    case 1:
      cycles_ += 4;
      return read_reg(reg);
    case 2: {
      cycles_ += 8;
      uint16_t a = fetch();
      // Register 0 cannot index; with it the fetched word is the address itself.
      if (reg != 0) a = static_cast<uint16_t>(a + read_reg(reg));
      return a;
    }
    default: {
      cycles_ += byte ? 6 : 8;
      uint16_t ra = reg_address(reg);
      uint16_t a = rd(ra);
      // The register advances by the operand's size, and the address from before the step is
      // returned.
      wr(ra, static_cast<uint16_t>(a + (byte ? 1 : 2)));
      return a;
    }
  }
}

// Loads a new workspace and program counter from two words at vector and saves the old state in
// the new workspace. Offsets 26, 28 and 30 are twice 13, 14 and 15, so the old wp_, pc_ and st_
// land in R13, R14 and R15, where RTWP finds them.
void Cpu::context_switch(uint16_t vector, bool own_writes) {
  uint16_t new_wp = rd(vector) & 0xFFFE;
  uint16_t new_pc = rd(static_cast<uint16_t>(vector + 2)) & 0xFFFE;
  uint64_t writes = writes_;
  wr(static_cast<uint16_t>(new_wp + 26), wp_);
  wr(static_cast<uint16_t>(new_wp + 28), pc_);
  wr(static_cast<uint16_t>(new_wp + 30), st_);
  // With own_writes the counter returns to its earlier value, so the three saves do not show in
  // it; interrupt asks for this, BLWP and XOP do not.
  if (own_writes) writes_ = writes;
  wp_ = new_wp;
  pc_ = new_pc;
  if (profile_) profile_->words[new_pc >> 1].calls++;
}

void Cpu::interrupt(int level) {
  uint64_t before = cycles_;
  cycles_ += isa::INTERRUPT_COST.cycles.min;
  // Vectors are four bytes apart: level 1 uses address 4, level 2 address 8.
  context_switch(static_cast<uint16_t>(level * 4), true);
  // No instruction made the switch: a profile counts it in the routine it enters.
  if (profile_) profile_->words[pc_ >> 1].cycles += cycles_ - before;
  // Done after the switch, so that R15 receives the old status. The mask drops to one below the
  // level taken: level 2 leaves mask 1, which shuts out another level 2. Level 0 clears the whole
  // status.
  st_ = level > 0 ? static_cast<uint16_t>((st_ & ~ST_MASK) | (level - 1)) : 0;
  update_interrupt();
  // Lets one instruction of the routine run before run_loop accepts the next interrupt.
  inhibit_at_ = instructions_;
  idle_ = false;
}

// JLT and JGT test the signed result A>, while JL, JLE, JH and JHE test the unsigned L>. After
// comparing 0xFFFF with 1, JLT and JH both jump.
bool Cpu::jump_taken(Op op) const {
  uint16_t s = st_;
  switch (op) {
    case Op::JMP: return true;
    case Op::JLT: return !(s & (ST_AGT | ST_EQ));
    case Op::JLE: return !(s & ST_LGT) || (s & ST_EQ);
    case Op::JEQ: return s & ST_EQ;
    case Op::JHE: return s & (ST_LGT | ST_EQ);
    case Op::JGT: return s & ST_AGT;
    case Op::JNE: return !(s & ST_EQ);
    case Op::JNC: return !(s & ST_C);
    case Op::JOC: return s & ST_C;
    case Op::JNO: return !(s & ST_OV);
    case Op::JL: return !(s & (ST_LGT | ST_EQ));
    case Op::JH: return (s & ST_LGT) && !(s & ST_EQ);
    case Op::JOP: return s & ST_OP;
    default: return false;
  }
}

void Cpu::two_operand(Op op, uint16_t w) {
  bool byte = (w & 0x1000) != 0;
  // The source is fully resolved and read before the destination, which matters when both use the
  // same register. With R1 = 0xA000, MOV *R1+,*R1+ reads 0xA000, writes 0xA002 and leaves R1 at
  // 0xA004.
  uint16_t sa = address(isa::source_t(w), isa::source_reg(w), byte);
  uint16_t sw = rd(sa);
  uint16_t da = address(isa::dest_t(w), isa::dest_reg(w), byte);
  uint16_t dw = rd(da);
  cycles_ += 14;
  if (byte) {
    // Memory is read by words; an even address selects the high byte and an odd one the low byte.
    uint16_t s = sa & 1 ? sw & 0xFF : sw >> 8;
    uint16_t d = da & 1 ? dw & 0xFF : dw >> 8;
    uint16_t r;
    switch (op) {
      case Op::SZCB: r = d & ~s & 0xFF; break;
      case Op::SOCB: r = d | s; break;
      case Op::MOVB: r = s; break;
      case Op::CB:
        st_ = static_cast<uint16_t>((st_ & ~(LAE_BITS | ST_OP)) |
                                    compare(static_cast<uint16_t>(s << 8), static_cast<uint16_t>(d << 8)) |
                                    (LAE_BYTE.byte[s] & ST_OP));
        return;
      case Op::AB: {
        unsigned sum = d + s;
        r = sum & 0xFF;
        // Overflow means that both operands have a sign different from the result: 0x7F + 0x01 =
        // 0x80 sets OV but no carry.
        st_ = static_cast<uint16_t>((st_ & ~(ST_C | ST_OV)) | (sum > 0xFF ? ST_C : 0) |
                                    ((s ^ r) & (d ^ r) & 0x80 ? ST_OV : 0));
        break;
      }
      default: {  // SB
        r = (d - s) & 0xFF;
        // Carry here means that no borrow was needed, so equal operands set it. Overflow needs
        // operands of different signs and a result whose sign differs from d.
        st_ = static_cast<uint16_t>((st_ & ~(ST_C | ST_OV)) | (d >= s ? ST_C : 0) |
                                    ((d ^ s) & (d ^ r) & 0x80 ? ST_OV : 0));
        break;
      }
    }
    set_lae_byte(r);
    // The old word goes along because the other half of it must be kept.
    write_byte(da, dw, r);
    return;
  }
  uint16_t r;
  switch (op) {
    case Op::SZC: r = dw & ~sw; break;
    case Op::SOC: r = dw | sw; break;
    case Op::MOV: r = sw; break;
    case Op::C:
      st_ = static_cast<uint16_t>((st_ & ~LAE_BITS) | compare(sw, dw));
      return;
    case Op::A: {
      uint32_t sum = static_cast<uint32_t>(dw) + sw;
      r = static_cast<uint16_t>(sum);
      st_ = static_cast<uint16_t>((st_ & ~(ST_C | ST_OV)) | (sum > 0xFFFF ? ST_C : 0) |
                                  ((sw ^ r) & (dw ^ r) & 0x8000 ? ST_OV : 0));
      break;
    }
    default: {  // S
      r = static_cast<uint16_t>(dw - sw);
      // For example, 0x8000 - 1 = 0x7FFF sets both carry and overflow, while 3 - 5 = 0xFFFE sets
      // neither.
      st_ = static_cast<uint16_t>((st_ & ~(ST_C | ST_OV)) | (dw >= sw ? ST_C : 0) |
                                  ((dw ^ sw) & (dw ^ r) & 0x8000 ? ST_OV : 0));
      break;
    }
  }
  set_lae(r);
  wr(da, r);
}

void Cpu::single_operand(Op op, uint16_t w) {
  uint16_t a = address(isa::source_t(w), isa::source_reg(w), false);
  switch (op) {
    case Op::B:
      cycles_ += base_cycles(Op::B);
      rd(a);
      pc_ = a & 0xFFFE;
      return;
    case Op::BL:
      cycles_ += base_cycles(Op::BL);
      rd(a);
      // By now pc_ is past any address word, so R11 receives the return address. The target was
      // worked out earlier, so BL *R11 still uses the old R11.
      write_reg(11, pc_);
      pc_ = a & 0xFFFE;
      if (profile_) profile_->words[pc_ >> 1].calls++;
      return;
    case Op::BLWP:
      cycles_ += base_cycles(Op::BLWP);
      context_switch(a & 0xFFFE, false);
      // Holds interrupts off until one instruction of the called routine has run.
      inhibit_at_ = instructions_;
      return;
    case Op::X:
      cycles_ += base_cycles(Op::X);
      execute_x(a, rd(a));
      return;
    default:
      break;
  }
  uint16_t v = rd(a);
  uint16_t r;
  // Starts as a copy so that CLR, SETO and SWPB, which do not touch it, leave the status
  // unchanged.
  uint16_t flags = st_;
  switch (op) {
    case Op::CLR: r = 0; break;
    case Op::SETO: r = 0xFFFF; break;
    case Op::INV:
      r = static_cast<uint16_t>(~v);
      flags = static_cast<uint16_t>((flags & ~LAE_BITS) | lae_of(r));
      break;
    case Op::SWPB: r = static_cast<uint16_t>(v << 8 | v >> 8); break;
    case Op::NEG:
      r = static_cast<uint16_t>(-v);
      // Only 0 gives a carry, and only 0x8000 overflows, being its own negative in 16 bits.
      flags = static_cast<uint16_t>((flags & ~(LAE_BITS | ST_C | ST_OV)) | lae_of(r) |
                                    (v == 0 ? ST_C : 0) | (v == 0x8000 ? ST_OV : 0));
      cycles_ += 2;
      break;
    case Op::ABS: {
      // The flags describe the value before the change, so a negative operand leaves A> clear
      // although the result is positive.
      st_ = static_cast<uint16_t>((flags & ~(LAE_BITS | ST_C | ST_OV)) | lae_of(v) |
                                  (v == 0x8000 ? ST_OV : 0));
      // A value that is not negative is left alone: no write takes place and the cost is two
      // cycles lower.
      if (!(v & 0x8000)) {
        cycles_ += 12;
        return;
      }
      cycles_ += 14;
      wr(a, static_cast<uint16_t>(-v));
      return;
    }
    case Op::INC:
    case Op::INCT:
    case Op::DEC:
    case Op::DECT: {
      // Decrements are additions of 0xFFFF or 0xFFFE, which settles their carry: DEC of 1 sums to
      // 0x10000 and sets it, DEC of 0 gives 0xFFFF and clears it.
      uint16_t add = op == Op::INC ? 1 : op == Op::INCT ? 2 : op == Op::DEC ? 0xFFFF : 0xFFFE;
      uint32_t sum = static_cast<uint32_t>(v) + add;
      r = static_cast<uint16_t>(sum);
      flags = static_cast<uint16_t>((flags & ~(LAE_BITS | ST_C | ST_OV)) | lae_of(r) |
                                    (sum > 0xFFFF ? ST_C : 0) |
                                    ((v ^ r) & (add ^ r) & 0x8000 ? ST_OV : 0));
      break;
    }
    default:
      r = v;
      break;
  }
  st_ = flags;
  cycles_ += 10;
  wr(a, r);
}

void Cpu::shift(Op op, uint16_t w) {
  unsigned count = isa::shift_count(w);
  cycles_ += 12;
  // A zero count field takes the count from the low four bits of R0, and zero there means 16. R0 =
  // 0x0010 thus shifts by 16 and costs 12 + 8 + 32 = 52 cycles.
  if (count == 0) {
    count = read_reg(0) & 0xF;
    if (count == 0) count = 16;
    cycles_ += 8;
  }
  cycles_ += 2 * count;
  unsigned reg = isa::source_reg(w);
  uint16_t v = read_reg(reg);
  uint16_t r;
  uint16_t carry;
  uint16_t flags = st_ & ~(LAE_BITS | ST_C);
  switch (op) {
    case Op::SRA: {
      // Widening with the sign keeps a shift by 16 well defined; it leaves 0 or 0xFFFF.
      int32_t s = static_cast<int16_t>(v);
      r = static_cast<uint16_t>(s >> count);
      // The carry is the last bit shifted out: 0x8001 shifted by 1 gives 0xC000 with carry 1.
      carry = (s >> (count - 1)) & 1;
      break;
    }
    case Op::SRL:
      r = static_cast<uint16_t>(static_cast<uint32_t>(v) >> count);
      carry = (v >> (count - 1)) & 1;
      break;
    case Op::SLA: {
      uint32_t wide = static_cast<uint32_t>(v) << count;
      r = static_cast<uint16_t>(wide);
      // In the 32-bit value, the last bit to leave the register stands at bit 16, also for a count
      // of 16.
      carry = (wide >> 16) & 1;
      // The sign bit changes during the shift unless the top count + 1 bits are all equal.
      uint32_t top = (static_cast<uint32_t>(v) << 16) >> (31 - count);
      // For v = 0x4000 and count 1, top is binary 01 and ones is 11. As top is neither 0 nor ones,
      // the sign changed and OV is set.
      uint32_t ones = (1u << (count + 1)) - 1;
      flags &= ~ST_OV;
      if (top != 0 && top != ones) flags |= ST_OV;
      break;
    }
    default:  // SRC
      // Masking both amounts turns a rotation by 16 into one by 0, which returns v and avoids an
      // oversized shift.
      r = static_cast<uint16_t>((v >> (count & 15)) | (v << ((16 - count) & 15)));
      carry = r >> 15;
      break;
  }
  st_ = static_cast<uint16_t>(flags | lae_of(r) | (carry ? ST_C : 0));
  write_reg(reg, r);
}

void Cpu::cru_bit(Op op, uint16_t w) {
  cycles_ += 12;
  // Half of R12 is the base, to which the displacement adds: R12 = 0x0100 and displacement 2
  // address bit 0x82. The mask wraps the sum into the CRU range.
  uint16_t bit = static_cast<uint16_t>(((read_reg(12) >> 1) + isa::displacement(w)) & (CRU_BITS - 1));
  if (op == Op::TB) {
    st_ = static_cast<uint16_t>(cru_.read(bit) ? st_ | ST_EQ : st_ & ~ST_EQ);
  } else {
    cru_writes_++;
    cru_.write(bit, op == Op::SBO);
  }
}

void Cpu::cru_multiple(Op op, uint16_t w) {
  // The field that names a destination register elsewhere holds the bit count here, with 0
  // standing for 16. Up to 8 bits the operand is a byte, which also changes the autoincrement
  // step.
  unsigned count = isa::dest_reg(w);
  if (count == 0) count = 16;
  bool byte = count <= 8;
  uint16_t a = address(isa::source_t(w), isa::source_reg(w), byte);
  uint16_t word = rd(a);
  uint16_t base = (read_reg(12) >> 1) & (CRU_BITS - 1);
  if (op == Op::LDCR) {
    cycles_ += 20 + 2 * count;
    uint16_t v = byte ? (a & 1 ? word & 0xFF : word >> 8) : word;
    cru_writes_++;
    // The lowest bit goes first, to the lowest CRU address: count 3 with v = 5 sends 1, 0, 1. The
    // whole transfer counts as one in cru_writes_.
    for (unsigned i = 0; i < count; i++) cru_.write(static_cast<uint16_t>(base + i), (v >> i) & 1);
    if (byte) set_lae_byte(v);
    else set_lae(v);
    return;
  }
  cycles_ += isa::stcr_cycles(static_cast<int>(count));
  // Starting from zero clears the bits of the operand above count.
  uint16_t v = 0;
  for (unsigned i = 0; i < count; i++) {
    if (cru_.read(static_cast<uint16_t>(base + i))) v = static_cast<uint16_t>(v | 1u << i);
  }
  if (byte) {
    set_lae_byte(v);
    write_byte(a, word, v);
  } else {
    set_lae(v);
    wr(a, v);
  }
}

// Follows the word at a as if it stood in place of the X. A chain of X is walked in a loop rather
// than by recursion, so its length does not use up the stack.
void Cpu::execute_x(uint16_t a, uint16_t target) {
  // The executed instruction's word was read at the target: its cost less its fetch (4 cycles,
  // 1 access) is added. X of X of X... each adds its own part; a chain longer than any that can
  // end never reaches an instruction boundary: the processor hangs there.
  for (int links = 0; Op(decode_[target]) == Op::X; links++) {
    // run_loop tests its limits only between instructions, so a long chain needs its own check.
    if (cycles_ >= cycle_limit_) {
      cut_in_x_ = true;
      halt();
      return;
    }
    if (links == X_CHAIN_LIMIT) {
      hung_ = true;
      halt();
      return;
    }
    cycles_ += base_cycles(Op::X) - 4;
    a = address(isa::source_t(target), isa::source_reg(target), false);
    target = rd(a);
  }
  if (Op(decode_[target]) == Op::ILLEGAL) {
    illegal_ = true;
    // The address of the word itself is reported, not that of the X that led to it.
    illegal_address_ = a;
    halt();
    return;
  }
  cycles_ -= 4;
  // pc_ still points behind the X, so an executed immediate instruction takes its operand from
  // there and a jump counts from there.
  execute(target);
}

void Cpu::execute(uint16_t w) {
  Op op = Op(decode_[w]);
  switch (op) {
    case Op::A: case Op::AB: case Op::C: case Op::CB: case Op::MOV: case Op::MOVB:
    case Op::S: case Op::SB: case Op::SOC: case Op::SOCB: case Op::SZC: case Op::SZCB:
      two_operand(op, w);
      return;
    case Op::JMP: case Op::JLT: case Op::JLE: case Op::JEQ: case Op::JHE: case Op::JGT:
    case Op::JNE: case Op::JNC: case Op::JOC: case Op::JNO: case Op::JL: case Op::JH:
    case Op::JOP:
      if (jump_taken(op)) {
        cycles_ += 10;
        // The displacement counts words from the instruction after the jump. At 0x6000 a
        // displacement of -1 gives 0x6002 - 2, a jump to itself.
        pc_ = static_cast<uint16_t>(pc_ + 2 * isa::displacement(w));
      } else {
        cycles_ += 8;
      }
      return;
    case Op::SBO: case Op::SBZ: case Op::TB:
      cru_bit(op, w);
      return;
    case Op::COC: case Op::CZC: case Op::XOR: {
      uint16_t v = rd(address(isa::source_t(w), isa::source_reg(w), false));
      unsigned d = isa::dest_reg(w);
      uint16_t r = read_reg(d);
      cycles_ += 14;
      // COC sets EQ when each one bit of v is also one in the register; CZC, below, when each of
      // them is zero there. Other flags stay.
      if (op == Op::COC) st_ = static_cast<uint16_t>((v & r) == v ? st_ | ST_EQ : st_ & ~ST_EQ);
      else if (op == Op::CZC) st_ = static_cast<uint16_t>((v & r) == 0 ? st_ | ST_EQ : st_ & ~ST_EQ);
      else {
        r ^= v;
        set_lae(r);
        write_reg(d, r);
      }
      return;
    }
    case Op::XOP: {
      // The address is resolved in the caller's workspace; after the switch it is written to R11
      // of the new one.
      uint16_t a = address(isa::source_t(w), isa::source_reg(w), false);
      rd(a);
      cycles_ += base_cycles(Op::XOP);
      // Vectors start at 0x0040 with four bytes for each number, so XOP 1 uses 0x0044.
      context_switch(static_cast<uint16_t>(0x0040 + 4 * isa::dest_reg(w)), false);
      write_reg(11, a);
      // Set after the switch, so the status saved in R15 is the caller's, without this change.
      st_ |= ST_X;
      inhibit_at_ = instructions_;
      return;
    }
    case Op::LDCR: case Op::STCR:
      cru_multiple(op, w);
      return;
    case Op::MPY: {
      uint16_t v = rd(address(isa::source_t(w), isa::source_reg(w), false));
      unsigned d = isa::dest_reg(w);
      uint32_t product = static_cast<uint32_t>(read_reg(d)) * v;
      cycles_ += base_cycles(Op::MPY);
      // The 32-bit product fills two registers, high word first.
      write_reg(d, static_cast<uint16_t>(product >> 16));
      write_reg(d + 1, static_cast<uint16_t>(product));
      return;
    }
    case Op::DIV: {
      uint16_t divisor = rd(address(isa::source_t(w), isa::source_reg(w), false));
      unsigned d = isa::dest_reg(w);
      uint16_t high = read_reg(d);
      // The quotient would not fit in 16 bits, as with 0x00010000 / 1, where the high word equals
      // the divisor. The test also catches a divisor of 0, and the registers stay as they were.
      if (divisor <= high) {
        cycles_ += 16;
        st_ |= ST_OV;
        return;
      }
      uint32_t dividend = static_cast<uint32_t>(high) << 16 | read_reg(d + 1);
      cycles_ += 124;
      st_ &= ~ST_OV;
      write_reg(d, static_cast<uint16_t>(dividend / divisor));
      write_reg(d + 1, static_cast<uint16_t>(dividend % divisor));
      return;
    }
    case Op::SRA: case Op::SRL: case Op::SLA: case Op::SRC:
      shift(op, w);
      return;
    case Op::BLWP: case Op::B: case Op::X: case Op::CLR: case Op::NEG: case Op::INV:
    case Op::INC: case Op::INCT: case Op::DEC: case Op::DECT: case Op::BL: case Op::SWPB:
    case Op::SETO: case Op::ABS:
      single_operand(op, w);
      return;
    case Op::LI: {
      uint16_t v = fetch();
      cycles_ += 12;
      set_lae(v);
      write_reg(isa::source_reg(w), v);
      return;
    }
    case Op::AI: case Op::ANDI: case Op::ORI: case Op::CI: {
      uint16_t imm = fetch();
      unsigned reg = isa::source_reg(w);
      uint16_t v = read_reg(reg);
      cycles_ += 14;
      if (op == Op::CI) {
        // The register is the first operand, so L> and A> mean that it is larger than the
        // immediate.
        st_ = static_cast<uint16_t>((st_ & ~LAE_BITS) | compare(v, imm));
        return;
      }
      uint16_t r;
      if (op == Op::AI) {
        uint32_t sum = static_cast<uint32_t>(v) + imm;
        r = static_cast<uint16_t>(sum);
        st_ = static_cast<uint16_t>((st_ & ~(ST_C | ST_OV)) | (sum > 0xFFFF ? ST_C : 0) |
                                    ((v ^ r) & (imm ^ r) & 0x8000 ? ST_OV : 0));
      } else {
        r = op == Op::ANDI ? v & imm : v | imm;
      }
      set_lae(r);
      write_reg(reg, r);
      return;
    }
    case Op::STWP: case Op::STST:
      cycles_ += 8;
      write_reg(isa::source_reg(w), op == Op::STWP ? wp_ : st_);
      return;
    case Op::LWPI:
      cycles_ += 10;
      wp_ = fetch() & 0xFFFE;
      return;
    case Op::LIMI:
      cycles_ += 16;
      st_ = static_cast<uint16_t>((st_ & ~ST_MASK) | (fetch() & ST_MASK));
      update_interrupt();
      return;
    case Op::RTWP: {
      cycles_ += 14;
      // R13, R14 and R15 are all read before wp_ changes hands, because read_reg works through
      // wp_.
      uint16_t new_st = read_reg(15);
      uint16_t new_pc = read_reg(14);
      wp_ = read_reg(13) & 0xFFFE;
      pc_ = new_pc & 0xFFFE;
      st_ = new_st;
      update_interrupt();
      return;
    }
    case Op::IDLE:
      cycles_ += 12;
      // run_loop returns IDLE on its next pass unless an interrupt is due, which clears this flag.
      idle_ = true;
      return;
    case Op::RSET:
      cycles_ += 12;
      st_ &= ~ST_MASK;
      update_interrupt();
      return;
    case Op::CKON: case Op::CKOF: case Op::LREX:
      cycles_ += 12;
      return;
    default:
      // A word the TMS9900 does not execute: run() stops before it; here only after an X.
      cycles_ += isa::ILLEGAL_COST.cycles.min;
      return;
  }
}

void Cpu::wait_idle(uint64_t n) {
  cycles_ += n;
  // Waiting time is charged to the instruction executed last. Before the first instruction there
  // is none, hence the test.
  if (profile_ && recent_next_ > 0) profile_->words[recent_[(recent_next_ - 1) % RECENT] >> 1].cycles += n;
}

void Cpu::watch_loop(bool on) {
  watching_ = on;
  // Switching the watch either way forgets the addresses gathered so far.
  loop_count_ = 0;
  update_slow();
}

void Cpu::slow_before(uint16_t pc) {
  // Collects distinct addresses until there are five and then stops, so a count of 5 means more
  // than four and loop_pcs_ needs five entries.
  if (watching_ && loop_count_ <= 4) {
    bool seen = false;
    for (int i = 0; i < loop_count_; i++) seen |= loop_pcs_[i] == pc;
    if (!seen) loop_pcs_[loop_count_++] = pc;
  }
  if (observer_) observer_->before(pc);
}

void Cpu::slow_after(uint16_t pc, uint64_t cycles_before) {
  if (profile_) {
    ProfileCounters::Word& w = profile_->words[pc >> 1];
    w.executions++;
    w.cycles += cycles_ - cycles_before;
  }
  if (observer_) observer_->after(pc);
}

// The path is a template argument so that the plain loop carries no tests for profiling or
// observing.
template <Cpu::Path PATH>
RunExit Cpu::run_loop() {
  constexpr bool SLOW = PATH == Path::OBSERVED;
  // Both limits are checked between instructions, so the last one may run past cycle_end_.
  while (cycles_ < cycle_end_ && instructions_ < instruction_end_) {
    // inhibit_at_ equals the count only until another instruction has started, which gives the
    // one-instruction delay. The continue tests the limits again, as the switch itself cost
    // cycles.
    if (irq_ready_ && inhibit_at_ != instructions_) [[unlikely]] {
      interrupt(request_);
      continue;
    }
    // Must follow the interrupt test; the other way round an idle processor could not be woken.
    if (idle_) [[unlikely]] return RunExit::IDLE;
    uint16_t pc = pc_;
    // Returns before anything is fetched, so another run from the same pc_ stops here again; step
    // gets past by setting the flags aside.
    if (pc_flags_ && pc_flags_[pc >> 1]) [[unlikely]] return RunExit::FLAGGED;
    uint64_t before = cycles_;
    if (SLOW) {
      // The observer sees the state before the instruction word is read.
      if (Op(decode_[memory_.peek_word(pc)]) == Op::ILLEGAL) [[unlikely]] {
        illegal_ = true;
        illegal_address_ = pc;
        return RunExit::ILLEGAL;
      }
      slow_before(pc);
    }
    uint16_t w = fetch();
    if (Op(decode_[w]) == Op::ILLEGAL) [[unlikely]] {
      // Undoes the fetch, so the caller finds pc_ at the illegal word and no cycles charged for
      // it.
      pc_ = pc;
      cycles_ = before;
      illegal_ = true;
      illegal_address_ = pc;
      return RunExit::ILLEGAL;
    }
    // Both rings share one index, so the word is stored before the increment in the next line.
    recent_words_[recent_next_ % RECENT] = w;
    recent_[recent_next_++ % RECENT] = pc;
    // Counted before execution, so that an instruction storing this count in inhibit_at_ blocks
    // interrupts on the next pass.
    instructions_++;
    execute(w);
    if constexpr (PATH == Path::PROFILE) {
      ProfileCounters::Word& counters = profile_->words[pc >> 1];
      counters.executions++;
      counters.cycles += cycles_ - before;
    }
    if (SLOW) slow_after(pc, before);
  }
  // halt_ distinguishes a stop from a budget that simply ran out.
  return halt_ ? RunExit::HALT : RunExit::BUDGET;
}

// Both limits are totals since the counters began, not amounts to add.
RunExit Cpu::run(uint64_t cycle_end, uint64_t instruction_end) {
  if (halt_) return RunExit::HALT;
  cycle_end_ = cycle_end;
  instruction_end_ = instruction_end;
  return dispatch();
}

RunExit Cpu::dispatch() {
  switch (path_) {
    case Path::FAST: return run_loop<Path::FAST>();
    case Path::PROFILE: return run_loop<Path::PROFILE>();
    default: return run_loop<Path::OBSERVED>();
  }
}

RunExit Cpu::step() {
  if (halt_) return RunExit::HALT;
  const uint8_t* flags = pc_flags_;
  // Flags are put aside so that a step can leave a flagged address, and restored afterwards. A due
  // interrupt does not count as an instruction, so one call may enter the routine and also run its
  // first instruction.
  pc_flags_ = nullptr;
  cycle_end_ = ~uint64_t{0};
  instruction_end_ = instructions_ + 1;
  RunExit e = dispatch();
  pc_flags_ = flags;
  return e;
}

// Copies the latest addresses, oldest first, and returns how many; out needs room for RECENT
// entries. Until the ring has filled, only the slots already written are given.
int Cpu::recent(uint16_t* out) const {
  int n = recent_next_ < RECENT ? static_cast<int>(recent_next_) : RECENT;
  for (int i = 0; i < n; i++) out[i] = recent_[(recent_next_ - n + i) % RECENT];
  return n;
}

// Matches recent entry by entry: the word at index i was fetched from the address that recent
// gives at i.
int Cpu::recent_words(uint16_t* out) const {
  int n = recent_next_ < RECENT ? static_cast<int>(recent_next_) : RECENT;
  for (int i = 0; i < n; i++) out[i] = recent_words_[(recent_next_ - n + i) % RECENT];
  return n;
}

}  // namespace sim

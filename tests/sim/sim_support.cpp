/*
 * Turns yol source into object text in memory, then walks its tagged items and stores each data
 * word in the machine's RAM, high byte first, returning a message at the first problem.
 */
#include "sim/sim_support.h"

#include "objfmt/object_reader.h"
#include "support/run_support.h"

std::string load_source(sim::Machine& machine, const std::string& source) {
  Assembly a = assemble_text(source);
  if (a.run.status != 0) return a.run.out.empty() ? "yol failed" : a.run.out;
  ObjectFileRead read = read_object_text(a.object);
  uint16_t address = 0;
  for (const ObjectRecordRead& record : read.records) {
    for (const ObjectItem& item : record.items) {
      if (item.tag == object_tag::LOAD_ABSOLUTE) {
        address = item.value;
      } else if (item.tag == object_tag::DATA_ABSOLUTE) {
        uint8_t bytes[2] = {static_cast<uint8_t>(item.value >> 8), static_cast<uint8_t>(item.value)};
        if (!machine.load(address, bytes)) return "no RAM at the program's address";
        // The cast wraps at 16 bits: a word at >FFFE is followed by one at >0000.
        address = static_cast<uint16_t>(address + 2);
      } else if (item.tag == object_tag::LOAD_RELOCATABLE || item.tag == object_tag::DATA_RELOCATABLE) {
        return "relocatable code: the test source needs AORG";
      }
    }
  }
  return "";
}

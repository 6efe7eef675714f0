#pragma once
// Cartridge packages: a ZIP archive of the cartridge's ROM files, a layout.xml that tells an
// emulator which socket of which board each file goes in, and a meta-inf.xml with its title.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

/// A ROM file for a package: its member name and bytes.
struct RpkRom {
  std::string name;
  std::vector<uint8_t> bytes;
};

/// The ROM files of a package sorted into their places, and the XML members that describe them.
struct RpkPlan {
  std::vector<RpkRom> roms;
  std::string layout_xml;
  std::string meta_inf_xml;
  std::vector<std::string> warnings;
};

/// Sorts ROM files into a package by the last letter before their extension (C the CPU ROM, or
/// 8 KB banks back to back; D its second bank; G the GROM); false with the reason when the set
/// makes no cartridge.
bool plan_rpk(std::vector<RpkRom> roms, const std::string& title, RpkPlan* plan,
              std::string* error);
/// The ZIP archive of a plan, dated now; false with the reason when the library fails.
bool rpk_archive(const RpkPlan& plan, std::vector<uint8_t>* archive, std::string* error);

/// A socket of a package's board and the ROM file it holds.
struct RpkSocket {
  std::string id;    // rom_socket, rom2_socket, grom_socket, ...
  std::string file;  // the member's name
  std::vector<uint8_t> bytes;
};

/// What a package holds: layout.xml's board type and its sockets in their order.
struct RpkContents {
  std::string board;
  std::vector<RpkSocket> sockets;
};

/// True when the bytes begin as a ZIP archive does.
bool is_rpk_archive(std::span<const uint8_t> bytes);
/// Reads a package in memory; false with the reason when it is no readable ZIP archive, has no
/// layout.xml, or a socket's ROM member is missing, unreadable or larger than any cartridge.
bool read_rpk(std::span<const uint8_t> archive, RpkContents* contents, std::string* error);

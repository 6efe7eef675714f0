#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ti99/vdp.h"

/// The sixteen colours as RGB (0xRRGGBB); colour 0 (transparent) is black where it reaches the
/// picture, that is where the backdrop is 0.
extern const std::array<uint32_t, 16> kPalette;

/// The frame as a PNG file's bytes (256 by 192, 8-bit RGB); false and error set when libpng
/// fails.
bool encode_png(const Vdp::Frame& frame, std::vector<uint8_t>* png, std::string* error);

/// The name table as text: 24 lines of 40 characters in text mode, of 32 in the other modes,
/// each ended by a line feed; bytes outside printable ASCII (32-126) shown as '.'.
std::string screen_text(const Vdp& vdp);

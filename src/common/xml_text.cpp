#include "common/xml_text.h"

std::string xml_text(std::string_view text, XmlBytes others) {
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (others == XmlBytes::REPLACED && (u < 0x20 || u > 0x7E)) {
      out += '?';
    } else {
      out += c;
    }
  }
  return out;
}

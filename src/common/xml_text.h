#pragma once
#include <string>
#include <string_view>

/// What becomes of the bytes outside printable ASCII in XML text.
enum class XmlBytes {
  KEEP,      // passed on as they are (UTF-8 text stays UTF-8)
  REPLACED,  // each made '?', for text of unknown encoding that XML or UTF-8 might refuse
};

/// Text for an XML document: '&', '<', '>' and '"' escaped.
std::string xml_text(std::string_view text, XmlBytes others = XmlBytes::KEEP);

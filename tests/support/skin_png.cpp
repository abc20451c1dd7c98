#include "tests/support/skin_png.h"

namespace qm::test {
namespace {

void put_big_endian(std::string& out, unsigned value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

}  // namespace

std::string skin_png(unsigned width, unsigned height, std::size_t total_bytes) {
  std::string png = "\x89PNG\r\n\x1a\n";
  put_big_endian(png, 13);
  png += "IHDR";
  put_big_endian(png, width);
  put_big_endian(png, height);
  png += std::string("\x08\x06\x00\x00\x00", 5);
  put_big_endian(png, 0x12345678);  // the header's checksum; nobody checks it
  // Distinct padding, so two pictures of one size still differ byte for byte.
  for (std::size_t i = png.size(); i < total_bytes; ++i) png += static_cast<char>(i * 7 + width);
  return png;
}

}  // namespace qm::test

#include <array>
#include <cstdint>
#include <memory>

#include "common/encoding.h"
#include "common/hash.h"
#include "tools/demo_backend/demo.h"

namespace qm::demo {
namespace {

constexpr unsigned kSide = 64;

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put_big_endian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
}

std::string chunk(std::string_view type, const std::string& data) {
  std::string out;
  put_big_endian(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type) + data;
  out += body;
  put_big_endian(out, crc32(body));
  return out;
}

// The RGBA colour of one pixel of the demo skin: a teal body, a face on the head's front
// (8..15, 8..15) with two eyes, a clear hat layer.
std::array<unsigned char, 4> pixel(unsigned x, unsigned y) {
  const bool face = x >= 8 && x < 16 && y >= 8 && y < 16;
  if (face && y == 12 && (x == 10 || x == 13)) return {0x20, 0x30, 0x60, 0xFF};
  if (face) return {0xE8, 0xB8, 0x90, 0xFF};
  if (y < 16 && x >= 32) return {0, 0, 0, 0};   // the hat layer stays clear
  if (y < 16) return {0x4A, 0x32, 0x20, 0xFF};  // hair around the head
  return {0x1F, 0x8A, 0x8A, 0xFF};
}

// A 64 x 64 RGBA PNG; the image data is one stored (uncompressed) deflate block, which a
// 16 KiB picture fits.
std::string skin_png() {
  std::string raw;
  for (unsigned y = 0; y < kSide; ++y) {
    raw += '\0';  // filter: none
    for (unsigned x = 0; x < kSide; ++x) {
      for (unsigned char channel : pixel(x, y)) raw += static_cast<char>(channel);
    }
  }
  std::string zlib = "\x78\x01";
  zlib += '\x01';  // final block, stored
  const auto length = static_cast<std::uint16_t>(raw.size());
  zlib += static_cast<char>(length & 0xFF);
  zlib += static_cast<char>(length >> 8);
  zlib += static_cast<char>(~length & 0xFF);
  zlib += static_cast<char>((~length >> 8) & 0xFF);
  zlib += raw;
  std::uint32_t a = 1, b = 0;
  for (unsigned char byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put_big_endian(zlib, (b << 16) | a);

  std::string header;
  put_big_endian(header, kSide);
  put_big_endian(header, kSide);
  header += "\x08\x06";  // 8 bits, RGBA
  header += std::string(3, '\0');
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) +
         chunk("IEND", "");
}

}  // namespace

std::string serve_skin(test::HttpTestServer& skins) {
  auto png = std::make_shared<const std::string>(skin_png());
  const std::string path = "/texture/" + hex_encode(sha256(as_bytes(*png)));
  skins.route("GET", path, [png](const test::RecordedRequest&) {
    test::Reply reply = test::text_reply(200, *png, "image/png");
    return reply;
  });
  return "https://" + kSkinHost + ":" + std::to_string(skins.port()) + path;
}

}  // namespace qm::demo

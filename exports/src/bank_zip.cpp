// Reading a ZIP archive through its central directory, as banks hand out a day's or a month's
// statements in one download. Stored and deflated members only; no encryption, no ZIP64, which a
// statement archive does not need. Sizes are checked before anything is allocated.

#include <zlib.h>

#include <cstring>

#include "bank_formats.h"

namespace zentor::exports::bank {

namespace {

// Limits applied to the sizes the central directory states, before any member is copied or
// inflated: one member's uncompressed size, the sum over all kept members, and the number of
// directory entries.
constexpr size_t kMaxMember = 64u * 1024 * 1024;
constexpr size_t kMaxTotal = 256u * 1024 * 1024;
constexpr size_t kMaxMembers = 10000;

// Little-endian 16-bit read; the caller must have checked that at + 1 lies inside b, since the
// string_view index is unchecked.
uint32_t u16(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
uint32_t u32(std::string_view b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// Inflates a raw deflate stream (negative window bits, so no zlib header) in one Z_FINISH call.
// The output buffer is expected + 1 bytes, so a stream longer than the directory claims fills the
// spare byte and fails the produced == expected test. For example, expected 100 gives a 101-byte
// buffer, and 101 bytes out is rejected.
base::Status inflateRaw(std::string_view in, size_t expected, std::string& out) {
  out.assign(expected + 1, '\0');
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return damaged("ZIP: Entpacken nicht möglich");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // One spare byte of output would show data beyond the size the directory claims.
  const int rc = inflate(&z, Z_FINISH);
  const size_t produced = out.size() - z.avail_out;
  inflateEnd(&z);
  if (rc != Z_STREAM_END || produced != expected) return damaged("ZIP: komprimierte Daten fehlerhaft");
  out.resize(expected);
  return base::Status::OK();
}

// CRC-32 over the whole decompressed member, seeded the zlib way, to compare with the value in the
// central directory.
uint32_t checksum(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

}  // namespace

base::Result<std::vector<ZipMember>> unzip(std::string_view b) {
  // The end-of-central-directory record: 22 bytes plus a comment of up to 65535.
  if (b.size() < 22) return damaged("ZIP-Archiv zu kurz");
  size_t eocd = std::string_view::npos;
  // The record is at most 22 + 65535 bytes from the end. The loop tests every start from b.size()
  // - 22 down to lowest: the post-decrement runs the body first with size - 22 and last with
  // lowest. For a 100-byte file it checks 78 down to 0.
  const size_t lowest = b.size() > 22 + 65535 ? b.size() - 22 - 65535 : 0;
  for (size_t at = b.size() - 22 + 1; at-- > lowest;) {
    if (b.substr(at, 4) == std::string_view("PK\x05\x06", 4)) {
      eocd = at;
      break;
    }
  }
  if (eocd == std::string_view::npos) return damaged("ZIP-Archiv unvollständig (Inhaltsverzeichnis fehlt)");
  // ZIP layout of the record: entry count at +10, directory size at +12, directory offset at +16.
  // All-ones values mark a ZIP64 archive.
  const uint32_t count = u16(b, eocd + 10);
  const uint32_t dirSize = u32(b, eocd + 12), dirOffset = u32(b, eocd + 16);
  if (count == 0xFFFF || dirOffset == 0xFFFFFFFF) return damaged("ZIP64-Archive werden nicht unterstützt");
  // The directory must lie wholly before the record. The sum is taken in 64 bits so a huge offset
  // cannot wrap around and pass.
  if (count > kMaxMembers || static_cast<uint64_t>(dirOffset) + dirSize > eocd)
    return damaged("ZIP-Inhaltsverzeichnis fehlerhaft");

  std::vector<ZipMember> out;
  size_t total = 0;
  size_t at = dirOffset;
  // Each directory entry is 46 fixed bytes followed by name, extra field and comment. Each step is
  // bounded by eocd before any field is read.
  for (uint32_t n = 0; n < count; ++n) {
    if (at + 46 > eocd || b.substr(at, 4) != std::string_view("PK\x01\x02", 4))
      return damaged("ZIP-Inhaltsverzeichnis fehlerhaft");
    const uint32_t flags = u16(b, at + 8), method = u16(b, at + 10);
    const uint32_t crc = u32(b, at + 16), packed = u32(b, at + 20), size = u32(b, at + 24);
    const uint32_t nameLen = u16(b, at + 28), extraLen = u16(b, at + 30), commentLen = u16(b, at + 32);
    const uint32_t local = u32(b, at + 42);
    if (at + 46 + nameLen + extraLen + commentLen > eocd) return damaged("ZIP-Inhaltsverzeichnis fehlerhaft");
    ZipMember m;
    m.name = std::string(b.substr(at + 46, nameLen));
    // The cursor moves on before the skips below, so a skipped folder or __MACOSX entry still
    // leads to the next entry. Skipped entries are neither checked nor counted in total.
    at += 46 + nameLen + extraLen + commentLen;
    if (m.name.empty() || m.name.back() == '/') continue;  // a folder
    if (m.name.starts_with("__MACOSX/")) continue;         // the Mac's resource forks
    if (flags & 1) return damaged("ZIP: \"" + m.name + "\" ist verschlüsselt");
    if (method != 0 && method != 8)
      return damaged("ZIP: \"" + m.name + "\" ist mit einem unbekannten Verfahren gepackt");
    if (packed == 0xFFFFFFFF || size == 0xFFFFFFFF) return damaged("ZIP64-Archive werden nicht unterstützt");
    // total grows only for members that get this far. For example, five members of 60 MB each pass
    // until the fifth, where 300 MB exceeds kMaxTotal.
    if (size > kMaxMember || (total += size) > kMaxTotal) return damaged("ZIP: \"" + m.name + "\" ist zu groß");
    // The local header has 30 fixed bytes, and its own name and extra lengths at +26 and +28 can
    // differ from the directory's. The data offset is therefore computed from the local header.
    if (static_cast<uint64_t>(local) + 30 > b.size() || b.substr(local, 4) != std::string_view("PK\x03\x04", 4))
      return damaged("ZIP: \"" + m.name + "\" nicht gefunden");
    const uint64_t data = static_cast<uint64_t>(local) + 30 + u16(b, local + 26) + u16(b, local + 28);
    if (data + packed > b.size()) return damaged("ZIP: \"" + m.name + "\" ist abgeschnitten");
    const std::string_view raw = b.substr(static_cast<size_t>(data), packed);
    if (method == 0) {
      // A stored member is copied as it is, so its packed and unpacked sizes must agree.
      if (packed != size) return damaged("ZIP: \"" + m.name + "\" hat widersprüchliche Größen");
      m.data = std::string(raw);
    } else if (base::Status s = inflateRaw(raw, size, m.data); !s.ok()) {
      return damaged(s.message() + " (\"" + m.name + "\")");
    }
    // The CRC is checked on the final bytes, so a stored member and an inflated one are verified
    // alike.
    if (checksum(m.data) != crc) return damaged("ZIP: Prüfsumme von \"" + m.name + "\" stimmt nicht");
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace zentor::exports::bank

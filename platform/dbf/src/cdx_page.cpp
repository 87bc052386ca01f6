#include "cdx_page.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "dbf/collation.h"

namespace zentor::dbf::cdx::detail {

namespace {

int bitsFor(uint64_t v) {
  int b = 0;
  while (v) {
    ++b;
    v >>= 1;
  }
  return b;
}

uint64_t shiftRight(uint64_t v, int bits) { return bits >= 64 ? 0 : v >> bits; }
uint64_t shiftLeft(uint64_t v, int bits) { return bits >= 64 ? 0 : v << bits; }

}  // namespace

int compareEntry(std::string_view ak, uint32_t ar, std::string_view bk, uint32_t br) {
  int c = collateCompare(ak, bk);
  if (c != 0) return c;
  return ar < br ? -1 : (ar > br ? 1 : 0);
}

namespace {

// The key bytes stored for `key` when `prev` (empty: none) comes before it on the page.
int64_t storedFor(std::string_view prev, std::string_view key) {
  const int trail = trailingBlanks(key);
  const int dup = prev.empty() ? 0 : sharedPrefix(prev, key, trail);
  return static_cast<int64_t>(key.size()) - dup - trail;
}

}  // namespace

namespace {

// The entry format of a leaf image, as its header states it.
struct Format {
  size_t bytes;
  int recBits, dupBits;
  uint64_t dupMask, trailMask;
};

Format formatOf(const uint8_t* p) { return {p[23], p[20], p[21], p[18], p[19]}; }

// Entries are read and written a whole word at a time where the page (or buffer) has room for it.
uint64_t entryAt(const uint8_t* p, const Format& f, size_t j, size_t room = kPageSize) {
  const size_t at = kLeafHeader + j * f.bytes;
  if (std::endian::native == std::endian::little && at + 8 <= room && f.bytes < 8) {
    uint64_t v;
    std::memcpy(&v, p + at, 8);
    return v & ((uint64_t(1) << (8 * f.bytes)) - 1);
  }
  uint64_t v = 0;
  for (size_t b = f.bytes; b-- > 0;) v = v << 8 | p[at + b];
  return v;
}

void putEntry(uint8_t* p, const Format& f, size_t j, uint32_t rec, int dup, int trail) {
  const uint64_t v = rec | shiftLeft(static_cast<uint64_t>(dup), f.recBits) |
                     shiftLeft(static_cast<uint64_t>(trail), f.recBits + f.dupBits);
  uint8_t* e = p + kLeafHeader + j * f.bytes;
  for (size_t b = 0; b < f.bytes; ++b) e[b] = static_cast<uint8_t>(shiftRight(v, static_cast<int>(8 * b)));
}

uint32_t maxRecno(const std::vector<uint32_t>& recs, size_t from, size_t to) {
  uint32_t m = 0;
  for (size_t i = from; i < to; ++i) m = recs[i] > m ? recs[i] : m;
  return m;
}

// Whether a leaf's kept image has the narrowest entry format of its key length. Every record
// number of the leaf fits the image's format (a patch that cannot fit one widens it), so that is
// then the format encoding chooses, found without looking at the record numbers.
bool narrowestKept(const Node& n) {
  return n.imageValid && n.image[23] == static_cast<uint8_t>(leafLayout(n.keyLen, 0).bytes);
}

int trailOf(uint64_t v, const Format& f) {
  return static_cast<int>(shiftRight(v, f.recBits + f.dupBits) & f.trailMask);
}

size_t storedOf(uint64_t v, const Format& f, int keyLen) {
  return static_cast<size_t>(keyLen) - static_cast<size_t>(shiftRight(v, f.recBits) & f.dupMask) -
         static_cast<size_t>(trailOf(v, f));
}

// Where the key bytes of entry i begin, counting down from the page's end; bottom is where the
// last entry's end. Summed from whichever side of the page is nearer.
size_t topOf(const uint8_t* p, const Format& f, int keyLen, size_t i, size_t n, size_t bottom) {
  size_t top;
  if (i <= n - i) {
    top = kPageSize;
    for (size_t j = 0; j < i; ++j) top -= storedOf(entryAt(p, f, j), f, keyLen);
  } else {
    top = bottom;
    for (size_t j = i; j < n; ++j) top += storedOf(entryAt(p, f, j), f, keyLen);
  }
  return top;
}

// The entry format of a leaf page as its header states it: masks, bit widths and entry size.
void putLeafLayout(uint8_t* p, const LeafLayout& l) {
  putLE32(p + 14, l.recBits >= 32 ? 0xFFFFFFFFu : static_cast<uint32_t>((uint64_t(1) << l.recBits) - 1));
  p[18] = static_cast<uint8_t>((1u << l.dupBits) - 1);
  p[19] = static_cast<uint8_t>((1u << l.trailBits) - 1);
  p[20] = static_cast<uint8_t>(l.recBits);
  p[21] = static_cast<uint8_t>(l.dupBits);
  p[22] = static_cast<uint8_t>(l.trailBits);
  p[23] = static_cast<uint8_t>(l.bytes);
}

}  // namespace

// A record number beyond the entry format (or a page whose largest one left) changes only how wide
// each entry is and the format fields; the key bytes at the page's end stay as they are.
bool Node::relayout(int kl, uint32_t maxRecno) const {
  uint8_t* p = image.data();
  const Format f = formatOf(p);
  const LeafLayout l = leafLayout(kl, maxRecno);
  const size_t n = count(), to = static_cast<size_t>(l.bytes);
  const size_t bottom = kLeafHeader + n * f.bytes + getLE16(p + 12);
  const size_t tableEnd = kLeafHeader + n * to;
  if (f.bytes < 3 || bottom > kPageSize || tableEnd > bottom) return false;
  // Each entry goes out as one word; the bytes past it are overwritten by the next one or never
  // copied back, hence the buffer's spare word.
  uint8_t fresh[kPageSize + 8];
  const uint64_t recMask = f.recBits >= 32 ? 0xFFFFFFFFu : (uint64_t(1) << f.recBits) - 1;
  const Format nf{to, l.recBits, l.dupBits, (uint64_t(1) << l.dupBits) - 1, (uint64_t(1) << l.trailBits) - 1};
  for (size_t j = 0; j < n; ++j) {
    const uint64_t v = entryAt(p, f, j);
    const uint64_t rec = v & recMask, dup = shiftRight(v, f.recBits) & f.dupMask;
    const int trail = trailOf(v, f);
    if constexpr (std::endian::native == std::endian::little) {
      const uint64_t w =
          rec | shiftLeft(dup, l.recBits) | shiftLeft(static_cast<uint64_t>(trail), l.recBits + l.dupBits);
      std::memcpy(fresh + kLeafHeader + j * to, &w, 8);
    } else {
      putEntry(fresh, nf, j, static_cast<uint32_t>(rec), static_cast<int>(dup), trail);
    }
  }
  std::memcpy(p + kLeafHeader, fresh + kLeafHeader, n * to);
  std::memset(p + tableEnd, 0, bottom - tableEnd);
  putLE16(p + 12, static_cast<uint16_t>(bottom - tableEnd));
  putLeafLayout(p, l);
  return true;
}

// From the page's end down, the image holds [before i][entry i][entry i + 1][the rest]. An insert
// at i puts the new entry's bytes in front of the old entry i, which now shares its prefix with
// the new key instead; the rest keeps its bytes and moves by what the two changed entries grew.
bool Node::patchInsert(size_t i, std::string_view k, uint32_t rec) {
  uint8_t* p = image.data();
  if (shiftRight(rec, p[20]) != 0 && !relayout(keyLen, std::max(rec, maxRecno(recs, 0, recs.size())))) return false;
  const Format f = formatOf(p);
  if (f.bytes < 3 || shiftRight(rec, f.recBits) != 0) return false;
  const size_t n = count();
  const size_t bottom = kLeafHeader + n * f.bytes + getLE16(p + 12);
  if (bottom > kPageSize) return false;
  const size_t top = topOf(p, f, keyLen, i, n, bottom);
  const std::string_view key(k.data(), static_cast<size_t>(keyLen));
  const int trail = trailingBlanks(key);
  const int dup = i > 0 ? sharedPrefix(this->key(i - 1), key, trail) : 0;
  const size_t stored = static_cast<size_t>(keyLen - dup - trail);
  size_t nextWas = 0, nextStored = 0;
  int nextDup = 0, nextTrail = 0;
  if (i < n) {
    const uint64_t v = entryAt(p, f, i);
    nextWas = storedOf(v, f, keyLen);
    nextTrail = trailOf(v, f);
    nextDup = sharedPrefix(key, this->key(i), nextTrail);
    nextStored = static_cast<size_t>(keyLen - nextDup - nextTrail);
  }
  const size_t tableEnd = kLeafHeader + (n + 1) * f.bytes;
  if (bottom + nextWas < tableEnd + stored + nextStored) return false;
  const size_t newBottom = bottom + nextWas - stored - nextStored;
  std::memmove(p + newBottom, p + bottom, top - nextWas - bottom);
  std::memcpy(p + top - stored, key.data() + dup, stored);
  if (i < n) std::memcpy(p + top - stored - nextStored, this->key(i).data() + nextDup, nextStored);
  std::memmove(p + kLeafHeader + (i + 1) * f.bytes, p + kLeafHeader + i * f.bytes, (n - i) * f.bytes);
  putEntry(p, f, i, rec, dup, trail);
  if (i < n) putEntry(p, f, i + 1, recs[i], nextDup, nextTrail);
  std::memset(p + tableEnd, 0, newBottom - tableEnd);
  putLE16(p + 2, static_cast<uint16_t>(n + 1));
  putLE16(p + 12, static_cast<uint16_t>(newBottom - tableEnd));
  storedBytes = static_cast<int64_t>(kPageSize - newBottom);
  return true;
}

// The reverse: entry i's bytes go, entry i + 1 shares its prefix with entry i - 1 instead.
bool Node::patchErase(size_t i) {
  uint8_t* p = image.data();
  const Format f = formatOf(p);
  if (f.bytes < 3) return false;
  const size_t n = count();
  const size_t bottom = kLeafHeader + n * f.bytes + getLE16(p + 12);
  if (bottom > kPageSize) return false;
  const size_t top = topOf(p, f, keyLen, i, n, bottom);
  const size_t gone = storedOf(entryAt(p, f, i), f, keyLen);
  size_t nextWas = 0, nextStored = 0;
  int nextDup = 0, nextTrail = 0;
  if (i + 1 < n) {
    const uint64_t v = entryAt(p, f, i + 1);
    nextWas = storedOf(v, f, keyLen);
    nextTrail = trailOf(v, f);
    nextDup = i > 0 ? sharedPrefix(key(i - 1), key(i + 1), nextTrail) : 0;
    nextStored = static_cast<size_t>(keyLen - nextDup - nextTrail);
  }
  const size_t tableEnd = kLeafHeader + (n - 1) * f.bytes;
  if (bottom + gone + nextWas < tableEnd + nextStored) return false;
  const size_t newBottom = bottom + gone + nextWas - nextStored;
  std::memmove(p + newBottom, p + bottom, top - gone - nextWas - bottom);
  if (i + 1 < n) std::memcpy(p + top - nextStored, key(i + 1).data() + nextDup, nextStored);
  std::memmove(p + kLeafHeader + i * f.bytes, p + kLeafHeader + (i + 1) * f.bytes, (n - 1 - i) * f.bytes);
  if (i + 1 < n) putEntry(p, f, i, recs[i + 1], nextDup, nextTrail);
  std::memset(p + tableEnd, 0, newBottom - tableEnd);
  putLE16(p + 2, static_cast<uint16_t>(n - 1));
  putLE16(p + 12, static_cast<uint16_t>(newBottom - tableEnd));
  storedBytes = static_cast<int64_t>(kPageSize - newBottom);
  return true;
}

// Our encoding stores every key with the longest prefix it shares with the key before and all of
// its trailing blanks, the narrowest entry format for the page's record numbers and zeros in the
// free space; a page that does all that is what encoding its entries gives.
bool Node::imageIsOurs() const {
  const uint8_t* p = image.data();
  const size_t n = count();
  const LeafLayout l = leafLayout(keyLen, maxRecno(recs, 0, recs.size()));
  const uint32_t recMask = l.recBits >= 32 ? 0xFFFFFFFFu : static_cast<uint32_t>((uint64_t(1) << l.recBits) - 1);
  if (getLE32(p + 14) != recMask || p[18] != (1u << l.dupBits) - 1 || p[19] != (1u << l.trailBits) - 1 ||
      p[20] != l.recBits || p[21] != l.dupBits || p[22] != l.trailBits || p[23] != l.bytes)
    return false;
  const Format f = formatOf(p);
  const size_t tableEnd = kLeafHeader + n * f.bytes;
  if (tableEnd > kPageSize) return false;
  size_t pos = kPageSize;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t v = entryAt(p, f, i);
    const int dup = static_cast<int>(shiftRight(v, f.recBits) & f.dupMask);
    const int trail = trailOf(v, f);
    if (v != (recs[i] | shiftLeft(static_cast<uint64_t>(dup), f.recBits) |
              shiftLeft(static_cast<uint64_t>(trail), f.recBits + f.dupBits)))
      return false;
    const std::string_view k = key(i);
    const int limit = keyLen - trail;
    if (limit < 0 || (limit > 0 && k[static_cast<size_t>(limit - 1)] == ' ')) return false;
    if (dup > limit || (i == 0 && dup != 0)) return false;
    if (i > 0 && dup < limit && key(i - 1)[static_cast<size_t>(dup)] == k[static_cast<size_t>(dup)]) return false;
    const size_t stored = static_cast<size_t>(limit - dup);
    if (pos < tableEnd + stored) return false;
    pos -= stored;
  }
  if (getLE16(p + 12) != pos - tableEnd) return false;
  for (size_t b = tableEnd; b < pos; ++b)
    if (p[b] != 0) return false;
  storedBytes = static_cast<int64_t>(kPageSize - pos);
  return true;
}

// Only the new entry and the one after it change what they store.
void Node::insert(size_t i, std::string_view k, uint32_t rec, uint32_t kid) {
  if (leaf()) adoptReadImage();
  if (leaf() && imageValid && !patchInsert(i, k, rec)) imageValid = false;
  if (leaf() && !imageValid && storedBytes >= 0) {
    const std::string_view key(k.data(), static_cast<size_t>(keyLen));
    const std::string_view prev = i > 0 ? this->key(i - 1) : std::string_view();
    int64_t delta = storedFor(prev, key);
    if (i < count()) delta += storedFor(key, this->key(i)) - storedFor(prev, this->key(i));
    storedBytes += delta;
  }
  keys.insert(i * keyLen, k.data(), keyLen);
  recs.insert(recs.begin() + i, rec);
  if (!leaf()) kids.insert(kids.begin() + i, kid);
}

void Node::erase(size_t i) {
  if (leaf()) adoptReadImage();
  if (leaf() && imageValid && !patchErase(i)) imageValid = false;
  if (leaf() && !imageValid && storedBytes >= 0) {
    const std::string_view prev = i > 0 ? key(i - 1) : std::string_view();
    int64_t delta = -storedFor(prev, key(i));
    if (i + 1 < count()) delta += storedFor(prev, key(i + 1)) - storedFor(key(i), key(i + 1));
    storedBytes += delta;
  }
  keys.erase(i * keyLen, keyLen);
  recs.erase(recs.begin() + i);
  if (!leaf()) kids.erase(kids.begin() + i);
}

void Node::setEntry(size_t i, std::string_view k, uint32_t rec) {
  keys.replace(i * keyLen, keyLen, k.data(), keyLen);
  recs[i] = rec;
  storedBytes = -1;
  imageValid = imageRead = false;
}

void Node::moveTail(size_t from, Node& dst) {
  storedBytes = -1;
  dst.storedBytes = -1;
  imageValid = dst.imageValid = imageRead = dst.imageRead = false;
  dst.keys.append(keys, from * keyLen, std::string::npos);
  keys.resize(from * keyLen);
  dst.recs.insert(dst.recs.end(), recs.begin() + from, recs.end());
  recs.resize(from);
  if (!leaf()) {
    dst.kids.insert(dst.kids.end(), kids.begin() + from, kids.end());
    kids.resize(from);
  }
}

LeafLayout leafLayout(int keyLen, uint32_t maxRecno) {
  LeafLayout l;
  int b = bitsFor(static_cast<uint64_t>(keyLen));
  l.dupBits = l.trailBits = b;
  l.bytes = b <= 8 ? 3 : (b <= 12 ? 4 : 5);
  l.recBits = 8 * l.bytes - 2 * b;
  while (l.recBits < 32 && shiftRight(maxRecno, l.recBits) != 0) {
    ++l.bytes;
    l.recBits += 8;
  }
  return l;
}

// Both run for every key of a leaf each time the leaf is sized or encoded, which an insert or
// remove does several times; so they compare eight bytes at a time.
int trailingBlanks(std::string_view key) {
  constexpr uint64_t kBlanks = 0x2020202020202020ULL;
  size_t i = key.size();
  while (i >= 8) {
    uint64_t w;
    std::memcpy(&w, key.data() + i - 8, 8);
    if (w != kBlanks) break;
    i -= 8;
  }
  while (i > 0 && key[i - 1] == ' ') --i;
  return static_cast<int>(key.size() - i);
}

int sharedPrefix(std::string_view prev, std::string_view key, int trail) {
  const size_t limit = key.size() - static_cast<size_t>(trail);
  size_t d = 0;
  while (d + 8 <= limit) {
    uint64_t a, b;
    std::memcpy(&a, prev.data() + d, 8);
    std::memcpy(&b, key.data() + d, 8);
    if (a != b) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(a ^ b) : std::countl_zero(a ^ b);
      return static_cast<int>(d + static_cast<size_t>(bit / 8));
    }
    d += 8;
  }
  while (d < limit && prev[d] == key[d]) ++d;
  return static_cast<int>(d);
}

size_t leafSize(const Node& n, size_t from, size_t to) {
  if (from >= to) return kLeafHeader;
  const bool whole = from == 0 && to == n.count();
  if (whole && n.storedBytes >= 0 && narrowestKept(n))
    return kLeafHeader + n.count() * n.image[23] + static_cast<size_t>(n.storedBytes);
  uint32_t maxRec = maxRecno(n.recs, from, to);
  LeafLayout l = leafLayout(n.keyLen, maxRec);
  if (whole && n.storedBytes >= 0) return kLeafHeader + n.count() * l.bytes + static_cast<size_t>(n.storedBytes);
  size_t stored = 0;
  for (size_t i = from; i < to; ++i) {
    std::string_view k = n.key(i);
    int trail = trailingBlanks(k);
    int dup = i == from ? 0 : sharedPrefix(n.key(i - 1), k, trail);
    stored += n.keyLen - dup - trail;
  }
  if (whole && n.leaf()) n.storedBytes = static_cast<int64_t>(stored);
  return kLeafHeader + (to - from) * l.bytes + stored;
}

uint16_t leafFreeSpace(const Node& n) {
  size_t s = leafSize(n, 0, n.count());
  return s > kPageSize ? 0 : static_cast<uint16_t>(kPageSize - s);
}

bool decodePage(const uint8_t* p, uint32_t off, int keyLen, Node* out, std::string* why) {
  Node& n = *out;
  n = Node();
  n.off = off;
  n.keyLen = keyLen;
  n.type = getLE16(p);
  n.left = getLE32(p + 4);
  n.right = getLE32(p + 8);
  size_t cnt = getLE16(p + 2);
  if (n.type > 3) {
    *why = "unknown page type " + std::to_string(n.type);
    return false;
  }
  if (keyLen < 1 || keyLen > kMaxKeyLength) {
    *why = "key length " + std::to_string(keyLen) + " out of range";
    return false;
  }
  if (!n.leaf()) {
    if (cnt > interiorCapacity(keyLen)) {
      *why = "interior page claims " + std::to_string(cnt) + " keys";
      return false;
    }
    n.keys.reserve(cnt * keyLen);
    n.recs.reserve(cnt);
    n.kids.reserve(cnt);
    const uint8_t* e = p + kInteriorHeader;
    for (size_t i = 0; i < cnt; ++i, e += keyLen + 8) {
      n.keys.append(reinterpret_cast<const char*>(e), keyLen);
      n.recs.push_back(getBE32(e + keyLen));
      n.kids.push_back(getBE32(e + keyLen + 4));
    }
    return true;
  }
  uint32_t recMask = getLE32(p + 14);
  uint64_t dupMask = p[18], trailMask = p[19];
  int recBits = p[20], dupBits = p[21], trailBits = p[22], bytes = p[23];
  if (bytes < 1 || bytes > 8 || recBits + dupBits + trailBits > 8 * bytes) {
    *why = "implausible leaf entry format (" + std::to_string(bytes) + " bytes, " + std::to_string(recBits) + "/" +
           std::to_string(dupBits) + "/" + std::to_string(trailBits) + " bits)";
    return false;
  }
  if (kLeafHeader + cnt * bytes > kPageSize) {
    *why = "leaf page claims " + std::to_string(cnt) + " keys";
    return false;
  }
  n.keys.reserve(cnt * keyLen);
  n.recs.reserve(cnt);
  size_t pos = kPageSize;
  size_t floor = kLeafHeader + cnt * bytes;
  const uint8_t* e = p + kLeafHeader;
  std::string key(keyLen, ' ');
  for (size_t i = 0; i < cnt; ++i, e += bytes) {
    uint64_t v = 0;
    for (int b = bytes - 1; b >= 0; --b) v = v << 8 | e[b];
    uint32_t rec = static_cast<uint32_t>(v & recMask);
    int dup = static_cast<int>(shiftRight(v, recBits) & dupMask);
    int trail = static_cast<int>(shiftRight(v, recBits + dupBits) & trailMask);
    if (dup + trail > keyLen || (i == 0 && dup > 0)) {
      *why = "leaf entry " + std::to_string(i) + " has impossible duplicate/trailing counts";
      return false;
    }
    size_t stored = keyLen - dup - trail;
    if (pos < floor + stored) {
      *why = "leaf key bytes overlap the entry table";
      return false;
    }
    pos -= stored;
    std::memcpy(key.data() + dup, p + pos, stored);
    std::memset(key.data() + dup + stored, ' ', trail);
    n.keys += key;
    n.recs.push_back(rec);
  }
  std::memcpy(n.image.data(), p, kPageSize);
  n.imageRead = true;
  return true;
}

namespace {

// The kept image holds the bytes encoding would write as long as the largest record number still
// asks for its entry format (for one key length the entry width settles the rest); otherwise its
// entry table is rewritten in the format that number asks for.
bool keptImageHolds(const Node& n) {
  n.adoptReadImage();
  if (!n.imageValid) return false;
  if (narrowestKept(n)) return true;
  const uint32_t maxRec = maxRecno(n.recs, 0, n.recs.size());
  if (n.image[23] != leafLayout(n.keyLen, maxRec).bytes && !n.relayout(n.keyLen, maxRec)) n.imageValid = false;
  return n.imageValid;
}

}  // namespace

bool encodePage(const Node& n, uint8_t* p) {
  if (n.leaf() && keptImageHolds(n)) {
    std::memcpy(p, n.image.data(), kPageSize);
    putLE16(p, n.type);
    putLE16(p + 2, static_cast<uint16_t>(n.count()));
    putLE32(p + 4, n.left);
    putLE32(p + 8, n.right);
    return true;
  }
  std::memset(p, 0, kPageSize);
  putLE16(p, n.type);
  putLE16(p + 2, static_cast<uint16_t>(n.count()));
  putLE32(p + 4, n.left);
  putLE32(p + 8, n.right);
  const int kl = n.keyLen;
  if (!n.leaf()) {
    if (n.count() > interiorCapacity(kl)) return false;
    uint8_t* e = p + kInteriorHeader;
    for (size_t i = 0; i < n.count(); ++i, e += kl + 8) {
      std::memcpy(e, n.key(i).data(), kl);
      putBE32(e + kl, n.recs[i]);
      putBE32(e + kl + 4, n.kids[i]);
    }
    return true;
  }
  uint32_t maxRec = maxRecno(n.recs, 0, n.recs.size());
  LeafLayout l = leafLayout(kl, maxRec);
  putLeafLayout(p, l);
  size_t pos = kPageSize;
  uint8_t* e = p + kLeafHeader;
  for (size_t i = 0; i < n.count(); ++i, e += l.bytes) {
    std::string_view k = n.key(i);
    int trail = trailingBlanks(k);
    int dup = i == 0 ? 0 : sharedPrefix(n.key(i - 1), k, trail);
    size_t stored = kl - dup - trail;
    if (pos < stored || pos - stored < kLeafHeader + (i + 1) * l.bytes) return false;
    pos -= stored;
    std::memcpy(p + pos, k.data() + dup, stored);
    uint64_t v = n.recs[i] | shiftLeft(static_cast<uint64_t>(dup), l.recBits) |
                 shiftLeft(static_cast<uint64_t>(trail), l.recBits + l.dupBits);
    // Eight bytes in one store where they do not reach the key bytes written so far. Past the
    // entry's own bytes v is zero, which is what the next entries overwrite or free space holds.
    if (std::endian::native == std::endian::little && e + 8 <= p + pos) {
      std::memcpy(e, &v, 8);
    } else {
      for (int b = 0; b < l.bytes; ++b) e[b] = static_cast<uint8_t>(shiftRight(v, 8 * b));
    }
  }
  putLE16(p + 12, static_cast<uint16_t>(pos - (e - p)));
  n.storedBytes = static_cast<int64_t>(kPageSize - pos);
  std::memcpy(n.image.data(), p, kPageSize);
  n.imageValid = true;
  return true;
}

}  // namespace zentor::dbf::cdx::detail

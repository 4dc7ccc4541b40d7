#include "native/quicklz/Decoder.h"

#include <bit>
#include <cstring>

#include "native/quicklz/ByteOrder.h"

namespace native::quicklz {

namespace {

// The level-1 slots of this thread. Instead of clearing 16 KiB for every block, an entry holds
// base + position, where base exceeds every entry of earlier blocks; anything below base is empty.
// The table is cleared only when the stamps would wrap.
struct Level1Table {
  std::uint32_t slots[4096];
  std::uint32_t nextBase;
};
thread_local Level1Table t_level1Table{};

// out[p+i] = out[p+i-distance] for i in [0, length), in increasing i: the source may overlap the
// bytes being written. The caller guarantees p + length + 4 <= size, so chunks may overshoot the
// match end by up to 3 bytes (7 when there is room); later items overwrite them.
inline void CopyMatch(std::uint8_t* out, std::size_t p, std::size_t distance, std::size_t length,
                      std::size_t size) noexcept {
  std::uint8_t* d = out + p;
  std::size_t i = 0;
  std::size_t step = distance;
  if (distance < 8) {
    // The copied bytes repeat with the period of the distance, so any multiple of it is a valid
    // distance too once that many bytes exist: write the first ones singly, then copy in chunks
    // from a multiple that is at least 8.
    step = distance * ((8 + distance - 1) / distance);
    std::size_t head = step - distance;
    if (head > length) head = length;
    const std::uint8_t* s = d - distance;
    for (; i < head; ++i) d[i] = s[i];
  }
  if (p + length + 8 <= size) {
    for (; i < length; i += 8) std::memcpy(d + i, d + i - step, 8);
  } else {
    for (; i < length; i += 4) std::memcpy(d + i, d + i - step, 4);
  }
}

// A level-3 match item: its size in the block, the distance back to its source and its length.
struct Level3Match {
  std::ptrdiff_t size;
  std::size_t distance;
  std::size_t length;
};

// f holds the item's first 4 bytes, little-endian; only the item's own bytes are used. Branches on
// purpose: the predicted size lets the next item's load start before this one is decoded.
inline Level3Match ReadLevel3Match(std::uint32_t f) noexcept {
  switch (f & 3) {
    case 0:
      return {1, (f & 0xFF) >> 2, 3};
    case 1:
      return {2, (f & 0xFFFF) >> 2, 3};
    case 2:
      return {2, (f & 0xFFFF) >> 6, ((f >> 2) & 0xF) + 3};
    default:
      if ((f & 0x7C) != 0) return {3, (f & 0xFFFFFF) >> 7, ((f >> 2) & 0x1F) + 2};
      return {4, f >> 15, ((f >> 7) & 0xFF) + 3};
  }
}

// A match at op in the bulk of a block, with room for 16 bytes past its end: one 16-byte chunk
// covers most matches whatever their length, so the copy takes no branch on it.
inline void CopyMatchFast(std::uint8_t* const out, std::uint8_t* const op, std::size_t distance, std::size_t length,
                          std::size_t size) noexcept {
  const std::uint8_t* src = op - distance;
  if (distance >= 16) {
    // Each 16-byte chunk reads only bytes written before it.
    std::memcpy(op, src, 16);
    for (std::size_t i = 16; i < length; i += 16) std::memcpy(op + i, src + i, 16);
  } else if (distance >= 8) {
    std::memcpy(op, src, 8);
    std::memcpy(op + 8, src + 8, 8);
    for (std::size_t i = 16; i < length; i += 8) std::memcpy(op + i, src + i, 8);
  } else {
    CopyMatch(out, static_cast<std::size_t>(op - out), distance, length, size);
  }
}

// A run of n <= 31 literals with room for 32 bytes on both sides: 8 bytes cover most runs.
inline void CopyLiteralsFast(std::uint8_t* d, const std::uint8_t* s, std::size_t n) noexcept {
  std::memcpy(d, s, 8);
  if (n > 8) {
    std::memcpy(d + 8, s + 8, 8);
    std::memcpy(d + 16, s + 16, 16);
  }
}

// The group road of level 3 checks once per control word: input for the word, 31 items of up to
// 4 bytes and a literal copy's overshoot; output for 31 matches of up to 33 bytes, a copy's
// overshoot and the 4 bytes a match must leave before the end. A longer match (form E, up to 258
// bytes) checks for its own room on top.
constexpr std::ptrdiff_t kGroupInput = 4 + 31 * 4 + 32;
constexpr std::size_t kGroupOutput = 31 * 33 + 32 + 4;
constexpr std::size_t kLongMatch = 258;

// The item road of level 3 checks once per item: input for a control word, the longest item (4
// bytes) or literal run (31 bytes) and a 32-byte literal copy; output for the longest match, its
// 16-byte chunk overshoot and the 4 bytes a match must leave before the end.
constexpr std::ptrdiff_t kItemInput = 4 + 40;
constexpr std::size_t kItemOutput = kLongMatch + 16 + 4 + 16;

// Decodes the bulk of a level-3 block, far from both ends, without per-item bounds checks, and
// leaves ip, p and w where the general road goes on. Ok unless a match is refused.
Result DecodeLevel3Bulk(const std::uint8_t*& ipRef, const std::uint8_t* const end, std::uint8_t* const out,
                        const std::size_t size, std::size_t& pRef, std::uint32_t& wRef) noexcept {
  const std::uint8_t* ip = ipRef;
  std::uint8_t* op = out + pRef;
  std::uint32_t w = wRef;
  Result result = Result::Ok;

  // Whole groups: one check per control word. A group left halfway (a long match without room, a
  // control word without sentinel) goes on item by item.
  if (end - ip >= kGroupInput && size - pRef >= kGroupOutput) {
    const std::uint8_t* const ipLast = end - kGroupInput;
    std::uint8_t* const opLast = out + (size - kGroupOutput);
    while (w == 1 && ip <= ipLast && op <= opLast) {
      w = Load32(ip);
      ip += 4;
      do {
        if (w & 1) {
          const Level3Match m = ReadLevel3Match(Load32(ip));
          ip += m.size;
          if (m.length > 33 && size - static_cast<std::size_t>(op - out) < kGroupOutput + kLongMatch) [[unlikely]] {
            ip -= m.size;
            goto items;
          }
          if (m.distance < 3 || m.distance > static_cast<std::size_t>(op - out)) [[unlikely]] {
            result = Result::BadReference;
            goto done;
          }
          CopyMatchFast(out, op, m.distance, m.length, size);
          op += m.length;
          w >>= 1;
        } else {
          const std::size_t n = static_cast<std::size_t>(std::countr_zero(w));
          if (n > 31) [[unlikely]] goto items;  // a corrupt control word without sentinel
          CopyLiteralsFast(op, ip, n);
          op += n;
          ip += n;
          w >>= n;
        }
      } while (w != 1);
    }
  }

items:
  // Item by item while any item fits.
  if (end - ip >= kItemInput && size - static_cast<std::size_t>(op - out) >= kItemOutput) {
    const std::uint8_t* const ipLast = end - kItemInput;
    std::uint8_t* const opLast = out + (size - kItemOutput);
    while (ip <= ipLast && op <= opLast) {
      if (w == 1) {
        w = Load32(ip);
        ip += 4;
      }
      if (w & 1) {
        const Level3Match m = ReadLevel3Match(Load32(ip));
        ip += m.size;
        if (m.distance < 3 || m.distance > static_cast<std::size_t>(op - out)) [[unlikely]] {
          result = Result::BadReference;
          break;
        }
        CopyMatchFast(out, op, m.distance, m.length, size);
        op += m.length;
        w >>= 1;
      } else {
        std::size_t n = static_cast<std::size_t>(std::countr_zero(w));
        if (n > 31) n = 31;  // a corrupt control word without sentinel
        CopyLiteralsFast(op, ip, n);
        op += n;
        ip += n;
        w >>= n;
      }
    }
  }

done:
  ipRef = ip;
  pRef = static_cast<std::size_t>(op - out);
  wRef = w;
  return result;
}

template <int Level>
Result DecodeBody(const std::uint8_t* ip, const std::uint8_t* const end, std::uint8_t* const out,
                  const std::size_t size) noexcept {
  std::size_t p = 0;
  std::uint32_t w = 1;  // control word being consumed; 1 = only the sentinel left

  // Level 1 names its sources by hash slot. The slots hold item starts, each inserted once its 3
  // bytes exist: literals after their run, a match start (and the 2 positions before it) with the
  // match. So at every item start p, all positions before p - 2 are in.
  std::uint32_t* table = nullptr;
  std::uint32_t base = 0;
  std::size_t next = 0;  // first position not yet inserted
  if constexpr (Level == 1) {
    Level1Table& t = t_level1Table;
    if (t.nextBase == 0 || t.nextBase > 0xFFFFFFFFu - size - 1) {
      std::memset(t.slots, 0, sizeof t.slots);
      t.nextBase = 1;
    }
    base = t.nextBase;
    t.nextBase = static_cast<std::uint32_t>(base + size + 1);
    table = t.slots;
  }

  if constexpr (Level == 3) {
    if (const Result r = DecodeLevel3Bulk(ip, end, out, size, p, w); r != Result::Ok) return r;
  }

  for (;;) {
    if (w == 1) {
      if (end - ip < 4) return Result::TruncatedBody;
      w = Load32(ip);
      ip += 4;
    }
    const std::ptrdiff_t left = end - ip;

    if (w & 1) {
      std::size_t length;
      std::size_t source;
      if constexpr (Level == 1) {
        if (left < 2) return Result::TruncatedBody;
        const std::uint32_t v = std::uint32_t{ip[0]} | std::uint32_t{ip[1]} << 8;
        const std::uint32_t code = v & 0xF;
        if (code != 0) {
          length = code + 2;
          ip += 2;
        } else {
          if (left < 3) return Result::TruncatedBody;
          length = ip[2];
          ip += 3;
          if (length < 3) return Result::BadLength;
        }
        const std::uint32_t entry = table[v >> 4];
        if (entry < base || entry - base + 3 > p) return Result::BadReference;
        source = entry - base;
      } else {
        if (left < 1) return Result::TruncatedBody;
        std::uint32_t f;
        if (left >= 4) {
          f = Load32(ip);
        } else {
          f = ip[0];
          if (left > 1) f |= std::uint32_t{ip[1]} << 8;
          if (left > 2) f |= std::uint32_t{ip[2]} << 16;
        }
        const Level3Match m = ReadLevel3Match(f);
        if (left < m.size) return Result::TruncatedBody;
        ip += m.size;
        if (m.distance < 3 || m.distance > p) return Result::BadReference;
        length = m.length;
        source = p - m.distance;
      }
      if (p + length + 4 > size) return Result::BadLength;
      if constexpr (Level == 1) {
        // Insert p - 2, p - 1 and p (those not yet in; positions inside the match never are),
        // after the lookup. out[p..p+2] will equal the source's first 3 bytes, which exist already
        // (the source is at least 3 back), so the table need not wait for the copy.
        const std::uint32_t first = std::uint32_t{out[source]} | std::uint32_t{out[source + 1]} << 8 |
                                    std::uint32_t{out[source + 2]} << 16;
        const std::uint32_t before = std::uint32_t{out[p - 2]} | std::uint32_t{out[p - 1]} << 8;
        const std::uint32_t stamp = base + static_cast<std::uint32_t>(p);
        if (next + 2 <= p) table[Hash24((before | first << 16) & 0xFFFFFF)] = stamp - 2;
        if (next + 1 <= p) table[Hash24((before >> 8 | first << 8) & 0xFFFFFF)] = stamp - 1;
        table[Hash24(first)] = stamp;
        next = p + length;
      }
      CopyMatch(out, p, p - source, length, size);
      p += length;
      w >>= 1;
    } else if (p + 11 < size) {
      // A run of literals: every literal flag up to the next match flag (the sentinel bounds it
      // within the group), stopping at the last 11 bytes. The reference copies at most 4 at a
      // time; on any block a QuickLZ encoder writes the result is the same.
      std::size_t n = static_cast<std::size_t>(std::countr_zero(w));
      if (n > 31) n = 31;  // a corrupt control word without sentinel
      if (n > size - 11 - p) n = size - 11 - p;
      if (left < static_cast<std::ptrdiff_t>(n)) return Result::TruncatedBody;
      if (left >= static_cast<std::ptrdiff_t>(n + 8)) {
        // p + n <= size - 11 leaves room for the overshoot of 8-byte chunks.
        for (std::size_t i = 0; i < n; i += 8) std::memcpy(out + p + i, ip + i, 8);
      } else {
        std::memcpy(out + p, ip, n);
      }
      p += n;
      ip += n;
      w >>= n;
      if constexpr (Level == 1) {
        for (; next + 3 <= p; ++next) table[Hash3(out + next)] = base + static_cast<std::uint32_t>(next);
      }
    } else {
      // The last bytes are literals whatever the flags say; control words are skipped unread.
      for (;;) {
        if (ip >= end) return Result::TruncatedBody;
        out[p++] = *ip++;
        if (p == size) return Result::Ok;
        w >>= 1;
        if (w == 1) {
          if (end - ip < 4) return Result::TruncatedBody;
          ip += 4;
          w = 1u << 31;
        }
      }
    }
  }
}

}  // namespace

Result Decompress(std::span<const std::uint8_t> block, std::span<std::uint8_t> destination,
                  std::size_t& written) noexcept {
  written = 0;
  BlockHeader header;
  if (const Result r = ReadHeader(block, header); r != Result::Ok) return r;
  const std::size_t size = header.decompressedSize;
  if (destination.size() < size) return Result::DestinationTooSmall;

  const std::uint8_t* body = block.data() + header.headerSize;
  const std::uint8_t* end = block.data() + header.compressedSize;
  Result result;
  if (!header.compressed) {
    if (size != 0) std::memcpy(destination.data(), body, size);
    result = Result::Ok;
  } else if (header.level == 1) {
    result = DecodeBody<1>(body, end, destination.data(), size);
  } else {
    result = DecodeBody<3>(body, end, destination.data(), size);
  }
  if (result == Result::Ok) written = size;
  return result;
}

}  // namespace native::quicklz

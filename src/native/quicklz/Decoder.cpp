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

// The fast road of level 3: input enough for the longest item (4 bytes) or literal run (31 bytes)
// plus a 32-byte literal copy, and output room for the longest match (258 bytes), its 16-byte
// chunk overshoot and the 4 bytes a match must leave before the end.
constexpr std::ptrdiff_t kFastInput = 40;
constexpr std::size_t kFastOutput = 258 + 16 + 4 + 16;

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

  for (;;) {
    if (w == 1) {
      if (end - ip < 4) return Result::TruncatedBody;
      w = Load32(ip);
      ip += 4;
    }
    const std::ptrdiff_t left = end - ip;

    if constexpr (Level == 3) {
      // Far from both ends (the bulk of a block): any item with its longest literal run can be
      // read and any match with its chunk overshoot written without a check of its own. Near an
      // end the general road below takes over.
      if (left >= kFastInput && size - p >= kFastOutput) {
        if (w & 1) {
          const std::uint32_t f = Load32(ip);
          std::size_t distance;
          std::size_t length;
          switch (f & 3) {
            case 0:
              ip += 1;
              distance = (f & 0xFF) >> 2;
              length = 3;
              break;
            case 1:
              ip += 2;
              distance = (f & 0xFFFF) >> 2;
              length = 3;
              break;
            case 2:
              ip += 2;
              distance = (f & 0xFFFF) >> 6;
              length = ((f >> 2) & 0xF) + 3;
              break;
            default:
              if ((f & 0x7C) != 0) {
                ip += 3;
                distance = (f & 0xFFFFFF) >> 7;
                length = ((f >> 2) & 0x1F) + 2;
              } else {
                ip += 4;
                distance = f >> 15;
                length = ((f >> 7) & 0xFF) + 3;
              }
              break;
          }
          if (distance < 3 || distance > p) return Result::BadReference;
          std::uint8_t* d = out + p;
          if (distance >= 16) {
            // Each 16-byte chunk reads only bytes written before it.
            const std::uint8_t* src = d - distance;
            if (length <= 8) {
              std::memcpy(d, src, 8);
            } else {
              std::memcpy(d, src, 16);
              for (std::size_t i = 16; i < length; i += 16) std::memcpy(d + i, src + i, 16);
            }
          } else {
            CopyMatch(out, p, distance, length, size);
          }
          p += length;
          w >>= 1;
        } else {
          std::size_t n = static_cast<std::size_t>(std::countr_zero(w));
          if (n > 31) n = 31;  // a corrupt control word without sentinel
          // Up to 32 bytes, whatever the run: the input and the output have room for them.
          if (n <= 8) {
            std::memcpy(out + p, ip, 8);
          } else {
            std::memcpy(out + p, ip, 16);
            std::memcpy(out + p + 16, ip + 16, 16);
          }
          p += n;
          ip += n;
          w >>= n;
        }
        continue;
      }
    }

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
        std::ptrdiff_t itemSize;
        std::size_t distance;
        switch (f & 3) {
          case 0:
            itemSize = 1;
            distance = (f & 0xFF) >> 2;
            length = 3;
            break;
          case 1:
            itemSize = 2;
            distance = (f & 0xFFFF) >> 2;
            length = 3;
            break;
          case 2:
            itemSize = 2;
            distance = (f & 0xFFFF) >> 6;
            length = ((f >> 2) & 0xF) + 3;
            break;
          default:
            if ((f & 0x7C) != 0) {
              itemSize = 3;
              distance = (f & 0xFFFFFF) >> 7;
              length = ((f >> 2) & 0x1F) + 2;
            } else {
              itemSize = 4;
              distance = f >> 15;
              length = ((f >> 7) & 0xFF) + 3;
            }
            break;
        }
        if (left < itemSize) return Result::TruncatedBody;
        ip += itemSize;
        if (distance < 3 || distance > p) return Result::BadReference;
        source = p - distance;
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

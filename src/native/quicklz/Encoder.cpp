#include "native/quicklz/Encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "native/quicklz/ByteOrder.h"

namespace native::quicklz {

namespace {

constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;
constexpr std::size_t kMaxMatch = 255;
// Level 3's 17-bit distances; the reference never uses the top value, so neither do we.
constexpr std::size_t kMaxDistance3 = 131070;
// The reference pads every compressed body to at least this much, and its decoder reads ahead
// that far; keeping it lets that decoder read our blocks too.
constexpr std::size_t kMinCompressedBody = 9;

std::size_t HeaderSizeFor(std::size_t inputSize) {
  return inputSize < kShortHeaderInputLimit ? kShortHeaderSize : kLongHeaderSize;
}

void WriteHeader(std::uint8_t* out, bool compressed, int level, std::size_t headerSize, std::size_t blockSize,
                 std::size_t inputSize) {
  const bool longHeader = headerSize == kLongHeaderSize;
  out[0] = static_cast<std::uint8_t>(0x40 | (level << 2) | (longHeader ? 0x02 : 0) | (compressed ? 0x01 : 0));
  if (longHeader) {
    Store32(out + 1, static_cast<std::uint32_t>(blockSize));
    Store32(out + 5, static_cast<std::uint32_t>(inputSize));
  } else {
    out[1] = static_cast<std::uint8_t>(blockSize);
    out[2] = static_cast<std::uint8_t>(inputSize);
  }
}

// Writes groups of a control word and up to 31 items. Refuses (returns false) as soon as the body
// would reach its limit, so that a body that is not smaller than the stored form is never finished.
class BodyWriter {
 public:
  BodyWriter(std::uint8_t* begin, std::size_t limit) : m_begin(begin), m_op(begin), m_end(begin + limit) {}

  bool Literal(std::uint8_t byte) {
    if (!Reserve(1)) return false;
    *m_op++ = byte;
    Count(false);
    return true;
  }

  bool Match(std::uint32_t item, std::size_t size) {
    if (!Reserve(size)) return false;
    for (std::size_t i = 0; i < size; ++i) m_op[i] = static_cast<std::uint8_t>(item >> (8 * i));
    m_op += size;
    Count(true);
    return true;
  }

  // Closes the last group (its unused flags stay 0 below the sentinel) and pads; the body size.
  std::size_t Finish() {
    if (m_items != 0) Store32(m_control, m_flags | 0x80000000u);
    while (m_op - m_begin < static_cast<std::ptrdiff_t>(kMinCompressedBody)) *m_op++ = 0;
    return static_cast<std::size_t>(m_op - m_begin);
  }

 private:
  bool Reserve(std::size_t bytes) {
    const std::size_t need = bytes + (m_items == 0 ? 4 : 0);
    if (static_cast<std::size_t>(m_end - m_op) < need) return false;
    if (m_items == 0) {
      m_control = m_op;
      m_op += 4;
      m_flags = 0;
    }
    return true;
  }

  void Count(bool match) {
    if (match) m_flags |= 1u << m_items;
    if (++m_items == 31) {
      Store32(m_control, m_flags | 0x80000000u);
      m_items = 0;
    }
  }

  std::uint8_t* m_begin;
  std::uint8_t* m_op;
  std::uint8_t* m_end;
  std::uint8_t* m_control = nullptr;
  std::uint32_t m_flags = 0;
  int m_items = 0;
};

std::size_t MatchLength(const std::uint8_t* in, std::size_t source, std::size_t p, std::size_t maxLength) {
  std::size_t length = 0;
  while (length < maxLength && in[source + length] == in[p + length]) ++length;
  return length;
}

// Level 1 names a source by its hash slot, so the encoder keeps exactly the decoder's table: item
// starts, each inserted once the next item begins 3 bytes later (see the decoder).
bool EncodeLevel1(const std::uint8_t* in, std::size_t n, BodyWriter& writer) {
  std::uint32_t table[4096];
  std::fill(std::begin(table), std::end(table), kEmptySlot);
  std::size_t next = 0;
  std::size_t p = 0;
  while (p < n) {
    // Matches only where the decoder still looks for them: before the last 11 bytes, ending
    // before the last 4.
    if (p + 11 < n) {
      for (; next + 3 <= p; ++next) table[Hash3(in + next)] = static_cast<std::uint32_t>(next);
      const std::uint32_t h = Hash3(in + p);
      const std::uint32_t slot = table[h];
      if (slot != kEmptySlot && slot + 3 <= p) {
        const std::size_t length = MatchLength(in, slot, p, std::min(kMaxMatch, n - 4 - p));
        if (length >= 3) {
          const bool ok = length <= 17 ? writer.Match(h << 4 | static_cast<std::uint32_t>(length - 2), 2)
                                       : writer.Match(h << 4 | static_cast<std::uint32_t>(length) << 16, 3);
          if (!ok) return false;
          for (; next <= p; ++next) table[Hash3(in + next)] = static_cast<std::uint32_t>(next);
          next = p + length;
          p += length;
          continue;
        }
      }
    }
    if (!writer.Literal(in[p])) return false;
    ++p;
  }
  return true;
}

// Level 3 carries explicit distances, so any match finder works: hash chains over a window of the
// 17-bit distance range, a bounded number of candidates per position. The tables are sized to the
// input, so small inputs do not pay for clearing large ones.
class Level3Finder {
 public:
  static constexpr std::size_t kMaxWindow = std::size_t{1} << 17;
  static constexpr int kMaxCandidates = 16;

  bool Allocate(std::size_t inputSize) {
    m_hashBits = std::clamp(static_cast<int>(std::bit_width(inputSize)), 10, 16);
    m_window = std::min(kMaxWindow, std::bit_ceil(inputSize));
    const std::size_t heads = std::size_t{1} << m_hashBits;
    m_slots.reset(new (std::nothrow) std::int32_t[heads + m_window]);
    if (!m_slots) return false;
    std::fill_n(m_slots.get(), heads, -1);
    return true;
  }

  std::uint32_t Hash(const std::uint8_t* p) const {
    const std::uint32_t x = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
    return (x * 2654435761u) >> (32 - m_hashBits);
  }

  void Insert(const std::uint8_t* in, std::size_t q) {
    std::int32_t& head = m_slots[Hash(in + q)];
    Prev(q) = head;
    head = static_cast<std::int32_t>(q);
  }

  // The longest match for position p (length 0 if none of at least 3).
  std::size_t Find(const std::uint8_t* in, std::size_t p, std::size_t maxLength, std::size_t& distance) {
    std::size_t best = 0;
    std::int32_t candidate = m_slots[Hash(in + p)];
    for (int tries = 0; candidate >= 0 && tries < kMaxCandidates; ++tries) {
      const auto c = static_cast<std::size_t>(candidate);
      if (p - c > kMaxDistance3) break;
      if (p - c >= 3 && in[c + best] == in[p + best]) {
        const std::size_t length = MatchLength(in, c, p, maxLength);
        if (length > best) {
          best = length;
          distance = p - c;
          if (best == maxLength) break;
        }
      }
      const std::int32_t older = Prev(c);
      if (older >= candidate) break;  // a window slot reused by a newer position
      candidate = older;
    }
    return best >= 3 ? best : 0;
  }

 private:
  std::int32_t& Prev(std::size_t q) { return m_slots[(std::size_t{1} << m_hashBits) + (q & (m_window - 1))]; }

  int m_hashBits = 16;
  std::size_t m_window = kMaxWindow;
  std::unique_ptr<std::int32_t[]> m_slots;
};

bool EmitLevel3(BodyWriter& writer, std::size_t distance, std::size_t length) {
  const auto d = static_cast<std::uint32_t>(distance);
  const auto l = static_cast<std::uint32_t>(length);
  if (length == 3 && distance <= 63) return writer.Match(d << 2, 1);
  if (length == 3 && distance <= 16383) return writer.Match(d << 2 | 1, 2);
  if (length <= 18 && distance <= 1023) return writer.Match(d << 6 | (l - 3) << 2 | 2, 2);
  if (length <= 33) return writer.Match(d << 7 | (l - 2) << 2 | 3, 3);
  return writer.Match(d << 15 | (l - 3) << 7 | 3, 4);
}

bool EncodeLevel3(const std::uint8_t* in, std::size_t n, BodyWriter& writer, Level3Finder& finder) {
  std::size_t p = 0;
  while (p < n) {
    if (p + 11 < n) {
      std::size_t distance = 0;
      const std::size_t length = finder.Find(in, p, std::min(kMaxMatch, n - 4 - p), distance);
      if (length != 0) {
        if (!EmitLevel3(writer, distance, length)) return false;
        for (std::size_t q = p; q < p + length; ++q) finder.Insert(in, q);
        p += length;
        continue;
      }
      finder.Insert(in, p);
    }
    if (!writer.Literal(in[p])) return false;
    ++p;
  }
  return true;
}

}  // namespace

std::size_t MaxCompressedSize(std::size_t inputSize) noexcept { return HeaderSizeFor(inputSize) + inputSize; }

Result Compress(std::span<const std::uint8_t> input, int level, std::span<std::uint8_t> destination,
                std::size_t& written) noexcept {
  written = 0;
  if (level != 1 && level != 3) return Result::UnsupportedLevel;
  const std::size_t n = input.size();
  if (n == 0) return Result::EmptyInput;
  if (n > kMaxDecompressedSize) return Result::TooLarge;
  if (destination.size() < MaxCompressedSize(n)) return Result::DestinationTooSmall;

  const std::size_t headerSize = HeaderSizeFor(n);
  std::uint8_t* out = destination.data();
  // A compressed body needs at least kMinCompressedBody bytes and must beat the stored body (n).
  bool compressed = n > kMinCompressedBody;
  std::size_t body = 0;
  if (compressed) {
    BodyWriter writer(out + headerSize, n - 1);
    if (level == 1) {
      compressed = EncodeLevel1(input.data(), n, writer);
    } else {
      Level3Finder finder;
      if (!finder.Allocate(n)) return Result::OutOfMemory;
      compressed = EncodeLevel3(input.data(), n, writer, finder);
    }
    if (compressed) body = writer.Finish();
  }
  if (!compressed) {
    std::memcpy(out + headerSize, input.data(), n);
    body = n;
  }
  WriteHeader(out, compressed, level, headerSize, headerSize + body, n);
  written = headerSize + body;
  return Result::Ok;
}

}  // namespace native::quicklz

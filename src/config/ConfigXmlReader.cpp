#include "config/ConfigXmlReader.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kx {

namespace {

// Character classes, with the XML parser's own notions: white space is space, tab, LF and CR only.
enum : std::uint8_t {
  kSpace = 1,
  kNameStart = 2,  // ASCII only here: the parser also takes bytes beyond it, which this reader turns down
  kName = 4,
};

constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (const unsigned char c : {' ', '\t', '\n', '\r'}) classes[c] |= kSpace;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] |= kNameStart | kName;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] |= kNameStart | kName;
  for (int c = '0'; c <= '9'; ++c) classes[c] |= kName;
  for (const unsigned char c : {'_', ':'}) classes[c] |= kNameStart | kName;
  for (const unsigned char c : {'-', '.'}) classes[c] |= kName;
  return classes;
}

constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

bool Is(char c, std::uint8_t what) { return (kClasses[static_cast<unsigned char>(c)] & what) != 0; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// p is at '&': appends what the reference stands for and moves past it; false for any other form.
// The parser leaves unknown or broken references in the text as they are; this reader does not try
// to follow it there.
bool DecodeReference(const char*& p, const char* end, std::string& out) {
  const std::string_view rest(p, static_cast<std::size_t>(end - p));
  struct Named {
    std::string_view text;
    char value;
  };
  static constexpr Named kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  for (const Named& n : kNamed) {
    if (rest.starts_with(n.text)) {
      out += n.value;
      p += n.text.size();
      return true;
    }
  }
  if (!rest.starts_with("&#")) return false;
  const char* q = p + 2;
  const bool hex = q != end && *q == 'x';  // lower case only, as the parser has it
  if (hex) ++q;
  std::uint32_t code = 0;
  const char* const digits = q;
  for (; q != end && *q != ';'; ++q) {
    const int digit = hex ? HexDigit(*q) : (*q >= '0' && *q <= '9' ? *q - '0' : -1);
    if (digit < 0) return false;
    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    if (code > 0x10FFFF) return false;  // also keeps the sum from wrapping
  }
  if (q == end || q == digits || code == 0) return false;
  utf8::AppendUnchecked(out, code);
  p = q + 1;
  return true;
}

// The first byte from p on that a value quoted by `quote` cannot take as it is: that quote, '&',
// '<', or a control byte (tab, LF, CR and NUL among them); end when there is none. Sixteen (or
// eight) bytes at a time, since nearly all of a table is attribute values and most of them end
// within the first block.
[[gnu::always_inline]] inline const char* ScanPlain(const char* p, const char* end, char quote) {
#if defined(__SSE2__)
  const __m128i quotes = _mm_set1_epi8(quote);
  const __m128i amps = _mm_set1_epi8('&');
  const __m128i lts = _mm_set1_epi8('<');
  const __m128i controls = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // min(x, 0x1F) == x: the unsigned byte is at most 0x1F.
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quotes), _mm_cmpeq_epi8(x, amps)),
                                     _mm_or_si128(_mm_cmpeq_epi8(x, lts), _mm_cmpeq_epi8(_mm_min_epu8(x, controls), x)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const std::uint64_t quotes = kOnes * static_cast<unsigned char>(quote);
    // Flags the bytes below n. A flag above the lowest may be false (a borrow), the lowest is not.
    auto below = [](std::uint64_t x, std::uint64_t n) { return (x - kOnes * n) & ~x & kHigh; };
    while (end - p >= 8) {
      std::uint64_t x;
      std::memcpy(&x, p, 8);
      const std::uint64_t hit =
          below(x ^ quotes, 1) | below(x ^ (kOnes * '&'), 1) | below(x ^ (kOnes * '<'), 1) | below(x, 0x20);
      if (hit != 0) return p + (std::countr_zero(hit) >> 3);
      p += 8;
    }
  }
  while (p != end && *p != quote && *p != '&' && *p != '<' && static_cast<unsigned char>(*p) >= 0x20) ++p;
  return p;
}

// The n bytes at p equal those at q, which lies before p in the document ending at end. `lanes`
// has the low n bits set when n is at most sixteen (zero otherwise): then all are compared at once.
[[gnu::always_inline]] inline bool SameBytes(const char* p, const char* q, std::size_t n, unsigned lanes,
                                             const char* end) {
#if defined(__SSE2__)
  if (lanes != 0 && end - p >= 16) {  // and so does q, before p
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
    return (equal & lanes) == lanes;
  }
#else
  (void)lanes;
#endif
  return static_cast<std::size_t>(end - p) >= n && std::memcmp(p, q, n) == 0;
}

}  // namespace

ConfigXmlReader::ConfigXmlReader(std::string_view document)
    : m_p(document.data()), m_end(document.data() + document.size()) {}

bool ConfigXmlReader::Reject() {
  m_state = State::Rejected;
  m_count = 0;
  return false;
}

void ConfigXmlReader::Grow() { m_attributes.resize(m_attributes.size() * 2 + 16); }

void ConfigXmlReader::SkipSpace() {
  while (m_p != m_end && Is(*m_p, kSpace)) ++m_p;
}

// White space and comments, which the parser drops with its default flags: a comment ends at the
// first "-->" after its "<!--". False for a comment that never ends or holds a NUL.
bool ConfigXmlReader::SkipSpaceAndComments() {
  for (;;) {
    SkipSpace();
    if (!LooksAt("<!--")) return true;
    const std::string_view rest(m_p + 4, static_cast<std::size_t>(m_end - m_p - 4));
    const std::size_t close = rest.find("-->");
    // The parser reads a NUL as the end of the document.
    if (close == std::string_view::npos || rest.substr(0, close).find('\0') != std::string_view::npos) return false;
    m_p += 4 + close + 3;
  }
}

bool ConfigXmlReader::LooksAt(std::string_view word) const {
  if (static_cast<std::size_t>(m_end - m_p) < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (m_p[i] != word[i]) return false;
  }
  return true;
}

bool ConfigXmlReader::NextRow() {
  if (m_state == State::Prolog && !ReadProlog()) return Reject();
  if (m_state != State::InTable) return false;
  m_count = 0;
  m_buffer.clear();
  m_decoded.clear();
  if (!SkipSpaceAndComments()) return Reject();
  if (LooksAt("</")) return ReadTableEnd() ? false : Reject();
  if (!LooksAt("<Row")) return Reject();
  m_p += 4;
  if (!ReadRow()) return Reject();
  for (const Decoded& d : m_decoded) m_attributes[d.attribute].value = std::string_view(m_buffer).substr(d.offset, d.size);
  return true;
}

bool ConfigXmlReader::ReadProlog() {
  if (LooksAt("\xEF\xBB\xBF")) m_p += 3;
  SkipSpace();
  if (LooksAt("<?") && !ReadDeclaration()) return false;
  if (!SkipSpaceAndComments()) return false;
  if (!LooksAt("<Table")) return false;
  m_p += 6;
  SkipSpace();
  if (LooksAt("/>")) {
    m_p += 2;
    if (!SkipSpaceAndComments() || !AtEnd()) return false;
    m_state = State::Done;
    return true;
  }
  // "<Table" directly followed by a name character would be another element.
  if (!LooksAt(">")) return false;
  ++m_p;
  m_state = State::InTable;
  return true;
}

// <?xml (S name = quoted value)* S? ?> with the names version, encoding and standalone at most once
// each, plain values, and UTF-8 as the only encoding: the parser reads another encoding named
// there (Latin-1) by converting the document first.
bool ConfigXmlReader::ReadDeclaration() {
  if (!LooksAt("<?xml")) return false;
  m_p += 5;
  bool seen[3] = {false, false, false};
  for (;;) {
    const char* const before = m_p;
    SkipSpace();
    if (LooksAt("?>")) {
      m_p += 2;
      return true;
    }
    if (m_p == before) return false;
    static constexpr std::string_view kNames[] = {"version", "encoding", "standalone"};
    int which = -1;
    for (int i = 0; i < 3; ++i) {
      if (LooksAt(kNames[i])) which = i;
    }
    if (which < 0 || seen[which]) return false;
    seen[which] = true;
    m_p += kNames[which].size();
    SkipSpace();
    if (AtEnd() || *m_p != '=') return false;
    ++m_p;
    SkipSpace();
    if (AtEnd() || (*m_p != '"' && *m_p != '\'')) return false;
    const char quote = *m_p++;
    const char* const start = m_p;
    while (m_p != m_end && (Is(*m_p, kName) && *m_p != ':')) ++m_p;
    if (AtEnd() || *m_p != quote || m_p == start) return false;
    const std::string_view value(start, static_cast<std::size_t>(m_p - start));
    ++m_p;
    if (which == 1) {
      if (value.size() != 5) return false;
      for (std::size_t i = 0; i < 5; ++i) {
        const char c = (value[i] >= 'A' && value[i] <= 'Z') ? static_cast<char>(value[i] - 'A' + 'a') : value[i];
        if (c != "utf-8"[i]) return false;
      }
    }
  }
}

// At "</": the table's end tag, then nothing but white space.
bool ConfigXmlReader::ReadTableEnd() {
  if (!LooksAt("</Table")) return false;
  m_p += 7;
  if (!AtEnd() && Is(*m_p, kName)) return false;
  SkipSpace();
  if (AtEnd() || *m_p != '>') return false;
  ++m_p;
  if (!SkipSpaceAndComments() || !AtEnd()) return false;
  m_state = State::Done;
  return true;
}

// After "<Row": the attributes and the end of the element, as "/>" or as "></Row>" with only white
// space between.
//
// Rows mostly repeat the row before up to the values: what lies between a value's closing quote (or
// "<Row") and the next value's opening quote, the white space, the name, '=' and the quote, is kept
// for each place, and bytes equal to the kept ones are taken as they are, since they read alike
// wherever they stand. Only the rest is read byte by byte.
bool ConfigXmlReader::ReadRow() {
  const char* p = m_p;
  const char* const end = m_end;
  if (p == end || !(Is(*p, kSpace) || *p == '/' || *p == '>')) return false;
  for (std::size_t position = 0;; ++position) {
    // Kept as plain pointers and sizes until stored: views built on the stack and copied whole
    // stall the stores.
    const char* name;
    std::size_t nameSize;
    bool repeated = false;
    if (position < m_lead.size() &&
        SameBytes(p, m_lead[position].start, m_lead[position].size, m_lead[position].lanes, end)) {
      const Lead& lead = m_lead[position];
      name = p + lead.nameOffset;
      nameSize = lead.nameSize;
      p += lead.size;
      repeated = true;
    } else {
      const char* const leadStart = p;
      while (p != end && Is(*p, kSpace)) ++p;
      if (p == end) return false;
      const char c = *p;
      if (c == '/') {
        if (end - p < 2 || p[1] != '>') return false;
        m_p = p + 2;
        return true;
      }
      if (c == '>') {
        m_p = p + 1;
        SkipSpace();
        if (!LooksAt("</Row")) return false;
        m_p += 5;
        if (!AtEnd() && Is(*m_p, kName)) return false;
        SkipSpace();
        if (AtEnd() || *m_p != '>') return false;
        ++m_p;
        return true;
      }
      if (!Is(c, kNameStart)) return false;
      const char* const nameStart = p++;
      while (p != end && Is(*p, kName)) ++p;
      if (p == end || static_cast<unsigned char>(*p) >= 0x80) return false;
      name = nameStart;
      nameSize = static_cast<std::size_t>(p - nameStart);
      while (p != end && Is(*p, kSpace)) ++p;
      if (p == end || *p != '=') return false;
      ++p;
      while (p != end && Is(*p, kSpace)) ++p;
      if (p == end || (*p != '"' && *p != '\'')) return false;
      ++p;
      const auto size = static_cast<std::size_t>(p - leadStart);
      const Lead lead{leadStart, size, static_cast<std::size_t>(nameStart - leadStart), nameSize,
                      size <= 16 ? (1u << size) - 1 : 0u};
      if (position < m_lead.size()) {
        m_lead[position] = lead;
      } else {
        m_lead.push_back(lead);
      }
    }
    const char quote = p[-1];
    const char* const close = ScanPlain(p, end, quote);
    if (m_count == m_attributes.size()) Grow();
    Attribute& attribute = m_attributes[m_count++];
    attribute.name = std::string_view(name, nameSize);
    attribute.repeated = repeated;
    if (close != end && *close == quote) {
      attribute.value = std::string_view(p, static_cast<std::size_t>(close - p));
      p = close + 1;
    } else {
      m_p = p;
      if (!ReadValue(quote, close)) return false;
      p = m_p;
    }
    // Attributes need white space between them; the end of the element may follow at once.
    if (p == end || !(Is(*p, kSpace) || *p == '/' || *p == '>')) return false;
  }
}

// After the opening quote, with `stop` the first byte ScanPlain found there: the value up to the
// closing quote, which is passed, decoded into the buffer; recorded in m_decoded against the
// attribute last added.
bool ConfigXmlReader::ReadValue(char quote, const char* stop) {
  const char* const start = m_p;
  const char* p = stop;
  const std::size_t offset = m_buffer.size();
  m_buffer.append(start, p);
  for (;;) {
    if (p == m_end) return false;
    const char c = *p;
    if (c == quote) break;
    switch (c) {
      case '&':
        if (!DecodeReference(p, m_end, m_buffer)) return false;
        break;
      case '\r':
        m_buffer += ' ';
        ++p;
        if (p != m_end && *p == '\n') ++p;
        break;
      case '\n':
      case '\t':
        m_buffer += ' ';
        ++p;
        break;
      case '<':
      case '\0':
        return false;
      default: {  // another control byte, or a plain run
        const char* const run = p;
        p = ScanPlain(p + 1, m_end, quote);
        m_buffer.append(run, p);
        break;
      }
    }
  }
  m_p = p + 1;
  m_decoded.push_back(Decoded{m_count - 1, offset, m_buffer.size() - offset});
  return true;
}

}  // namespace kx

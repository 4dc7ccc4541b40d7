/*
 * Expands composite format strings with indexed items into UTF-8 text, independent of any locale.
 * AppendFormat scans the string, parses each item and lets FormatArg::AppendTo write the argument,
 * then pads the result. Numbers pass through ParseSpecifier and on to AppendInteger or
 * AppendFloating, which reduce them to decimal digits and a scale that the shared Append helpers
 * lay out. Malformed items and specifiers end in a FormatException, while text already appended to
 * the output stays there.
 */
#include "core/StringFormat.h"

#include <algorithm>

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/Exceptions.h"
#include "core/Utf8.h"

namespace kx {

namespace {

// Exclusive limit: 999999 is the largest index or width accepted.
constexpr int kMaxIndexOrWidth = 1000000;

[[noreturn]] void ThrowBadFormat() { throw FormatException("Input string was not in a correct format."); }

[[noreturn]] void ThrowBadSpecifier() { throw FormatException("Format specifier was invalid."); }

// A standard numeric specifier: a letter and an optional precision (-1 when absent).
struct Specifier {
  char letter = 0;  // 0: none
  int precision = -1;
};

// Accepts one ASCII letter followed by at most two digits, so the precision stays within 0 to 99.
// "N2" gives N with 2, "X" gives X with -1, and "F100" or a picture such as "0.00" throws. An
// empty text means no specifier.
Specifier ParseSpecifier(std::string_view text) {
  Specifier numeric;
  if (text.empty()) return numeric;
  const char c = text[0];
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) || text.size() > 3) ThrowBadSpecifier();
  numeric.letter = c;
  if (text.size() > 1) {
    numeric.precision = 0;
    for (char d : text.substr(1)) {
      if (d < '0' || d > '9') ThrowBadSpecifier();
      numeric.precision = numeric.precision * 10 + (d - '0');
    }
  }
  return numeric;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A lone surrogate cannot be written in UTF-8; it becomes U+FFFD as in the boxed value's text.
void AppendUtf16Unit(std::string& out, char16_t unit) { utf8::Append(out, unit); }

// A comma goes before a digit when the number of digits still to write is a multiple of three. For
// 1234567 that happens with 6 and with 3 left, giving 1,234,567.
void AppendGrouped(std::string& out, std::string_view digits) {
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
}

// "[-]int[.frac]" with optional grouping of the integer part and the percent suffix.
void AppendFixed(std::string& out, bool negative, std::string_view intDigits, std::string_view fracDigits,
                 bool grouped, bool percent) {
  if (negative) out += '-';
  if (grouped) {
    AppendGrouped(out, intDigits);
  } else {
    out += intDigits;
  }
  if (!fracDigits.empty()) {
    out += '.';
    out += fracDigits;
  }
  if (percent) out += " %";
}

// Always writes a sign and pads the exponent with zeros to minDigits: exponent 5 with a minimum of
// 3 gives E+005.
void AppendExponent(std::string& out, int exponent, char expChar, int minDigits) {
  out += expChar;
  out += exponent < 0 ? '-' : '+';
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, std::abs(exponent));
  for (int pad = minDigits - static_cast<int>(res.ptr - buf); pad > 0; --pad) out += '0';
  out.append(buf, res.ptr);
}

// The general form: digits (no trailing zeros; empty for zero) of 0.d1d2... x 10^scale.
void AppendGeneral(std::string& out, bool negative, std::string_view digits, int scale, int maxDigits,
                   char expChar) {
  if (negative) out += '-';
  if (digits.empty()) {
    out += '0';
    return;
  }
  // Counts the digits that go before the point. Digits 12345 with scale 4 stand for 1234.5, so
  // four go in front.
  int digPos = scale;
  bool scientific = false;
  // Plain notation reaches down to scale -3: 0.0001 has digit 1 and scale -3 and stays plain,
  // while 0.00001 has scale -4 and becomes 1E-05. Scientific form puts exactly one digit before
  // the point.
  if (digPos > maxDigits || digPos < -3) {
    digPos = 1;
    scientific = true;
  }
  std::size_t i = 0;
  if (digPos > 0) {
    do {
      // Once the digits run out, zeros fill up to the point: 12 with scale 4 prints 1200.
      out += i < digits.size() ? digits[i++] : '0';
    } while (--digPos > 0);
  } else {
    out += '0';
  }
  // Here digPos is 0 or negative, and a negative value is the number of zeros between the point
  // and the first digit. The point is left out when no digits remain.
  if (i < digits.size() || digPos < 0) {
    out += '.';
    for (; digPos < 0; ++digPos) out += '0';
    out.append(digits.substr(i));
  }
  // The scale counts from before the first digit and the exponent from after it, hence one less.
  if (scientific) AppendExponent(out, scale - 1, expChar, 2);
}

// Zero comes out empty, which is the form AppendGeneral expects for it.
std::string_view TrimTrailingZeros(std::string_view digits) {
  while (!digits.empty() && digits.back() == '0') digits.remove_suffix(1);
  return digits;
}

// Rounds exact decimal digits to `keep` digits, a tie going away from zero. Returns true when the
// carry added a digit in front (999 -> 1000).
bool RoundDigitsHalfUp(std::string& digits, std::size_t keep) {
  if (digits.size() <= keep) return false;
  const bool up = digits[keep] >= '5';
  digits.resize(keep);
  if (!up) return false;
  // Carries from the last kept digit to the left: each 9 turns into 0 and passes the carry on, and
  // the first other digit absorbs it.
  for (std::size_t i = keep; i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  // Reached only when every kept digit was 9. Keeping three digits of 9996 leaves 000 here, which
  // becomes 1000 and then 100, so the length stays at three and the caller must raise its scale or
  // exponent by one.
  digits.insert(digits.begin(), '1');
  digits.pop_back();
  return true;
}

// Parses "d.ddde+XX" (as written by to_chars and fmt) into digits without the point and the scale.
void SplitScientific(std::string_view text, std::string& digits, int& scale) {
  const std::size_t e = text.find_first_of("eE");
  digits.clear();
  // The mantissa ends at the exponent letter; "1.2345e+03" gives the digits 12345 and the scale 4.
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp = text.substr(e + 1);
  // std::from_chars accepts a minus sign but not a plus sign.
  if (!exp.empty() && exp[0] == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
  scale = exponent + 1;
}

// The decimal forms use magnitude with the separate sign, while only the hexadecimal form uses
// raw, the two's complement bits, cut to the argument's width given by bits.
void AppendInteger(std::string& out, bool negative, std::uint64_t magnitude, std::uint64_t raw, int bits,
                   const Specifier& numeric) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude);
  std::string_view digits(buf, static_cast<std::size_t>(res.ptr - buf));
  const int precision = numeric.precision;
  switch (Upper(numeric.letter)) {
    case 0:
    case 'R':
      if (negative) out += '-';
      out += digits;
      return;
    case 'G': {
      // Without a positive precision, or with room for every digit, nothing has to be rounded and
      // the number prints in full.
      if (precision <= 0 || static_cast<std::size_t>(precision) >= digits.size()) {
        if (negative) out += '-';
        out += digits;
        return;
      }
      std::string d(digits);
      const int scale = static_cast<int>(d.size()) + (RoundDigitsHalfUp(d, static_cast<std::size_t>(precision)) ? 1 : 0);
      AppendGeneral(out, negative, TrimTrailingZeros(d), scale, precision, numeric.letter == 'g' ? 'e' : 'E');
      return;
    }
    case 'D':
      if (negative) out += '-';
      // The zeros go between the sign and the digits and do not count the sign: -42 with D5 gives
      // -00042.
      for (int pad = precision - static_cast<int>(digits.size()); pad > 0; --pad) out += '0';
      out += digits;
      return;
    case 'X': {
      // Cuts off the sign extension, so an 8-bit -1 prints FF and not sixteen digits. The 64-bit
      // case is kept apart because shifting a 64-bit value by 64 is undefined.
      const std::uint64_t value = bits >= 64 ? raw : (raw & ((std::uint64_t{1} << bits) - 1));
      char hex[32];
      const auto h = std::to_chars(hex, hex + sizeof hex, value, 16);
      if (numeric.letter == 'X') {
        for (char* p = hex; p != h.ptr; ++p) *p = Upper(*p);
      }
      for (int pad = precision - static_cast<int>(h.ptr - hex); pad > 0; --pad) out += '0';
      out.append(hex, h.ptr);
      return;
    }
    case 'F':
    case 'N':
    case 'P': {
      const char letter = Upper(numeric.letter);
      // An integer has no fraction, so the decimals are all zeros, two of them when no precision
      // is given.
      const std::string frac(static_cast<std::size_t>(precision < 0 ? 2 : precision), '0');
      std::string intDigits(digits);
      // Multiplies by 100 on the text, where nothing can overflow: 5 with P gives 500.00 %. Zero
      // is left alone so that it does not print as 000.
      if (letter == 'P' && magnitude != 0) intDigits += "00";
      AppendFixed(out, negative && magnitude != 0, intDigits, frac, letter != 'F', letter == 'P');
      return;
    }
    case 'E': {
      const std::size_t decimals = static_cast<std::size_t>(precision < 0 ? 6 : precision);
      std::string d(digits);
      int exponent = static_cast<int>(d.size()) - 1;
      if (magnitude == 0) exponent = 0;
      // With E2, 12345 keeps 123 and gives 1.23E+004. For 9996 the carry leaves 100 and lifts the
      // exponent from 3 to 4, giving 1.00E+004.
      if (RoundDigitsHalfUp(d, decimals + 1)) ++exponent;
      // Fills the missing decimals when the number has fewer digits than asked for.
      d.resize(decimals + 1, '0');
      if (negative) out += '-';
      out += d[0];
      if (decimals > 0) {
        out += '.';
        out.append(d, 1, std::string::npos);
      }
      AppendExponent(out, exponent, numeric.letter == 'e' ? 'e' : 'E', 3);
      return;
    }
    default:
      ThrowBadSpecifier();
  }
}

// Writes the fewest digits that read back as the same value. Not-a-number, infinities and zero are
// handled first, and negative zero keeps its sign.
void AppendShortest(std::string& out, double value, bool isFloat) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? "Infinity" : "-Infinity";
    return;
  }
  const bool negative = std::signbit(value);
  if (value == 0) {
    out += negative ? "-0" : "0";
    return;
  }
  // The float case converts back to float first, since the shortest digits depend on the type:
  // 0.1f gives 0.1, while the same value taken as a double would need 0.10000000149011612.
  char buf[64];
  const auto res = isFloat ? std::to_chars(buf, buf + sizeof buf, std::fabs(static_cast<float>(value)),
                                           std::chars_format::scientific)
                           : std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  std::string digits;
  int scale = 0;
  SplitScientific(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)), digits, scale);
  // The platform keeps plain notation up to 15 (double) or 7 (float) integer digits, or as many as the
  // shortest digits need: 1E+15, 100000000000000, 1E+07, 16777216.
  const std::string_view trimmed = TrimTrailingZeros(digits);
  const int maxDigits = std::max(static_cast<int>(trimmed.size()), isFloat ? 7 : 15);
  AppendGeneral(out, negative, trimmed, scale, maxDigits, 'E');
}

void AppendFloating(std::string& out, double value, bool isFloat, const Specifier& numeric) {
  const char letter = Upper(numeric.letter);
  // Decimal padding and hexadecimal apply to integers only.
  if (letter == 'D' || letter == 'X') ThrowBadSpecifier();
  if (letter != 0 && letter != 'R' && letter != 'G' && letter != 'F' && letter != 'N' && letter != 'P' &&
      letter != 'E') {
    ThrowBadSpecifier();
  }
  // Non-finite values take this path whatever the letter, but only after the letter itself has
  // been accepted above.
  if (!std::isfinite(value) || letter == 0 || letter == 'R' || (letter == 'G' && numeric.precision <= 0)) {
    AppendShortest(out, value, isFloat);
    return;
  }
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  switch (letter) {
    case 'G': {
      std::string digits;
      int scale = 0;
      // The e form counts digits after the point, so one less than the wanted significant digits
      // is asked for. 1234.5 with G2 gives 1.2e+03, so digits 12 with scale 4, and as 4 exceeds 2
      // it prints 1.2E+03.
      SplitScientific(fmt::format("{:.{}e}", magnitude, numeric.precision - 1), digits, scale);
      if (magnitude == 0) digits.clear();
      AppendGeneral(out, negative, TrimTrailingZeros(digits), scale, numeric.precision,
                    numeric.letter == 'g' ? 'e' : 'E');
      return;
    }
    case 'E': {
      const int decimals = numeric.precision < 0 ? 6 : numeric.precision;
      const std::string text = fmt::format("{:.{}e}", magnitude, decimals);
      // fmt writes the exponent with at least two digits while this form needs three, so the
      // mantissa is copied and the exponent is read back and written anew.
      const std::size_t e = text.find('e');
      int exponent = 0;
      std::string_view exp = std::string_view(text).substr(e + 1);
      if (exp[0] == '+') exp.remove_prefix(1);
      std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
      if (negative) out += '-';
      out.append(text, 0, e);
      AppendExponent(out, exponent, numeric.letter == 'e' ? 'e' : 'E', 3);
      return;
    }
    default: {  // F, N, P
      const int decimals = numeric.precision < 0 ? 2 : numeric.precision;
      const bool percent = letter == 'P';
      // Percent rounds the exact value at two more places, then moves the point: exact, unlike * 100.
      const std::string text = fmt::format("{:.{}f}", magnitude, decimals + (percent ? 2 : 0));
      const std::size_t dot = text.find('.');
      std::string_view intPart = std::string_view(text).substr(0, dot);
      // With no decimals fmt writes no point, and the fraction is then empty.
      std::string_view fracPart = dot == std::string::npos ? std::string_view() : std::string_view(text).substr(dot + 1);
      if (!percent) {
        AppendFixed(out, negative, intPart, fracPart, letter == 'N', false);
        return;
      }
      // Moves the point two places to the right. 0.1234 with P1 was written as 0.123, so the
      // integer part becomes 012 and then 12, the fraction is 3, and the result is 12.3 %.
      std::string shifted(intPart);
      shifted.append(fracPart.substr(0, 2));
      const std::size_t firstNonZero = shifted.find_first_not_of('0');
      // Removes leading zeros but keeps one digit when all are zero, so 0 prints as 0 and not 000.
      shifted.erase(0, firstNonZero == std::string::npos ? shifted.size() - 1 : firstNonZero);
      AppendFixed(out, negative, shifted, fracPart.substr(2), true, true);
      return;
    }
  }
}

// Picks the writer from the type held by the value. Null writes nothing, and bool, character, text
// and object values do not use the specifier.
void AppendBoxed(std::string& out, const Value& v, const Specifier& numeric) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
        } else if constexpr (std::is_same_v<T, bool>) {
          out += x ? "True" : "False";
        } else if constexpr (std::is_same_v<T, float>) {
          AppendFloating(out, x, true, numeric);
        } else if constexpr (std::is_same_v<T, double>) {
          AppendFloating(out, x, false, numeric);
        } else if constexpr (std::is_same_v<T, char16_t>) {
          AppendUtf16Unit(out, x);
        } else if constexpr (std::is_same_v<T, std::string>) {
          out += x;
        } else if constexpr (std::is_same_v<T, Value::ObjectRef>) {
          out += v.ToString();
        } else if constexpr (std::is_signed_v<T>) {
          const bool negative = x < 0;
          // Widens with the sign and then negates as unsigned, which also works for the smallest
          // value: an 8-bit -128 gives the magnitude 128, which its own type cannot hold.
          const auto raw = static_cast<std::uint64_t>(static_cast<std::int64_t>(x));
          AppendInteger(out, negative, negative ? 0 - raw : raw, raw, static_cast<int>(sizeof(T) * 8), numeric);
        } else {
          AppendInteger(out, false, x, x, static_cast<int>(sizeof(T) * 8), numeric);
        }
      },
      v.Data());
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
// as one column of width.
std::size_t CodePoints(std::string_view text, std::size_t from) {
  std::size_t n = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  }
  return n;
}

void SkipSpaces(std::string_view format, std::size_t& pos) {
  while (pos < format.size() && format[pos] == ' ') ++pos;
}

// Needs at least one digit at pos and leaves pos on the first character after the number. No sign
// is taken here; AppendFormat handles the minus of an alignment itself.
int ParseNumber(std::string_view format, std::size_t& pos) {
  if (pos >= format.size() || format[pos] < '0' || format[pos] > '9') ThrowBadFormat();
  int value = 0;
  while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
    value = value * 10 + (format[pos] - '0');
    // Checked after each digit, so the value is refused long before an int could overflow.
    if (value >= kMaxIndexOrWidth) ThrowBadFormat();
    ++pos;
  }
  return value;
}

}  // namespace

// Turns the argument into a Value of its original width: integers are stored widened to 64 bits,
// and m_bits tells which type to narrow them back to.
Value FormatArg::ToValue() const {
  switch (m_kind) {
    case Kind::Null: return Value();
    case Kind::Bool: return Value(m_bool);
    case Kind::Signed:
      switch (m_bits) {
        case 8: return Value(static_cast<std::int8_t>(m_signed));
        case 16: return Value(static_cast<std::int16_t>(m_signed));
        case 32: return Value(static_cast<std::int32_t>(m_signed));
        default: return Value(static_cast<std::int64_t>(m_signed));
      }
    case Kind::Unsigned:
      switch (m_bits) {
        case 8: return Value(static_cast<std::uint8_t>(m_unsigned));
        case 16: return Value(static_cast<std::uint16_t>(m_unsigned));
        case 32: return Value(static_cast<std::uint32_t>(m_unsigned));
        default: return Value(static_cast<std::uint64_t>(m_unsigned));
      }
    case Kind::Float: return Value(m_float);
    case Kind::Double: return Value(m_double);
    // A single char becomes a one-character string, whereas a char16_t below keeps its own type.
    case Kind::Char: return Value(std::string(1, m_char));
    case Kind::Char16: return Value(m_char16);
    case Kind::Text: return Value(std::string(m_text));
    case Kind::Boxed: return *m_boxed;
  }
  return Value();
}

void FormatArg::AppendTo(std::string& out, std::string_view specifier) const {
  // Types that take no specifier ignore it, so only numbers parse it.
  switch (m_kind) {
    // Null gives empty text, but an alignment in the item still pads it to the full width.
    case Kind::Null: return;
    case Kind::Bool: out += m_bool ? "True" : "False"; return;
    case Kind::Char: out += m_char; return;
    case Kind::Char16: AppendUtf16Unit(out, m_char16); return;
    case Kind::Text: out += m_text; return;
    case Kind::Boxed: AppendBoxed(out, *m_boxed, ParseSpecifier(specifier)); return;
    case Kind::Float: AppendFloating(out, m_float, true, ParseSpecifier(specifier)); return;
    case Kind::Double: AppendFloating(out, m_double, false, ParseSpecifier(specifier)); return;
    case Kind::Signed: {
      const bool negative = m_signed < 0;
      const auto raw = static_cast<std::uint64_t>(m_signed);
      AppendInteger(out, negative, negative ? 0 - raw : raw, raw, m_bits, ParseSpecifier(specifier));
      return;
    }
    case Kind::Unsigned: AppendInteger(out, false, m_unsigned, m_unsigned, m_bits, ParseSpecifier(specifier)); return;
  }
}

// An item is {index[,alignment][:specifier]}, with spaces allowed after the index and around the
// alignment. With 3.5 as the argument, "{0,6:F1}|" gives three spaces, then 3.5 and the bar.
// Doubled braces outside an item stand for single ones.
void AppendFormat(std::string& out, std::string_view format, std::span<const FormatArg> args) {
  std::size_t pos = 0;
  const std::size_t len = format.size();
  while (pos < len) {
    const std::size_t brace = format.find_first_of("{}", pos);
    if (brace == std::string_view::npos) {
      out.append(format.substr(pos));
      return;
    }
    out.append(format.substr(pos, brace - pos));
    pos = brace + 1;
    if (format[brace] == '}') {
      if (pos < len && format[pos] == '}') {
        out += '}';
        ++pos;
        continue;
      }
      // A closing brace with no item open is an error unless it is doubled.
      ThrowBadFormat();
    }
    if (pos < len && format[pos] == '{') {
      out += '{';
      ++pos;
      continue;
    }
    const int index = ParseNumber(format, pos);
    SkipSpaces(format, pos);
    int alignment = 0;
    if (pos < len && format[pos] == ',') {
      ++pos;
      SkipSpaces(format, pos);
      bool left = false;
      if (pos < len && format[pos] == '-') {
        left = true;
        ++pos;
      }
      alignment = ParseNumber(format, pos);
      // The sign carries the side: a positive width pads on the left, a negative one on the right.
      if (left) alignment = -alignment;
      SkipSpaces(format, pos);
    }
    std::string_view specifier;
    if (pos < len && format[pos] == ':') {
      const std::size_t start = ++pos;
      while (pos < len && format[pos] != '}') {
        // The specifier runs up to the first closing brace and cannot hold braces itself.
        if (format[pos] == '{') ThrowBadFormat();
        ++pos;
      }
      specifier = format.substr(start, pos - start);
    }
    if (pos >= len || format[pos] != '}') ThrowBadFormat();
    ++pos;
    // Checked only after the whole item has been parsed, so a malformed item is reported as such
    // even when its index is also out of range.
    if (static_cast<std::size_t>(index) >= args.size()) {
      throw FormatException(
          "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
    }
    // Marks where this item's text begins, so that the width is measured, and left padding
    // inserted, without touching what came before.
    const std::size_t start = out.size();
    args[static_cast<std::size_t>(index)].AppendTo(out, specifier);
    if (alignment != 0) {
      const std::size_t width = static_cast<std::size_t>(std::abs(alignment));
      const std::size_t have = CodePoints(out, start);
      // Text already as wide as the alignment or wider is left whole and never cut.
      if (have < width) {
        if (alignment > 0) {
          out.insert(start, width - have, ' ');
        } else {
          out.append(width - have, ' ');
        }
      }
    }
  }
}

std::string StringFormat(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  // Room for the literal text plus a guess of 16 bytes per argument; longer results simply grow
  // the string.
  out.reserve(format.size() + 16 * args.size());
  AppendFormat(out, format, args);
  return out;
}

std::string StringFormat(std::string_view format, const std::vector<Value>& args) {
  // One FormatArg per Value in the same order, so item indexes refer straight to args.
  std::vector<FormatArg> views(args.begin(), args.end());
  return StringFormat(format, std::span<const FormatArg>(views));
}

std::string DoubleToString(double value) {
  std::string out;
  AppendShortest(out, value, false);
  return out;
}

std::string FloatToString(float value) {
  std::string out;
  // Widening to double is exact, and the flag makes AppendShortest narrow the value back before
  // choosing digits.
  AppendShortest(out, value, true);
  return out;
}

}  // namespace kx

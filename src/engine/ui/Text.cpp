/*
 * Lays out UTF-8 text with fixed glyph metrics and emits one quad per visible glyph.
 * OnPopulateMesh drives the steps: Parse decodes the text and applies tags, giving paragraphs of
 * coloured glyphs, Wrap breaks them into lines, truncation drops lines from the end, and the
 * alignment places what is left. The preferred sizes reuse the same parsing and measuring without
 * building a mesh. The setters here only store a value and mark the vertices dirty.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/math/ColorUtility.h"
#include "engine/core/Exceptions.h"

namespace engine {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Slack for rounding in summed advances, so a line that exactly fills the rectangle is not wrapped
// or cut.
constexpr float kFitTolerance = 1e-4f;

struct Glyph {
  char32_t cp;
  Color32 color;
};

struct Line {
  std::vector<Glyph> glyphs;
  float width = 0.0f;  // without trailing spaces
};

// 0x3000 is the ideographic space: it advances a full font size, being outside ASCII, but breaks
// lines and draws nothing like the others.
bool IsSpace(char32_t cp) { return cp == U' ' || cp == U'\t' || cp == 0x3000; }

// One code point from text at i (advancing i); malformed or truncated sequences give U+FFFD for
// their first byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  // The lead byte's high bits give the length, and minimum is the smallest code point that needs
  // that many bytes. For E2 82 AC, cp goes 0x02, 0x82, 0x20AC.
  if ((b0 & 0xE0) == 0xC0) {
    length = 2; cp = b0 & 0x1F; minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3; cp = b0 & 0x0F; minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4; cp = b0 & 0x07; minimum = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // Tested before the loop, which would otherwise read past the end of the text.
  if (i + static_cast<std::size_t>(length) > text.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    // Just the lead byte is consumed, so the byte that broke the sequence is decoded on its own:
    // E2 41 42 gives U+FFFD, then A and B.
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, values beyond Unicode and surrogates. C0 80 decodes to 0, below the
  // minimum 0x80, so it cannot pass as a null character.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += static_cast<std::size_t>(length);
  return cp;
}

bool IsAllDigits(std::string_view s) {
  // all_of is true for an empty range, so without the first test "size=" with no number would
  // count as a tag.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view Unquote(std::string_view s) {
  // A lone quote is its own front and back; the length test leaves it as it is.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) return s.substr(1, s.size() - 2);
  return s;
}

// A recognised rich-text tag at text[i] ('<'): its length, and what it does to the colour stack.
bool ReadTag(std::string_view text, std::size_t i, std::size_t& length, std::vector<Color32>& colors) {
  const std::size_t close = text.find('>', i + 1);
  if (close == std::string_view::npos) return false;
  const std::string_view body = text.substr(i + 1, close - i - 1);
  // Counts both brackets: for "<b>" close is i + 2 and the length 3. The caller uses it only when
  // the result is true.
  length = close - i + 1;
  if (body == "b" || body == "/b" || body == "i" || body == "/i" || body == "/size") return true;
  // The number is checked but not applied; glyphs keep the component's font size.
  if (body.substr(0, 5) == "size=") return IsAllDigits(Unquote(body.substr(5)));
  if (body == "/color") {
    // The base colour at the bottom is never popped, so colors.back() stays valid and a stray
    // closing tag is removed without effect.
    if (colors.size() > 1) colors.pop_back();
    return true;
  }
  if (body.substr(0, 6) == "color=") {
    Color c;
    if (!ColorUtility::TryParseHtmlString(Unquote(body.substr(6)), c)) return false;
    colors.push_back(Color32(c));
    return true;
  }
  return false;
}

// Paragraphs of glyphs (split at "\n").
std::vector<std::vector<Glyph>> Parse(std::string_view text, bool richText, const Color32& baseColor) {
  // Starting with one paragraph means a text ending in "\n" yields a last, empty one.
  std::vector<std::vector<Glyph>> paragraphs(1);
  std::vector<Color32> colors{baseColor};
  std::size_t i = 0;
  while (i < text.size()) {
    if (richText && text[i] == '<') {
      std::size_t length = 0;
      // An unrecognised tag falls through, and its "<" is decoded as an ordinary character.
      if (ReadTag(text, i, length, colors)) {
        i += length;
        continue;
      }
    }
    const char32_t cp = DecodeUtf8(text, i);
    // Carriage returns fail both tests and vanish, so "\r\n" breaks the line once.
    if (cp == U'\n') {
      paragraphs.emplace_back();
    } else if (cp >= 0x20 || cp == U'\t') {
      if (cp != 0x7F) paragraphs.back().push_back({cp, colors.back()});
    }
  }
  return paragraphs;
}

// Leaves trailing spaces out, so centred and right-aligned lines are placed by their visible text.
float TrimmedWidth(const std::vector<Glyph>& glyphs, int fontSize) {
  std::size_t end = glyphs.size();
  while (end > 0 && IsSpace(glyphs[end - 1].cp)) --end;
  float w = 0.0f;
  for (std::size_t k = 0; k < end; ++k) w += Text::GlyphAdvance(glyphs[k].cp, fontSize);
  return w;
}

void FinishLine(std::vector<Line>& lines, std::vector<Glyph>& current, int fontSize) {
  while (!current.empty() && IsSpace(current.back().cp)) current.pop_back();
  Line line;
  // Must be measured before the move below takes the glyphs.
  line.width = TrimmedWidth(current, fontSize);
  line.glyphs = std::move(current);
  lines.push_back(std::move(line));
  // A moved-from vector has unspecified contents; clearing it guarantees that the next line starts
  // empty.
  current.clear();
}

// Lines of one paragraph; wrapWidth < 0 means no wrapping.
void Wrap(const std::vector<Glyph>& paragraph, int fontSize, float wrapWidth, std::vector<Line>& lines) {
  // Both this path and the wrapping one add at least one line, even for an empty paragraph, so
  // "a\n\nb" gives three lines.
  if (wrapWidth < 0.0f) {
    Line line;
    line.width = TrimmedWidth(paragraph, fontSize);
    line.glyphs = paragraph;
    lines.push_back(std::move(line));
    return;
  }
  std::vector<Glyph> current;
  float width = 0.0f;  // of current, spaces included
  // True once current holds a glyph that is not a space. It prevents a break before the first
  // word, which would leave an empty line.
  bool hasContent = false;
  std::size_t k = 0;
  while (k < paragraph.size()) {
    if (IsSpace(paragraph[k].cp)) {
      // Spaces never cause a break themselves; they may run past the width, and FinishLine drops
      // them if the line ends there.
      current.push_back(paragraph[k]);
      width += Text::GlyphAdvance(paragraph[k].cp, fontSize);
      ++k;
      continue;
    }
    // The next unbreakable unit: a run of ASCII glyphs, or one other glyph.
    std::size_t end = k + 1;
    if (paragraph[k].cp < 0x80) {
      while (end < paragraph.size() && paragraph[end].cp < 0x80 && !IsSpace(paragraph[end].cp)) ++end;
    }
    float unitWidth = 0.0f;
    for (std::size_t m = k; m < end; ++m) unitWidth += Text::GlyphAdvance(paragraph[m].cp, fontSize);
    // At font size 10 and width 30, "abc def" reaches 20 after the space, and "def" adds 15. 35
    // does not fit, so the first line ends as "abc", 15 wide.
    if (hasContent && width + unitWidth > wrapWidth + kFitTolerance) {
      FinishLine(lines, current, fontSize);
      width = 0.0f;
      hasContent = false;
    }
    if (unitWidth > wrapWidth + kFitTolerance) {
      // Wider than a whole line: split it between glyphs.
      for (std::size_t m = k; m < end; ++m) {
        const float advance = Text::GlyphAdvance(paragraph[m].cp, fontSize);
        // At font size 10 and width 12, "abcde" splits into "ab", "cd" and "e". A line takes its
        // first glyph whatever the width, so even width 0 gives no empty lines.
        if (hasContent && width + advance > wrapWidth + kFitTolerance) {
          FinishLine(lines, current, fontSize);
          width = 0.0f;
        }
        current.push_back(paragraph[m]);
        width += advance;
        hasContent = true;
      }
    } else {
      for (std::size_t m = k; m < end; ++m) current.push_back(paragraph[m]);
      width += unitWidth;
      hasContent = true;
    }
    k = end;
  }
  FinishLine(lines, current, fontSize);
}

float BlockHeight(std::size_t lines, int fontSize, float lineSpacing) {
  if (lines == 0) return 0.0f;
  return static_cast<float>(lines - 1) * static_cast<float>(fontSize) * lineSpacing + static_cast<float>(fontSize);
}

}  // namespace

Text::Text() = default;
Text::Text(const Text& other) = default;
Text::~Text() = default;

float Text::GlyphAdvance(char32_t codePoint, int fontSize) {
  return static_cast<float>(fontSize) * (codePoint < 0x80 ? kAsciiAdvance : kWideAdvance);
}

void Text::SetText(std::string_view text) {
  if (text == m_text) return;
  m_text.assign(text);
  SetVerticesDirty();
}

void Text::SetFontSize(int size) {
  if (size < 0) throw ArgumentOutOfRangeException("The font size cannot be negative.", "fontSize");
  if (size == m_fontSize) return;
  m_fontSize = size;
  SetVerticesDirty();
}

void Text::SetAlignment(TextAnchor alignment) {
  // An enum can hold a cast integer, and OnPopulateMesh splits this value into a column and a row
  // that make sense only for 0 to 8.
  if (static_cast<int>(alignment) < 0 || static_cast<int>(alignment) > 8) {
    throw ArgumentOutOfRangeException("Unknown text alignment.", "alignment");
  }
  if (alignment == m_alignment) return;
  m_alignment = alignment;
  SetVerticesDirty();
}

void Text::SetLineSpacing(float spacing) {
  // Not a number would equal no stored value and spread through every line position.
  if (!std::isfinite(spacing)) throw ArgumentOutOfRangeException("The line spacing must be finite.", "lineSpacing");
  if (spacing == m_lineSpacing) return;
  m_lineSpacing = spacing;
  SetVerticesDirty();
}

void Text::SetSupportRichText(bool value) {
  if (value == m_richText) return;
  m_richText = value;
  SetVerticesDirty();
}

void Text::SetHorizontalOverflow(HorizontalWrapMode mode) {
  if (mode == m_horizontalOverflow) return;
  m_horizontalOverflow = mode;
  SetVerticesDirty();
}

void Text::SetVerticalOverflow(VerticalWrapMode mode) {
  if (mode == m_verticalOverflow) return;
  m_verticalOverflow = mode;
  SetVerticesDirty();
}

float Text::GetPreferredWidth() const {
  float widest = 0.0f;
  for (const auto& paragraph : Parse(m_text, m_richText, VertexColor())) {
    widest = std::max(widest, TrimmedWidth(paragraph, m_fontSize));
  }
  return widest;
}

float Text::GetPreferredHeight() const {
  // Parse gives one empty paragraph even for empty text, which would otherwise count as one line
  // high.
  if (m_text.empty()) return 0.0f;
  const float wrapWidth = m_horizontalOverflow == HorizontalWrapMode::Wrap ? GetPixelAdjustedRect().width : -1.0f;
  std::vector<Line> lines;
  for (const auto& paragraph : Parse(m_text, m_richText, VertexColor())) Wrap(paragraph, m_fontSize, wrapWidth, lines);
  return BlockHeight(lines.size(), m_fontSize, m_lineSpacing);
}

void Text::OnPopulateMesh(UIMesh& mesh) {
  // Reset before the early returns, so GetLineCount does not report an older mesh.
  m_lineCount = 0;
  if (m_text.empty()) return;
  const Rect r = GetPixelAdjustedRect();
  // A negative width would mean no wrapping to Wrap, so it is raised to 0, where each glyph that
  // is not a space gets its own line.
  const float wrapWidth = m_horizontalOverflow == HorizontalWrapMode::Wrap ? std::max(r.width, 0.0f) : -1.0f;
  std::vector<Line> lines;
  for (const auto& paragraph : Parse(m_text, m_richText, VertexColor())) Wrap(paragraph, m_fontSize, wrapWidth, lines);
  if (m_verticalOverflow == VerticalWrapMode::Truncate) {
    // Whole lines go, from the end: at size 10 and spacing 1, a height of 35 keeps three lines
    // (30) and drops a fourth (40). None may be left.
    std::size_t fit = lines.size();
    while (fit > 0 && BlockHeight(fit, m_fontSize, m_lineSpacing) > r.height + kFitTolerance) --fit;
    lines.resize(fit);
  }
  m_lineCount = static_cast<int>(lines.size());
  if (lines.empty()) return;

  const int anchor = static_cast<int>(m_alignment);
  // MiddleRight is 5, so column 2 and row 1.
  const int column = anchor % 3;  // left, centre, right
  const int row = anchor / 3;     // upper, middle, lower
  const float size = static_cast<float>(m_fontSize);
  const float lineHeight = size * m_lineSpacing;
  const float block = BlockHeight(lines.size(), m_fontSize, m_lineSpacing);
  // y points up. For a rectangle from 0 to 100 and a block of 40, the middle row starts at 70 and
  // ends at 30; the lower row starts at 40 and ends at 0.
  const float top = row == 0 ? r.y + r.height : row == 1 ? r.y + (r.height + block) * 0.5f : r.y + block;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    const float lineTop = top - static_cast<float>(i) * lineHeight;
    const float bottom = lineTop - size;
    float x = column == 0 ? r.x : column == 1 ? r.x + (r.width - line.width) * 0.5f : r.x + r.width - line.width;
    for (const Glyph& g : line.glyphs) {
      const float advance = GlyphAdvance(g.cp, m_fontSize);
      if (!IsSpace(g.cp)) {
        // Corners run clockwise from the bottom left, with texture coordinates spanning the full
        // unit square.
        const UIVertex quad[4] = {
            {{x, bottom, 0.0f}, g.color, {0.0f, 0.0f}, {}},
            {{x, lineTop, 0.0f}, g.color, {0.0f, 1.0f}, {}},
            {{x + advance, lineTop, 0.0f}, g.color, {1.0f, 1.0f}, {}},
            {{x + advance, bottom, 0.0f}, g.color, {1.0f, 0.0f}, {}},
        };
        mesh.AddQuad(quad);
      }
      x += advance;
    }
  }
}

}  // namespace engine

#pragma once
// An interface text, laid out with fixed metrics (there are no font files headless): every glyph
// of an ASCII character advances fontSize * 0.5 and every other character fontSize; a line is
// fontSize * lineSpacing high, and a block of n lines (n - 1) * that + fontSize. Each visible glyph
// is one quad, fontSize high, from its line's top down; spaces advance without a quad, "\n" breaks
// the line and other control characters are skipped. The text is UTF-8; a malformed byte counts as
// one U+FFFD glyph.
//
// With horizontal overflow Wrap, lines wrap at the rectangle's width between words (runs of ASCII
// that are not spaces), or between any two glyphs that are not ASCII; a word wider than the line is
// split between glyphs, and spaces at a break are dropped. With vertical overflow Truncate, lines
// that would reach below the rectangle are left out. The alignment places the block of lines in the
// rectangle.
//
// With rich text on, the tags <b>, <i>, <size=n> and their closing tags are removed, and
// <color=c>...</color> (c a colour text as ColorUtility reads it) colours the glyphs between;
// anything else in angle brackets is drawn as it stands.

#include <string>
#include <string_view>

#include "engine/ui/Graphic.h"

namespace engine {

enum class TextAnchor {
  UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
  MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
  LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
};
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

class Text : public Graphic {
  KX_COMPONENT(Text)

  static constexpr float kAsciiAdvance = 0.5f;  // of the font size
  static constexpr float kWideAdvance = 1.0f;

  Text();
  Text(const Text& other);
  ~Text() override;

  const std::string& GetText() const { return m_text; }
  // Setting the text it already has marks nothing dirty.
  virtual void SetText(std::string_view text);
  // A font name, kept for the content's sake; the metrics are fixed whatever it is.
  const std::string& GetFont() const { return m_font; }
  void SetFont(std::string font) { m_font = std::move(font); }
  int GetFontSize() const { return m_fontSize; }
  // Throws ArgumentOutOfRangeException below 0.
  void SetFontSize(int size);
  TextAnchor GetAlignment() const { return m_alignment; }
  void SetAlignment(TextAnchor alignment);
  float GetLineSpacing() const { return m_lineSpacing; }
  void SetLineSpacing(float spacing);
  bool GetSupportRichText() const { return m_richText; }
  void SetSupportRichText(bool value);
  HorizontalWrapMode GetHorizontalOverflow() const { return m_horizontalOverflow; }
  void SetHorizontalOverflow(HorizontalWrapMode mode);
  VerticalWrapMode GetVerticalOverflow() const { return m_verticalOverflow; }
  void SetVerticalOverflow(VerticalWrapMode mode);

  // The widest line without wrapping.
  float GetPreferredWidth() const;
  // The block's height with the wrapping of the current rectangle, nothing truncated.
  float GetPreferredHeight() const;
  // Lines of the last built mesh (after wrapping and truncation).
  int GetLineCount() const { return m_lineCount; }

  // The advance of one character at a font size.
  static float GlyphAdvance(char32_t codePoint, int fontSize);

 protected:
  void OnPopulateMesh(UIMesh& mesh) override;

 private:
  std::string m_text;
  std::string m_font;
  int m_fontSize = 14;
  TextAnchor m_alignment = TextAnchor::UpperLeft;
  float m_lineSpacing = 1.0f;
  bool m_richText = true;
  HorizontalWrapMode m_horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode m_verticalOverflow = VerticalWrapMode::Truncate;
  int m_lineCount = 0;
};

}  // namespace engine

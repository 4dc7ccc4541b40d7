#pragma once
// A one-pass reader of table documents in the shape the exporter writes them:
//
//   [UTF-8 BOM] [<?xml version="1.0" encoding="utf-8"?>]
//   <Table>
//     <Row ID="1" Name='a &amp; b'/>
//     <Row ID="2"></Row>
//   </Table>
//
// Rows come out one at a time with their attributes in document order, each value decoded as the
// XML parser decodes attribute values with its default flags: the five named entities and decimal
// (&#65;) or hexadecimal (&#x41;) character references replaced, and each tab, line feed and
// carriage return turned into one space (a CR LF pair into a single one).
//
// It takes only documents it can read exactly as that parser would; on anything else it stops and
// answers Rejected, and the caller reads the document through the full parser, which then also
// gives the failure its message. Comments are skipped wherever white space may stand between the
// elements, as the parser skips them. Turned down: CDATA, DOCTYPE, processing instructions
// other than the declaration, a declaration naming an encoding other than UTF-8, attributes on the
// Table, text or elements other than Row in it, anything after it, entity or character references
// other than the forms above (or referring to U+0000 or beyond U+10FFFF), '<' or NUL in a value,
// names with bytes beyond ASCII, and malformed input of every kind.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class ConfigXmlReader {
 public:
  struct Attribute {
    std::string_view name;
    std::string_view value;
    // The name is the one last read at the same place in an earlier row.
    bool repeated = false;
  };

  // The document must outlive the reader.
  explicit ConfigXmlReader(std::string_view document);

  // Reads the next Row: true with its attributes in Attributes(); false at the end of the table or
  // when the document is turned down (Rejected()). The views last until the next call.
  bool NextRow();
  std::span<const Attribute> Attributes() const { return {m_attributes.data(), m_count}; }

  // After NextRow answered false: the document left the shape this reader takes.
  bool Rejected() const { return m_state == State::Rejected; }

 private:
  enum class State { Prolog, InTable, Done, Rejected };

  bool ReadProlog();
  bool ReadDeclaration();
  bool ReadTableEnd();
  bool ReadRow();
  void Grow();
  bool ReadValue(char quote, const char* stop);
  bool Reject();

  bool AtEnd() const { return m_p == m_end; }
  void SkipSpace();
  bool SkipSpaceAndComments();
  // The text at the cursor starts with `word`.
  bool LooksAt(std::string_view word) const;

  const char* m_p;
  const char* m_end;
  State m_state = State::Prolog;
  // Grown, never shrunk: the first m_count are the current row's.
  std::vector<Attribute> m_attributes;
  std::size_t m_count = 0;
  // What led up to the value at each place, as last read (see ReadRow).
  struct Lead {
    const char* start;
    std::size_t size;
    std::size_t nameOffset;
    std::size_t nameSize;
    unsigned lanes;  // see SameBytes
  };
  std::vector<Lead> m_lead;
  // Decoded values of the current row, placed at the row's end (the buffer may move while it grows).
  std::string m_buffer;
  struct Decoded {
    std::size_t attribute;
    std::size_t offset;
    std::size_t size;
  };
  std::vector<Decoded> m_decoded;
};

}  // namespace kx

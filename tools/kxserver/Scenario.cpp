/*
 * Compiles scenario text into a list of steps, one for each line that is neither blank nor a
 * comment, with the messages it spells out already encoded, so a bad value fails the load rather
 * than a running session. Scenario::Parse cuts the text into lines, Tokenize splits a line into
 * words, and LineParser turns the words into actions. The attribute and record tables are shared
 * state: later lines look up indexes and types in them, so a declaration has to precede its use.
 * Helpers report trouble by throwing LineError, which Scenario::Parse turns into a ScenarioError
 * with source and line number.
 */
#include "kxserver/Scenario.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/text_format.h>

#include "kxserver/FrameWriter.h"
#include "protocol/OpcodeTable.h"
#include "protocol/VarListTypes.h"

namespace kxserver {

namespace {

namespace pb = KXEngineProtocol;
using kx::VarListTypes;

// A parse failure inside one line; the line number is added where the line is known.
struct LineError {
  std::string reason;
};

[[noreturn]] void Fail(std::string reason) { throw LineError{std::move(reason)}; }

// A word of a line. Quotes group spaces and are removed; firstQuote tells where the first quoted
// part began, so `name="a=b"` is an assignment and `"a=b"` a plain text.
struct Token {
  std::string text;
  // Position in text, which has the quote marks removed: for `name="a b"` text is `name=a b` and
  // firstQuote is 5. npos means that no part was quoted.
  std::size_t firstQuote = std::string::npos;
  std::size_t begin = 0;  // offset in the line, for commands that read the rest raw

  bool Quoted() const { return firstQuote != std::string::npos; }
  // key=value with the = before any quoted part.
  std::optional<std::pair<std::string, std::string>> Assignment() const {
    const std::size_t eq = text.find('=');
    // For `name="a=b"` eq is 4 and firstQuote 5, giving name and a=b; for `"a=b"` eq is 1 and
    // firstQuote 0, so the word stays plain. The first = splits, so `x=1=2` gives x the value 1=2,
    // and a leading = makes no assignment.
    if (eq == std::string::npos || eq == 0 || (Quoted() && eq > firstQuote)) return std::nullopt;
    return std::make_pair(text.substr(0, eq), text.substr(eq + 1));
  }
};

std::vector<Token> Tokenize(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // A # starts a comment only where a word would begin; in `a#b` it is part of the word.
    if (i >= line.size() || line[i] == '#') break;
    Token token;
    token.begin = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
      if (line[i] != '"') {
        token.text += line[i++];
        continue;
      }
      if (!token.Quoted()) token.firstQuote = token.text.size();
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          token.text += c;
          continue;
        }
        if (i >= line.size()) break;
        const char e = line[i++];
        switch (e) {
          case 'n': token.text += '\n'; break;
          case 't': token.text += '\t'; break;
          case '\\': token.text += '\\'; break;
          case '"': token.text += '"'; break;
          default: Fail(fmt::format("unknown escape \\{} in a quoted text", e));
        }
      }
      if (!closed) Fail("a quoted text is not closed");
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Parses the whole text as an integer of type T, decimal or 0x hex with an optional sign; anything
// left over or outside T's range fails. from_chars takes no plus sign and no 0x prefix, so both
// are stripped first. -0x10 becomes the digits -10 in base 16, which is -16. For an unsigned T a
// minus sign fails, because from_chars accepts one for signed types only.
template <class T>
T ParseInteger(std::string_view text, std::string_view what) {
  T value{};
  const char* first = text.data();
  const char* last = text.data() + text.size();
  int base = 10;
  bool negative = false;
  std::string digits;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    ++first;
  }
  if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
    base = 16;
    first += 2;
  }
  if (negative) {
    // The prefix stands between sign and digits, so the sign is put back in front of what remains.
    // Parsing the minus together with the digits also lets the lowest value of T through, whose
    // positive counterpart does not fit. digits is declared outside this block because first and
    // last now point into it.
    digits = "-" + std::string(first, last);
    first = digits.data();
    last = digits.data() + digits.size();
  }
  const auto [end, ec] = std::from_chars(first, last, value, base);
  if (ec != std::errc{} || end != last || first == last) Fail(fmt::format("{} \"{}\" is not a whole number in range", what, text));
  return value;
}

double ParseReal(std::string_view text, std::string_view what) {
  const std::string s(text);
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so an old value would look like a
  // failure here. The end check below refuses trailing text such as 1.5s.
  errno = 0;
  const double value = std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size() || errno == ERANGE) Fail(fmt::format("{} \"{}\" is not a number", what, text));
  return value;
}

int ParseTimeoutMs(std::string_view text) {
  const double seconds = ParseReal(text, "timeout");
  // The negated comparison makes NaN, which strtod accepts, fail too. A value of 1.5 passes and
  // becomes 1500.
  if (!(seconds > 0) || seconds > 86400) Fail(fmt::format("timeout {} must lie between 0 and 86400 seconds", text));
  return static_cast<int>(std::lround(seconds * 1000));
}

int ParseMs(std::string_view text, std::string_view what) {
  const int ms = ParseInteger<int>(text, what);
  if (ms < 0) Fail(fmt::format("{} {} must not be negative", what, text));
  return ms;
}

// The type names of the value list, as written in scenarios (any case).
int ParseTypeName(std::string_view name) {
  const std::string lower = Lower(name);
  for (int code = 1; code <= 8; ++code) {
    if (Lower(VarListTypes::Name(code)) == lower) return code;
  }
  if (lower == "bool") return pb::BYTE;
  Fail(fmt::format("unknown value type \"{}\" (byte, word, dword, qword, float, double, string, object)", name));
}

// A value typed by a declared table, into a VarData.
pb::VarData TypedData(int type, const std::string& text, std::string_view what) {
  const std::string subject = fmt::format("value of {}", what);
  // The carrier picks the branch: byte, word and dword share the 32-bit field and differ only in
  // the range checked, while the other types are parsed straight into the width of their own
  // field.
  switch (VarListTypes::CarrierOf(type)) {
    case kx::VarCarrier::IntVal: {
      std::int64_t v;
      if (type == pb::BYTE && (text == "true" || text == "false")) {
        v = text == "true" ? 1 : 0;
      } else {
        v = ParseInteger<std::int64_t>(text, subject);
      }
      // Signed and unsigned spellings of the same width are both accepted: a byte takes -128 to
      // 255, a word -32768 to 65535.
      const std::int64_t low = type == pb::BYTE ? -128 : type == pb::WORD ? -32768 : std::numeric_limits<std::int32_t>::min();
      const std::int64_t high = type == pb::BYTE ? 255 : type == pb::WORD ? 65535 : std::numeric_limits<std::uint32_t>::max();
      if (v < low || v > high) Fail(fmt::format("{} {} does not fit a {}", subject, text, VarListTypes::Name(type)));
      // Going through uint32 keeps the low 32 bits, so a dword written as 4294967295 is stored as
      // -1.
      return VarListTypes::MakeData(type, static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    }
    case kx::VarCarrier::Int64Val: return VarListTypes::MakeData(type, ParseInteger<std::int64_t>(text, subject));
    case kx::VarCarrier::FloatVal: return VarListTypes::MakeData(type, static_cast<float>(ParseReal(text, subject)));
    case kx::VarCarrier::DoubleVal: return VarListTypes::MakeData(type, ParseReal(text, subject));
    case kx::VarCarrier::StringVal: return VarListTypes::MakeData(type, std::string_view(text));
    case kx::VarCarrier::None: break;
  }
  Fail(fmt::format("{} has the type {} that carries no value", what, type));
}

// A self-typed item: TYPE:VALUE, a bare whole number (DWORD) or a quoted text (STRING).
pb::VarListItem ItemOf(const Token& token) {
  const std::size_t colon = token.text.find(':');
  // The colon separates type and value only if it stands before the first quoted character: in
  // `string:"a:b"` it is at 6 and the quote at 7, so the value is a:b, while `"a:b"` has its quote
  // at 0 and is a plain text.
  if (colon != std::string::npos && !(token.Quoted() && token.firstQuote <= colon)) {
    const int type = ParseTypeName(token.text.substr(0, colon));
    const pb::VarData data = TypedData(type, token.text.substr(colon + 1), fmt::format("item {}", token.text));
    pb::VarListItem item;
    item.set_type(static_cast<pb::VarListDataTypes>(type));
    item.set_intval(data.intval());
    item.set_int64val(data.int64val());
    item.set_floatval(data.floatval());
    item.set_doubleval(data.doubleval());
    item.set_stringval(data.stringval());
    return item;
  }
  if (token.Quoted() && token.firstQuote == 0) return VarListTypes::String(token.text);
  // A bare number has to fit a signed 32-bit integer: 4294967295 fails here but passes as
  // dword:4294967295.
  return VarListTypes::Dword(ParseInteger<std::int32_t>(token.text, "item"));
}

std::vector<std::uint8_t> ParseHex(const std::vector<Token>& tokens) {
  std::vector<std::uint8_t> bytes;
  // Each word must hold whole bytes once : and _ are dropped, so `0a:1B_ff` gives 0A 1B FF, and a
  // byte cannot be split over two words.
  for (const Token& token : tokens) {
    std::string digits;
    for (char c : token.text) {
      if (c == ':' || c == '_') continue;
      if (!std::isxdigit(static_cast<unsigned char>(c))) Fail(fmt::format("\"{}\" is not hex bytes", token.text));
      digits += c;
    }
    if (digits.size() % 2 != 0) Fail(fmt::format("\"{}\" has an odd number of hex digits", token.text));
    for (std::size_t i = 0; i < digits.size(); i += 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
  }
  return bytes;
}

// Opcode names, numbers and message class names of the server messages, from the receive table.
int ServerOpcodeOf(std::string_view name) {
  // The first matching row wins, which matters for a class name that an uncompressed opcode shares
  // with its compressed twin: the opcode's own name or number picks the other one.
  for (const kx::ReceiveRoute& row : kx::OpcodeTable::ReceiveTable()) {
    if (kx::OpcodeTable::Name(row.opcode) == name || row.prototype->GetDescriptor()->name() == name) return row.opcode;
  }
  // A leading digit selects the number form, 0x included. The number must have a route in the
  // receive table, so callers can count on finding the row of a returned opcode.
  if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) {
    const int opcode = ParseInteger<int>(name, "opcode");
    if (kx::OpcodeTable::FindReceiveRoute(opcode)) return opcode;
  }
  Fail(fmt::format("\"{}\" names no server message (an opcode name such as STOC_ADD_OBJECT, its number, or a "
                   "message name such as AddSceneObjectMsg)",
                   name));
}

// Client opcode names, numbers and request class names.
int ClientOpcodeOf(std::string_view name) {
  for (const kx::SendRoute& row : kx::OpcodeTable::SendTable()) {
    if (kx::OpcodeTable::Name(row.opcode) == name || row.prototype->GetDescriptor()->name() == name) return row.opcode;
  }
  if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) {
    const int opcode = ParseInteger<int>(name, "opcode");
    // Unlike the server side, a number needs no row in the table: a scenario may expect an opcode
    // that no request class describes, as long as it fits one byte.
    if (opcode >= 0 && opcode <= 255) return opcode;
  }
  Fail(fmt::format("\"{}\" names no client message (CTOS_CLI_LOGIN, LoginRequestMsg, 1 ...)", name));
}

// The compressed twin of an uncompressed server opcode: the row with the same class at 201+.
int CompressedTwin(int opcode) {
  const kx::ReceiveRoute* row = kx::OpcodeTable::FindReceiveRoute(opcode);
  if (row && kx::OpcodeTable::IsCompressed(opcode)) return opcode;
  // Twins point to the same prototype object, so comparing addresses finds them. An opcode without
  // a route has no row, matches nothing and ends in the failure below.
  for (const kx::ReceiveRoute& twin : kx::OpcodeTable::ReceiveTable()) {
    if (kx::OpcodeTable::IsCompressed(twin.opcode) && row && twin.prototype == row->prototype) return twin.opcode;
  }
  Fail(fmt::format("{} has no compressed form", kx::OpcodeTable::Name(opcode)));
}

class ErrorText : public google::protobuf::io::ErrorCollector {
 public:
  void AddError(int, int column, const std::string& message) override {
    // The first error is kept and later ones are dropped. Columns arrive zero-based and count from
    // the start of the text handed to the parser, that is from FIELDS, not from the start of the
    // scenario line.
    if (text.empty()) text = fmt::format("column {}: {}", column + 1, message);
  }
  std::string text;
};

struct AttrDecl {
  // Position among the words of the attrs line, from 0; messages carry it in place of the
  // attribute's name.
  int index;
  int type;
};
struct RecDecl {
  int index;
  // Type codes in column order; their number is the length that each rec-add row must have.
  std::vector<int> columns;
};

// Commands with the options they take; other NAME=VALUE words are attributes where the command
// takes attributes.
struct OptionSet {
  std::map<std::string, std::string> options;
  std::vector<std::pair<std::string, std::string>> attributes;  // in line order
  std::vector<Token> positional;
};

// Turns one tokenised line at a time into actions. One instance serves a whole scenario, because
// the group state and the two tables carry over from line to line. The tables belong to the caller
// and have to outlive the parser.
class LineParser {
 public:
  LineParser(std::map<std::string, AttrDecl>& attrs, std::map<std::string, RecDecl>& recs) : m_attrs(attrs), m_recs(recs) {}

  void Parse(std::string_view line, const std::vector<Token>& tokens, Step& step);

 private:
  // Sorts the words after the command into options, attributes and positional arguments. Option
  // names are tried first, so `level=3` on a set line is the option even if an attribute called
  // level is declared. Attributes may repeat and keep their order, an option given twice fails,
  // and where a command takes no attributes an unknown name fails too. An argument such as a=b
  // must be quoted to stay positional.
  OptionSet Split(const std::vector<Token>& tokens, std::size_t from, std::set<std::string> allowed, bool attributes) const {
    OptionSet set;
    for (std::size_t i = from; i < tokens.size(); ++i) {
      const auto assignment = tokens[i].Assignment();
      if (!assignment) {
        set.positional.push_back(tokens[i]);
        continue;
      }
      if (allowed.count(assignment->first)) {
        if (!set.options.emplace(assignment->first, assignment->second).second) {
          Fail(fmt::format("option {} given twice", assignment->first));
        }
      } else if (attributes) {
        set.attributes.push_back(*assignment);
      } else {
        Fail(fmt::format("unknown option {}= for {}", assignment->first, m_command));
      }
    }
    return set;
  }

  static void NoPositional(const OptionSet& set, std::size_t allowed, std::string_view usage) {
    if (set.positional.size() > allowed) Fail(fmt::format("unexpected \"{}\" (usage: {})", set.positional[allowed].text, usage));
  }
  // The returned reference points into set, so set has to outlive its use.
  static const Token& Positional(const OptionSet& set, std::size_t index, std::string_view usage) {
    if (index >= set.positional.size()) Fail(fmt::format("missing argument (usage: {})", usage));
    return set.positional[index];
  }

  template <class T>
  static T Option(const OptionSet& set, const std::string& key, T fallback) {
    const auto it = set.options.find(key);
    if (it == set.options.end()) return fallback;
    return ParseInteger<T>(it->second, key);
  }

  // Writes the attributes as index and typed value, in line order. Both index and type come from
  // the declaration, not from how the value looks: for an attribute declared as string, 5 is sent
  // as text, and for a dword the value abc fails.
  void AttrEntries(const OptionSet& set, google::protobuf::RepeatedPtrField<pb::SetAttrEntry>& out) const {
    for (const auto& [name, value] : set.attributes) {
      const auto it = m_attrs.find(name);
      if (it == m_attrs.end()) {
        Fail(m_attrs.empty() ? fmt::format("attribute {} is not declared (no attrs line above)", name)
                             : fmt::format("attribute {} is not declared by the attrs line above", name));
      }
      pb::SetAttrEntry* entry = out.Add();
      entry->set_attridx(it->second.index);
      *entry->mutable_attrdata() = TypedData(it->second.type, value, fmt::format("attribute {}", name));
    }
  }

  const RecDecl& Record(const std::string& name) const {
    const auto it = m_recs.find(name);
    if (it == m_recs.end()) Fail(fmt::format("record {} is not declared by a records line above", name));
    return it->second;
  }

  // OWNER of records and attribute changes: OBJID, scene, view:ID, view:ID/SLOT.
  static pb::RecOpTarget Owner(const Token& token, int domain) {
    pb::RecOpTarget target;
    target.set_syncdatadomaintype(domain);
    const std::string& t = token.text;
    if (t == "scene") {
      target.set_objidtype(pb::Scene);
    } else if (t.rfind("view:", 0) == 0) {
      const std::string rest = t.substr(5);
      const std::size_t slash = rest.find('/');
      // When there is no slash, substr with npos takes the whole rest, so view:7 and view:7/2
      // share this line.
      const std::int32_t view = ParseInteger<std::int32_t>(rest.substr(0, slash), "view id");
      if (slash == std::string::npos) {
        target.set_objidtype(pb::CView);
        target.set_objid(view);
      } else {
        const std::int32_t slot = ParseInteger<std::int32_t>(rest.substr(slash + 1), "view slot");
        target.set_objidtype(pb::CViewObject);
        // The slot goes into the high 32 bits and the view into the low ones: view:2/5 gives 5 *
        // 4294967296 + 2 = 21474836482. The casts through uint32 keep a negative view id from
        // spreading its sign bits over the slot.
        target.set_objid(static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(slot)) << 32) |
                                                   static_cast<std::uint32_t>(view)));
      }
    } else {
      target.set_objidtype(pb::SceneObject);
      target.set_objid(ParseInteger<std::int64_t>(t, "object id"));
    }
    return target;
  }

  static int Level(const OptionSet& set) {
    const int level = Option<int>(set, "level", 0);
    if (level != 0 && level != 1 && level != 3) Fail(fmt::format("level={} (1 or 3)", level));
    return level;
  }

  static std::optional<int> Timeout(const OptionSet& set) {
    const auto it = set.options.find("timeout");
    // No option stays distinct from any number, so the action records that this line set no wait
    // of its own.
    if (it == set.options.end()) return std::nullopt;
    return ParseTimeoutMs(it->second);
  }

  // split=2,5 fills splits with 2 and 5, which must rise strictly; split=each sets a flag instead
  // and leaves the list empty. Whether the offsets lie inside the data cannot be told here, where
  // the bytes are not looked at: the raw branch of Parse tests that once its bytes are built.
  static void Splits(const OptionSet& set, Action& action) {
    const auto split = set.options.find("split");
    if (split != set.options.end()) {
      if (split->second == "each") {
        action.eachByte = true;
      } else {
        std::stringstream list(split->second);
        std::string item;
        while (std::getline(list, item, ',')) {
          const std::size_t offset = ParseInteger<std::size_t>(item, "split offset");
          if (!action.splits.empty() && offset <= action.splits.back()) Fail("split offsets must increase");
          action.splits.push_back(offset);
        }
      }
    }
    const auto delay = set.options.find("delay");
    if (delay != set.options.end()) action.delayMs = ParseMs(delay->second, "delay");
  }

  static void Clock(const OptionSet& set, Action& action) {
    const auto offset = set.options.find("offset");
    const auto at = set.options.find("at");
    if (offset != set.options.end() && at != set.options.end()) Fail("offset= and at= do not go together");
    if (offset != set.options.end()) action.clockOffsetMs = ParseInteger<std::int64_t>(offset->second, "offset");
    if (at != set.options.end()) action.clockAtMs = ParseInteger<std::int64_t>(at->second, "at");
  }

  // A message under an uncompressed opcode, or its compressed twin when level is 1 or 3.
  template <class M>
  static OutFrame Out(int opcode, const M& message, int level = 0) {
    // With level 3 the opcode is exchanged for its compressed twin and the frame keeps level 3;
    // with level 0 the opcode stays and the level becomes 1. Whether a frame is compressed is
    // therefore read from the opcode, not from the level. The body is encoded right away, and the
    // message is copied beside it because the caller's is a local.
    OutFrame frame;
    frame.opcode = level ? CompressedTwin(opcode) : opcode;
    frame.level = level ? level : 1;
    frame.body = FrameWriter::Encode(message);
    if (kx::OpcodeTable::IsCompressed(frame.opcode) && frame.body.empty()) Fail("an empty message cannot be sent compressed");
    frame.message = std::make_shared<M>(message);
    return frame;
  }

  static Action Send(std::vector<OutFrame> frames) {
    Action action;
    action.kind = Action::Kind::Send;
    action.frames = std::move(frames);
    return action;
  }

  static Action Expect(std::vector<int> opcodes, std::optional<int> timeout) {
    Action action;
    action.kind = Action::Kind::Expect;
    action.expect.opcodes = std::move(opcodes);
    action.expect.timeoutMs = timeout;
    return action;
  }

  std::map<std::string, AttrDecl>& m_attrs;
  std::map<std::string, RecDecl>& m_recs;
  // Kept as a member so that Split can name the command in its errors.
  std::string m_command;
  // Set by group and cleared by end, so it spans lines; Scenario::Parse reads it after the last
  // line to detect an open group.
  bool m_inGroup = false;

 public:
  bool InGroup() const { return m_inGroup; }
};

// Fills step.actions from one line, whose tokens must not be empty. A typical branch sorts its
// words with Split, builds a message or a wait, and appends it. Each branch adds at least one
// action or fails, which Scenario::Parse relies on when it looks at the last action of the
// previous step. The raw line is needed by send alone; the other commands work from the tokens.
void LineParser::Parse(std::string_view line, const std::vector<Token>& tokens, Step& step) {
  m_command = tokens[0].text;
  const std::string& c = m_command;
  auto& actions = step.actions;

  if (c == "timeout") {
    const OptionSet set = Split(tokens, 1, {}, false);
    NoPositional(set, 1, "timeout SECONDS");
    Action action;
    action.kind = Action::Kind::SetTimeout;
    action.delayMs = ParseTimeoutMs(Positional(set, 0, "timeout SECONDS").text);
    actions.push_back(action);
  } else if (c == "expect") {
    const OptionSet set = Split(tokens, 1, {"timeout"}, false);
    NoPositional(set, 1, "expect OPCODE[,OPCODE...] [timeout=S]");
    std::vector<int> opcodes;
    std::stringstream list(Positional(set, 0, "expect OPCODE").text);
    std::string item;
    while (std::getline(list, item, ',')) opcodes.push_back(ClientOpcodeOf(item));
    actions.push_back(Expect(opcodes, Timeout(set)));
  } else if (c == "expect-custom") {
    const OptionSet set = Split(tokens, 1, {"timeout"}, false);
    Action action = Expect({pb::CTOS_CLI_CUSTOM}, Timeout(set));
    action.expect.command = ParseInteger<std::int32_t>(Positional(set, 0, "expect-custom CMD [ITEMS...]").text, "command id");
    if (set.positional.size() > 1) {
      // arguments is created only when items are written, so a line with just a command id stays
      // distinct from one that lists arguments.
      action.expect.arguments.emplace();
      for (std::size_t i = 1; i < set.positional.size(); ++i) *action.expect.arguments->add_args() = ItemOf(set.positional[i]);
    }
    actions.push_back(action);
  } else if (c == "login") {
    // One line gives two actions: the wait for a login request of either kind, then the answer.
    // The answer is a single error frame with refuse=, otherwise a success frame, to which token=
    // adds a second one.
    const OptionSet set = Split(tokens, 1, {"account", "roles", "token", "refuse", "timeout"}, false);
    NoPositional(set, 0, "login [account=NAME] [roles=GUID[:NAME],...|none] [token=TEXT] [refuse=CODE]");
    Action expect = Expect({pb::CTOS_CLI_LOGIN, pb::CTOS_CLI_LOGIN_WITH_SESSION}, Timeout(set));
    if (set.options.count("account")) expect.expect.account = set.options.at("account");
    actions.push_back(expect);
    Action answer;
    answer.kind = Action::Kind::AnswerLogin;
    if (set.options.count("refuse")) {
      if (set.options.count("roles") || set.options.count("token")) Fail("refuse= does not go with roles= or token=");
      pb::ServerErrorCodeMsg refusal;
      refusal.set_errorcode(Option<std::int32_t>(set, "refuse", 0));
      answer.frames.push_back(Out(pb::STOC_ERROR_CODE, refusal));
    } else {
      pb::LoginSuccessMsg success;
      const auto roles = set.options.find("roles");
      if (roles != set.options.end() && roles->second != "none") {
        std::stringstream list(roles->second);
        std::string role;
        int index = 0;
        // roles=100:A,200 gives player 0 with id 100 and name A, and player 1 with id 200 and no
        // name.
        while (std::getline(list, role, ',')) {
          pb::PlayerInfo* player = success.add_players();
          const std::size_t colon = role.find(':');
          player->set_rguid(ParseInteger<std::int64_t>(role.substr(0, colon), "role id"));
          if (colon != std::string::npos) player->set_playername(role.substr(colon + 1));
          player->set_playerindex(index++);
        }
      }
      answer.frames.push_back(Out(pb::STOC_LOGIN_SUCCEED, success));
      if (set.options.count("token")) {
        pb::LoginTokenMsg token;
        token.set_token(set.options.at("token"));
        answer.frames.push_back(Out(pb::STOC_LOGIN_TOKEN, token));
      }
    }
    actions.push_back(answer);
  } else if (c == "role") {
    const OptionSet set = Split(tokens, 1, {"guid", "timeout"}, false);
    NoPositional(set, 1, "role [choose|create|any] [guid=N]");
    const std::string which = set.positional.empty() ? "any" : set.positional[0].text;
    std::vector<int> opcodes;
    if (which == "choose") opcodes = {pb::CTOS_CLI_CHOOSE_ROLE};
    else if (which == "create") opcodes = {pb::CTOS_CLI_CREATE_ROLE};
    else if (which == "any") opcodes = {pb::CTOS_CLI_CHOOSE_ROLE, pb::CTOS_CLI_CREATE_ROLE};
    else Fail(fmt::format("role {}: choose, create or any", which));
    Action action = Expect(opcodes, Timeout(set));
    if (set.options.count("guid")) {
      if (which != "choose") Fail("guid= needs role choose");
      action.expect.roleGuid = Option<std::int64_t>(set, "guid", 0);
    }
    actions.push_back(action);
  } else if (c == "timecheck") {
    const OptionSet set = Split(tokens, 1, {"timeout"}, false);
    NoPositional(set, 0, "timecheck [timeout=S]");
    actions.push_back(Send({Out(pb::STOC_TIME_CHK, pb::TimeChkMsg())}));
    actions.push_back(Expect({pb::CTOS_ACK_SRV_TIME_CHK}, Timeout(set)));
  } else if (c == "attrs") {
    const OptionSet set = Split(tokens, 1, {"domain"}, false);
    pb::DeclareAttrDictMsg declare;
    declare.set_syncdatadomaintype(Option<std::int32_t>(set, "domain", 0));
    // Built aside and moved into m_attrs at the end, where it replaces the table of an earlier
    // attrs line: names declared only there are unknown to the lines below.
    std::map<std::string, AttrDecl> table;
    for (const Token& token : set.positional) {
      const std::size_t colon = token.text.find(':');
      if (colon == std::string::npos || colon == 0) Fail(fmt::format("\"{}\": write NAME:TYPE", token.text));
      const std::string name = token.text.substr(0, colon);
      const int type = ParseTypeName(token.text.substr(colon + 1));
      // attrtable_size is read before the entry is added, so the index is the word's position from
      // 0: in `attrs Hp:dword Name:string` Hp gets 0 and Name 1. Adding the entry first would
      // shift each index by one.
      if (!table.emplace(name, AttrDecl{declare.attrtable_size(), type}).second) Fail(fmt::format("attribute {} declared twice", name));
      pb::DeclareAttrEntry* entry = declare.add_attrtable();
      entry->set_attrname(name);
      entry->set_attrtype(static_cast<pb::VarListDataTypes>(type));
    }
    declare.set_attrcnt(declare.attrtable_size());
    m_attrs = std::move(table);
    actions.push_back(Send({Out(pb::STOC_ATTR_DICT, declare)}));
  } else if (c == "records") {
    const OptionSet set = Split(tokens, 1, {"domain"}, false);
    pb::DeclareRecDictMsg declare;
    declare.set_syncdatadomaintype(Option<std::int32_t>(set, "domain", 0));
    std::map<std::string, RecDecl> table;
    for (const Token& token : set.positional) {
      const std::size_t colon = token.text.find(':');
      if (colon == std::string::npos || colon == 0) Fail(fmt::format("\"{}\": write NAME:TYPE,TYPE,...", token.text));
      const std::string name = token.text.substr(0, colon);
      // As with attributes, the index is the size before the entry is added. `records
      // Bag:dword,string` gives Bag index 0 and two columns.
      RecDecl decl{declare.recdict_size(), {}};
      std::stringstream list(token.text.substr(colon + 1));
      std::string type;
      while (std::getline(list, type, ',')) decl.columns.push_back(ParseTypeName(type));
      if (decl.columns.empty()) Fail(fmt::format("record {} has no columns", name));
      pb::DeclareRecDictEntry* entry = declare.add_recdict();
      entry->set_recname(name);
      entry->set_reccolcnt(static_cast<std::int32_t>(decl.columns.size()));
      for (int t : decl.columns) entry->add_reccoltypes(static_cast<pb::VarListDataTypes>(t));
      // decl is moved into the table last, after the entry above has read its columns.
      if (!table.emplace(name, std::move(decl)).second) Fail(fmt::format("record {} declared twice", name));
    }
    m_recs = std::move(table);
    actions.push_back(Send({Out(pb::STOC_REC_DICT, declare)}));
  } else if (c == "enter") {
    const OptionSet set = Split(tokens, 1, {"scene", "player", "domain", "ready", "timeout"}, true);
    NoPositional(set, 0, "enter [scene=CFG] [player=OBJID] [domain=N] [ready=no] [NAME=VALUE...]");
    pb::EnterSceneMsg enter;
    enter.set_syncdatadomaintype(Option<std::int32_t>(set, "domain", 0));
    enter.set_objid(Option<std::int64_t>(set, "player", 0));
    enter.set_scenecfgid(Option<std::int32_t>(set, "scene", 0));
    AttrEntries(set, *enter.mutable_objattrs());
    actions.push_back(Send({Out(pb::STOC_PLAYER_ENTER_SCENE, enter)}));
    const auto ready = set.options.find("ready");
    if (ready != set.options.end() && ready->second != "yes" && ready->second != "no") Fail("ready= yes or no");
    // The client's ready message is awaited unless ready=no. Inside a group that wait is refused
    // by the check at the end of this function, so an enter line there needs ready=no.
    if (ready == set.options.end() || ready->second == "yes") actions.push_back(Expect({pb::CTOS_CLI_READY}, Timeout(set)));
  } else if (c == "leave") {
    const OptionSet set = Split(tokens, 1, {"domain"}, false);
    NoPositional(set, 0, "leave [domain=N]");
    pb::LeaveSceneMsg leave;
    leave.set_syncdatadomaintype(Option<std::int32_t>(set, "domain", 0));
    actions.push_back(Send({Out(pb::STOC_PLAYER_LEAVE_SCENE, leave)}));
  } else if (c == "add") {
    const OptionSet set = Split(tokens, 1, {"cfg", "pos", "domain", "level"}, true);
    NoPositional(set, 1, "add OBJID [cfg=N] [pos=X,Y,Z[,O]] [domain=N] [level=1|3] [NAME=VALUE...]");
    pb::AddSceneObjectMsg add;
    add.set_syncdatadomaintype(Option<std::int32_t>(set, "domain", 0));
    add.set_objid(ParseInteger<std::int64_t>(Positional(set, 0, "add OBJID").text, "object id"));
    add.set_objcfgid(Option<std::int32_t>(set, "cfg", 0));
    const auto pos = set.options.find("pos");
    if (pos != set.options.end()) {
      std::vector<float> xyz;
      std::stringstream list(pos->second);
      std::string item;
      while (std::getline(list, item, ',')) xyz.push_back(static_cast<float>(ParseReal(item, "position")));
      if (xyz.size() < 3 || xyz.size() > 4) Fail("pos=X,Y,Z or pos=X,Y,Z,O");
      pb::Position* p = add.mutable_objpos();
      p->set_x(xyz[0]);
      p->set_y(xyz[1]);
      p->set_z(xyz[2]);
      if (xyz.size() == 4) p->set_o(xyz[3]);
    }
    AttrEntries(set, *add.mutable_objattrs());
    actions.push_back(Send({Out(pb::STOC_ADD_OBJECT, add, Level(set))}));
  } else if (c == "remove") {
    const OptionSet set = Split(tokens, 1, {"domain"}, false);
    NoPositional(set, 1, "remove OBJID [domain=N]");
    pb::RemoveSceneObjectMsg remove;
    remove.set_syncdatadomaintype(Option<std::int32_t>(set, "domain", 0));
    remove.set_objid(ParseInteger<std::int64_t>(Positional(set, 0, "remove OBJID").text, "object id"));
    actions.push_back(Send({Out(pb::STOC_REMOVE_OBJECT, remove)}));
  } else if (c == "set") {
    const OptionSet set = Split(tokens, 1, {"domain", "level", "multi"}, true);
    const std::string usage = "set OBJID|scene|view:ID|view:ID/SLOT [domain=N] [multi=yes] [level=1|3] NAME=VALUE...";
    NoPositional(set, 1, usage);
    if (set.attributes.empty()) Fail(fmt::format("no NAME=VALUE to set (usage: {})", usage));
    const int domain = Option<std::int32_t>(set, "domain", 0);
    const pb::RecOpTarget target = Owner(Positional(set, 0, usage), domain);
    const int level = Level(set);
    // Any compression level forces the batch form, because that is the one message of this command
    // sent with a level. Only the exact text yes turns multi on; another value counts as no.
    const bool multi = level != 0 || (set.options.count("multi") && set.options.at("multi") == "yes");
    // The scene and a whole view have messages of their own; an object, a view slot and everything
    // in batch form go through SetObjectAttrMsg, which names the kind of target. So `set view:3
    // A=1` sends the view message with id 3, while adding level=1 sends a batch of one entry aimed
    // at view 3.
    if (target.objidtype() == pb::Scene && !multi) {
      pb::SetSceneAttrMsg msg;
      msg.set_syncdatadomaintype(domain);
      AttrEntries(set, *msg.mutable_objattrs());
      actions.push_back(Send({Out(pb::STOC_SCENE_ATTR, msg)}));
    } else if (target.objidtype() == pb::CView && !multi) {
      pb::SetViewAttrMsg msg;
      msg.set_cviewid(static_cast<std::int32_t>(target.objid()));
      AttrEntries(set, *msg.mutable_objattrs());
      actions.push_back(Send({Out(pb::STOC_CVIEW_ATTR, msg)}));
    } else {
      pb::SetObjectAttrMsg msg;
      msg.set_syncdatadomaintype(domain);
      msg.set_objidtype(target.objidtype());
      msg.mutable_setattrinfo()->set_objid(target.objid());
      AttrEntries(set, *msg.mutable_setattrinfo()->mutable_objattrs());
      if (multi) {
        pb::SetMultiObjAttrsMsg batch;
        batch.set_syncdatadomaintype(domain);
        *batch.add_setobjectattrmsgs() = msg;
        actions.push_back(Send({Out(pb::STOC_MULTI_OBJ_ATTRS, batch, level)}));
      } else {
        actions.push_back(Send({Out(pb::STOC_OBJ_ATTR, msg)}));
      }
    }
  } else if (c == "rec-add" || c == "rec-remove" || c == "rec-set" || c == "rec-clear") {
    const OptionSet set = Split(tokens, 1, {"domain", "row", "level"}, false);
    const std::string usage = c == "rec-add"      ? "rec-add OWNER RECORD [row=N] [level=1|3] VALUES [| VALUES...]"
                              : c == "rec-remove" ? "rec-remove OWNER RECORD ROW"
                              : c == "rec-set"    ? "rec-set OWNER RECORD ROW COLUMN VALUE"
                                                  : "rec-clear OWNER RECORD";
    pb::RecOpTarget target = Owner(Positional(set, 0, usage), Option<std::int32_t>(set, "domain", 0));
    const std::string& name = Positional(set, 1, usage).text;
    const RecDecl& record = Record(name);
    target.set_recindex(record.index);
    // The four commands share one Split call, which lets row= and level= through for each of them.
    // Only rec-add reads them, so the others refuse them here instead of ignoring them.
    if (c != "rec-add" && (set.options.count("row") || set.options.count("level"))) Fail(fmt::format("usage: {}", usage));
    if (c == "rec-add") {
      pb::RecAddRowMsg msg;
      *msg.mutable_rec() = target;
      msg.set_row(Option<std::int32_t>(set, "row", 0));
      pb::VarDataList* data = msg.mutable_data();
      // The values of all rows go into one flat list, and rowcount tells how many rows it holds.
      // For a record of two columns, `1 a | 2 b` gives four values and a rowcount of 2. column
      // counts the values of the current row and picks the type of the next one.
      std::size_t column = 0;
      int rows = 0;
      auto endRow = [&] {
        // This catches a leading, doubled or trailing bar as well as a line without values.
        if (column == 0) Fail(fmt::format("an empty row (usage: {})", usage));
        if (column != record.columns.size()) {
          Fail(fmt::format("row {} of {} has {} values for {} columns", rows + 1, name, column, record.columns.size()));
        }
        ++rows;
        column = 0;
      };
      for (std::size_t i = 2; i < set.positional.size(); ++i) {
        const Token& token = set.positional[i];
        if (token.text == "|" && !token.Quoted()) {
          endRow();
          continue;
        }
        // Tested before the index below is used; without it a surplus value would read past the
        // end of columns.
        if (column >= record.columns.size()) Fail(fmt::format("row {} of {} has more than {} values", rows + 1, name, record.columns.size()));
        *data->add_args() = TypedData(record.columns[column], token.text, fmt::format("{} column {}", name, column));
        ++column;
      }
      // The last row has no bar after it, so it is closed here.
      endRow();
      msg.set_rowcount(rows);
      actions.push_back(Send({Out(pb::STOC_REC_ADD_ROW, msg, Level(set))}));
    } else if (c == "rec-remove") {
      NoPositional(set, 3, usage);
      pb::RecRmRowMsg msg;
      *msg.mutable_rec() = target;
      msg.set_row(ParseInteger<std::int32_t>(Positional(set, 2, usage).text, "row"));
      actions.push_back(Send({Out(pb::STOC_REC_RM_ROW, msg)}));
    } else if (c == "rec-set") {
      NoPositional(set, 5, usage);
      pb::RecChangeMsg msg;
      *msg.mutable_rec() = target;
      pb::SetRecEntry* entry = msg.add_data();
      entry->set_row(ParseInteger<std::int32_t>(Positional(set, 2, usage).text, "row"));
      const auto column = ParseInteger<std::int32_t>(Positional(set, 3, usage).text, "column");
      // The column has to exist because its type comes from the declaration. The row number is
      // passed on as written, since the parser keeps no record contents to compare it with.
      if (column < 0 || static_cast<std::size_t>(column) >= record.columns.size()) {
        Fail(fmt::format("record {} has no column {}", name, column));
      }
      entry->set_column(column);
      *entry->mutable_attrvalue() =
          TypedData(record.columns[static_cast<std::size_t>(column)], Positional(set, 4, usage).text, fmt::format("{} column {}", name, column));
      actions.push_back(Send({Out(pb::STOC_REC_CHANGE, msg)}));
    } else {
      NoPositional(set, 2, usage);
      pb::ClearRecMsg msg;
      *msg.mutable_rec() = target;
      actions.push_back(Send({Out(pb::STOC_CLEAR_REC, msg)}));
    }
  } else if (c == "view-create") {
    const OptionSet set = Split(tokens, 1, {"cap", "cfg"}, true);
    NoPositional(set, 1, "view-create ID cap=N [cfg=N] [NAME=VALUE...]");
    pb::CreateCViewMsg msg;
    msg.set_cviewid(ParseInteger<std::int32_t>(Positional(set, 0, "view-create ID").text, "view id"));
    msg.set_cap(Option<std::int32_t>(set, "cap", 0));
    msg.set_objcfgid(Option<std::int32_t>(set, "cfg", 0));
    AttrEntries(set, *msg.mutable_objattrs());
    actions.push_back(Send({Out(pb::STOC_CREATE_CVIEW, msg)}));
  } else if (c == "view-delete") {
    const OptionSet set = Split(tokens, 1, {}, false);
    NoPositional(set, 1, "view-delete ID");
    pb::DeleteCViewMsg msg;
    msg.set_cviewid(ParseInteger<std::int32_t>(Positional(set, 0, "view-delete ID").text, "view id"));
    actions.push_back(Send({Out(pb::STOC_DELETE_CVIEW, msg)}));
  } else if (c == "view-add") {
    const OptionSet set = Split(tokens, 1, {"cfg", "level"}, true);
    const std::string usage = "view-add ID SLOT [cfg=N] [level=1|3] [NAME=VALUE...]";
    NoPositional(set, 2, usage);
    pb::CViewAddMsg msg;
    msg.set_cviewid(ParseInteger<std::int32_t>(Positional(set, 0, usage).text, "view id"));
    msg.set_objindex(ParseInteger<std::int32_t>(Positional(set, 1, usage).text, "slot"));
    msg.set_configid(Option<std::int32_t>(set, "cfg", 0));
    // There is a single attrs table: it serves views and scene objects alike, whatever domain it
    // was declared for.
    AttrEntries(set, *msg.mutable_objattrs());
    actions.push_back(Send({Out(pb::STOC_ADD_CVIEW, msg, Level(set))}));
  } else if (c == "view-remove") {
    const OptionSet set = Split(tokens, 1, {}, false);
    NoPositional(set, 2, "view-remove ID SLOT");
    pb::CViewRemoveMsg msg;
    msg.set_cviewid(ParseInteger<std::int32_t>(Positional(set, 0, "view-remove ID SLOT").text, "view id"));
    msg.set_objindex(ParseInteger<std::int32_t>(Positional(set, 1, "view-remove ID SLOT").text, "slot"));
    actions.push_back(Send({Out(pb::STOC_REMOVE_CVIEW, msg)}));
  } else if (c == "view-move") {
    const OptionSet set = Split(tokens, 1, {}, false);
    const std::string usage = "view-move ID FROM TO";
    NoPositional(set, 3, usage);
    pb::ObjInCViewPosChangeMsg msg;
    msg.set_cviewid(ParseInteger<std::int32_t>(Positional(set, 0, usage).text, "view id"));
    msg.set_oldobjindex(ParseInteger<std::int32_t>(Positional(set, 1, usage).text, "slot"));
    msg.set_newobjindex(ParseInteger<std::int32_t>(Positional(set, 2, usage).text, "slot"));
    actions.push_back(Send({Out(pb::STOC_OBJ_IN_CVIEW_POS_CHANGE, msg)}));
  } else if (c == "custom") {
    const OptionSet set = Split(tokens, 1, {"level", "domain"}, false);
    pb::ServerCustomMsg msg;
    msg.set_syncdatadomaintype(Option<std::int32_t>(set, "domain", 0));
    // The command id goes in before the items, which follow in the order of the line.
    VarListTypes::BeginCommand(*msg.mutable_customargs(),
                               ParseInteger<std::int32_t>(Positional(set, 0, "custom CMD [ITEMS...]").text, "command id"));
    for (std::size_t i = 1; i < set.positional.size(); ++i) *msg.mutable_customargs()->add_args() = ItemOf(set.positional[i]);
    actions.push_back(Send({Out(pb::STOC_CUSTOM, msg, Level(set))}));
  } else if (c == "error") {
    const OptionSet set = Split(tokens, 1, {}, false);
    NoPositional(set, 1, "error CODE");
    pb::ServerErrorCodeMsg msg;
    msg.set_errorcode(ParseInteger<std::int32_t>(Positional(set, 0, "error CODE").text, "error code"));
    actions.push_back(Send({Out(pb::STOC_ERROR_CODE, msg)}));
  } else if (c == "token") {
    const OptionSet set = Split(tokens, 1, {}, false);
    NoPositional(set, 1, "token TEXT");
    pb::LoginTokenMsg msg;
    msg.set_token(Positional(set, 0, "token TEXT").text);
    actions.push_back(Send({Out(pb::STOC_LOGIN_TOKEN, msg)}));
  } else if (c == "servertime") {
    const OptionSet set = Split(tokens, 1, {"offset", "at", "timeout"}, false);
    NoPositional(set, 0, "servertime [offset=MS|at=MS] [timeout=S]");
    Action expect = Expect({pb::CTOS_CLI_CUSTOM}, Timeout(set));
    // The step waits for a custom request with command 4 and then answers with the clock. No frame
    // is built here, because the answer echoes the client's time, which is known only once the
    // request is in.
    expect.expect.command = 4;
    actions.push_back(expect);
    Action answer;
    answer.kind = Action::Kind::AnswerClock;
    Clock(set, answer);
    actions.push_back(answer);
  } else if (c == "auto") {
    const OptionSet set = Split(tokens, 1, {"offset", "at"}, false);
    NoPositional(set, 2, "auto servertime [on|off] [offset=MS|at=MS]");
    if (Positional(set, 0, "auto servertime [on|off]").text != "servertime") Fail("auto knows servertime only");
    Action action;
    // Unlike servertime this adds no wait: a single action switches the automatic answer on or
    // off, with on as the default.
    action.kind = Action::Kind::AutoClock;
    const std::string state = set.positional.size() > 1 ? set.positional[1].text : "on";
    if (state != "on" && state != "off") Fail("auto servertime on or off");
    action.on = state == "on";
    Clock(set, action);
    actions.push_back(action);
  } else if (c == "send") {
    // send MESSAGE [level=N] FIELDS...: FIELDS is the protobuf text form of the message.
    if (tokens.size() < 2) Fail("usage: send MESSAGE [level=1|3] FIELDS");
    const int opcode = ServerOpcodeOf(tokens[1].text);
    std::size_t rest = 2;
    int level = 1;
    // level= counts only directly after the message name; further on it is read as part of FIELDS.
    if (tokens.size() > 2 && tokens[2].text.rfind("level=", 0) == 0 && !tokens[2].Quoted()) {
      level = ParseInteger<int>(tokens[2].text.substr(6), "level");
      if (level != 1 && level != 3) Fail(fmt::format("level={} (1 or 3)", level));
      // Unlike the level= of other commands, this one does not switch to the compressed twin: the
      // name given must already stand for a compressed opcode.
      if (!kx::OpcodeTable::IsCompressed(opcode)) Fail(fmt::format("{} is not compressed; level= needs 201 and up", tokens[1].text));
      rest = 3;
    }
    // The rest is taken from the raw line because the protobuf text form needs the quotes and
    // escapes that Tokenize removes. The line has still been tokenised, so its quotes must be
    // closed and its escapes must be among the four known there. With nothing but a comment after
    // the message name, the fields are empty and the message keeps its defaults.
    const std::string_view fields = rest < tokens.size() ? line.substr(tokens[rest].begin) : std::string_view{};
    // The row exists, since ServerOpcodeOf returns only opcodes that have a route.
    const kx::ReceiveRoute* row = kx::OpcodeTable::FindReceiveRoute(opcode);
    std::shared_ptr<google::protobuf::Message> message(row->prototype->New());
    google::protobuf::TextFormat::Parser parser;
    ErrorText errors;
    parser.RecordErrorsTo(&errors);
    if (!parser.ParseFromString(std::string(fields), message.get())) {
      Fail(fmt::format("{} fields: {}", message->GetDescriptor()->name(), errors.text));
    }
    OutFrame frame;
    frame.opcode = opcode;
    frame.level = level;
    frame.body = FrameWriter::Encode(*message);
    if (kx::OpcodeTable::IsCompressed(opcode) && frame.body.empty()) Fail("an empty message cannot be sent compressed");
    frame.message = message;
    actions.push_back(Send({frame}));
  } else if (c == "raw" || c == "rawframe") {
    const OptionSet set = Split(tokens, 1, c == "raw" ? std::set<std::string>{"split", "delay"}
                                                       : std::set<std::string>{"split", "delay", "length"}, false);
    Action action;
    action.kind = Action::Kind::Raw;
    if (c == "raw") {
      action.bytes = ParseHex(set.positional);
      if (action.bytes.empty()) Fail("usage: raw HEX... [split=OFFSET,...|each] [delay=MS]");
    } else {
      const std::string usage = "rawframe OPCODE [HEX...] [length=N] [split=...] [delay=MS]";
      const int opcode = ParseInteger<int>(Positional(set, 0, usage).text, "opcode");
      if (opcode < 0 || opcode > 255) Fail(fmt::format("opcode {} is not a byte", opcode));
      // Positional has already failed on an empty list, so begin() + 1 is valid; it skips the
      // opcode.
      const std::vector<std::uint8_t> body = ParseHex({set.positional.begin() + 1, set.positional.end()});
      // The length counts the opcode byte as well as the body: two body bytes give 3. length=
      // replaces the number without touching the body, so a header can announce more or fewer
      // bytes than follow.
      const auto length = set.options.count("length") ? ParseInteger<std::int64_t>(set.options.at("length"), "length")
                                                      : static_cast<std::int64_t>(body.size()) + 1;
      action.bytes = FrameWriter::Header(length, opcode);
      action.bytes.insert(action.bytes.end(), body.begin(), body.end());
    }
    Splits(set, action);
    // The offsets rise, so testing the last covers them all. With 4 bytes the highest offset
    // allowed is 3, as a piece starting at 4 would be empty.
    if (!action.splits.empty() && action.splits.back() >= action.bytes.size()) {
      Fail(fmt::format("split offset {} is not inside the {} bytes", action.splits.back(), action.bytes.size()));
    }
    actions.push_back(action);
  } else if (c == "group") {
    if (tokens.size() > 1) Fail("usage: group");
    if (m_inGroup) Fail("group inside a group");
    m_inGroup = true;
    Action action;
    action.kind = Action::Kind::GroupBegin;
    actions.push_back(action);
  } else if (c == "end") {
    const OptionSet set = Split(tokens, 1, {"split", "delay"}, false);
    NoPositional(set, 0, "end [split=OFFSET,...|each] [delay=MS]");
    if (!m_inGroup) Fail("end without group");
    // Cleared before the check at the end of this function, which would otherwise reject the
    // GroupEnd action itself.
    m_inGroup = false;
    Action action;
    action.kind = Action::Kind::GroupEnd;
    Splits(set, action);
    actions.push_back(action);
  } else if (c == "sleep") {
    const OptionSet set = Split(tokens, 1, {}, false);
    NoPositional(set, 1, "sleep MS");
    Action action;
    action.kind = Action::Kind::Sleep;
    action.delayMs = ParseMs(Positional(set, 0, "sleep MS").text, "sleep");
    actions.push_back(action);
  } else if (c == "close" || c == "hold") {
    if (tokens.size() > 1) Fail(fmt::format("usage: {}", c));
    Action action;
    action.kind = c == "close" ? Action::Kind::Close : Action::Kind::Hold;
    actions.push_back(action);
  } else {
    Fail(fmt::format("unknown command \"{}\"", c));
  }

  // Runs after the branches, so it judges the actions a command really produced rather than its
  // name: leave passes, while timecheck fails because of its wait. group is exempt because it has
  // just set the flag on its own line.
  if (m_inGroup && c != "group") {
    for (const Action& action : actions) {
      if (action.kind != Action::Kind::Send && action.kind != Action::Kind::Raw) {
        Fail(fmt::format("{} cannot stand inside group ... end (sends only)", c));
      }
    }
  }
}

}  // namespace

// The base class is initialised before the members, so the message is formatted while source and
// reason still hold their text; the moves come afterwards.
ScenarioError::ScenarioError(std::string source, int line, std::string reason)
    : engine::FormatException(fmt::format("{}:{}: {}", source, line, reason)),
      m_source(std::move(source)),
      m_line(line),
      m_reason(std::move(reason)) {}

// Compiles the text line by line and stops at the first faulty one. Blank and comment lines count
// towards the line number but add no step. The last line needs no newline, and an empty text gives
// a scenario without steps.
Scenario Scenario::Parse(std::string_view text, std::string source) {
  Scenario scenario;
  scenario.m_source = std::move(source);
  std::map<std::string, AttrDecl> attrs;
  std::map<std::string, RecDecl> recs;
  LineParser parser(attrs, recs);
  int number = 0;
  int groupLine = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Removes the rest of a CRLF line end, which would otherwise stay in step.text and in the
    // fields of send.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    // Advanced before the try block, because the continue for a blank line would otherwise skip it
    // and loop forever. At the end of the text start becomes size + 1, which ends the loop.
    start = end + 1;
    try {
      const std::vector<Token> tokens = Tokenize(line);
      if (tokens.empty()) continue;
      Step step;
      step.line = number;
      step.text = std::string(line.substr(tokens.front().begin));
      // A step is stored only after its parsing succeeded and then holds at least one action, so
      // both back() calls are valid once m_steps is not empty.
      if (!scenario.m_steps.empty() && scenario.m_steps.back().actions.back().kind == Action::Kind::Close) {
        throw LineError{"nothing may follow close (the session ends there)"};
      }
      // Remembered because a missing end shows only after the last line, and the error has to
      // point at the group line.
      if (tokens[0].text == "group") groupLine = number;
      parser.Parse(line, tokens, step);
      scenario.m_steps.push_back(std::move(step));
    } catch (const LineError& e) {
      throw ScenarioError(scenario.m_source, number, e.reason);
    } catch (const engine::Exception& e) {
      // Errors thrown by the engine's own helpers get the same source and line prefix as those
      // found here.
      throw ScenarioError(scenario.m_source, number, e.what());
    }
    if (end == text.size()) break;
  }
  if (parser.InGroup()) throw ScenarioError(scenario.m_source, groupLine, "group without end");
  return scenario;
}

Scenario Scenario::Load(const std::string& path) {
  // With an error code is_directory does not throw on a missing path; it returns false and the
  // open below reports the problem.
  std::error_code error;
  // A folder opens as a stream on Linux and reads as nothing: an empty scenario that "completes".
  if (std::filesystem::is_directory(path, error)) {
    throw engine::IOException(fmt::format("cannot read {}: it is a directory, not a scenario", path));
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) throw engine::IOException(fmt::format("cannot read {}", path));
  std::stringstream text;
  text << file.rdbuf();
  if (file.bad()) throw engine::IOException(fmt::format("cannot read {}: a read failed", path));
  return Parse(text.str(), path);
}

// Builds the clock reply: command 999, then the client's time as it was received, then the
// server's, both as 64-bit values. Nothing but the position tells the two times apart, so their
// order matters.
KXEngineProtocol::ServerCustomMsg Scenario::ClockAnswer(std::int64_t echoedClientTime, std::int64_t serverTime) {
  pb::ServerCustomMsg msg;
  VarListTypes::BeginCommand(*msg.mutable_customargs(), 999);
  *msg.mutable_customargs()->add_args() = VarListTypes::Qword(echoedClientTime);
  *msg.mutable_customargs()->add_args() = VarListTypes::Qword(serverTime);
  return msg;
}

}  // namespace kxserver

#pragma once
// A scenario: the script of one client session, read from a small line-based text format (see
// docs/kxserver.md). Parsing checks everything that can be checked before a client connects
// (commands, options, numbers, attribute and record names against the tables the scenario declared
// above them) and builds every message it can, so a bad scenario fails at once with its line.
// What depends on the client (its frames, the echoed time of a clock query) is checked while the
// session runs, again with the line.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/message.h>

#include "engine/core/Exceptions.h"
#include "protocol/ProtocolMessages.h"

namespace kxserver {

// A scenario that does not parse: names the source and the 1-based line.
class ScenarioError : public engine::FormatException {
 public:
  ScenarioError(std::string source, int line, std::string reason);
  const std::string& Source() const { return m_source; }
  int Line() const { return m_line; }
  const std::string& Reason() const { return m_reason; }

 private:
  std::string m_source;
  int m_line;
  std::string m_reason;
};

// One server frame ready to go: its opcode, the encoded body (compressed when written for opcodes
// 201 and up) and the message for the traffic log.
struct OutFrame {
  int opcode = 0;
  std::vector<std::uint8_t> body;
  int level = 1;
  std::shared_ptr<const google::protobuf::Message> message;
};

// Waiting for a client frame, with what it must carry.
struct Expectation {
  std::vector<int> opcodes;                              // any of these
  std::optional<int> timeoutMs;                          // none: the scenario's default
  std::optional<std::int32_t> command;                   // custom messages: the command id
  std::optional<KXEngineProtocol::VarList> arguments;    // custom messages: the items after the id
  std::optional<std::string> account;                    // logins: the account name
  std::optional<std::int64_t> roleGuid;                  // role choice: the chosen role id
};

struct Action {
  enum class Kind {
    Send,             // frames, each written as its own write
    Expect,           // expectation
    AnswerLogin,      // after an Expect of a login: frames, or nothing on refusal (frames hold it)
    AnswerClock,      // after an Expect of the clock query: the server-time message
    AutoClock,        // on: answer every clock query in the background from now on
    Raw,              // bytes, written in pieces cut at splits with delayMs after each piece
    GroupBegin,       // frames from here to GroupEnd go out in one write
    GroupEnd,         // splits/delayMs as Raw
    Sleep,            // delayMs
    SetTimeout,       // delayMs becomes the default wait of Expect
    Close,            // the server closes the connection (the scenario ends there)
    Hold,             // wait until the client closes the connection or the server stops
  };
  Kind kind = Kind::Send;
  std::vector<OutFrame> frames;
  Expectation expect;
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> splits;  // offsets at which a new write starts
  bool eachByte = false;            // one write per byte
  int delayMs = 0;
  bool on = true;                   // AutoClock
  std::int64_t clockOffsetMs = 0;   // AnswerClock/AutoClock: server time = its clock + offset
  std::optional<std::int64_t> clockAtMs;  // ... or this fixed time
};

struct Step {
  int line = 0;
  std::string text;  // the line as written, for messages
  std::vector<Action> actions;
};

class Scenario {
 public:
  static constexpr int kDefaultTimeoutMs = 10000;

  // Throws ScenarioError.
  static Scenario Parse(std::string_view text, std::string source = "scenario");
  // Throws engine::IOException when the file cannot be read, ScenarioError when it does not parse.
  static Scenario Load(const std::string& path);

  const std::string& Source() const { return m_source; }
  const std::vector<Step>& Steps() const { return m_steps; }

  // The clock answer: command id 999, then the echoed client time and the server time, both QWORD.
  static KXEngineProtocol::ServerCustomMsg ClockAnswer(std::int64_t echoedClientTime, std::int64_t serverTime);

 private:
  std::string m_source;
  std::vector<Step> m_steps;
};

}  // namespace kxserver

#pragma once
// The game server of the tests and the demo. It listens on 127.0.0.1 only and serves one client
// connection at a time: each accepted connection runs the scenario from its first line, and the
// next connection waiting in the backlog is accepted once that session has ended (at once, or
// never with `once`). Every client frame is recorded; tests read the record, wait for frames and
// send their own frames beside the scenario.
//
// Threads: one I/O thread (Asio) reads, writes and accepts; one runner thread plays the scenario.
// Every public member may be called from any thread; Stop (and the destructor) never hangs, even
// with a client connected or a scenario waiting.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/message.h>

#include "kxserver/Scenario.h"

namespace kxserver {

// A frame received from a client.
struct ReceivedFrame {
  int connection = 0;  // 1 for the first connection served, 2 for the next ...
  int opcode = 0;
  std::vector<std::uint8_t> body;
  // The request class and its fields ("LoginRequestMsg { Account: \"demo\" }"), or what went wrong.
  // Unmasked, for the test that reads it; the traffic lines of ServerOptions::output show login
  // passwords, session ids and tokens as "***".
  std::string text;
  // The decoded request; null for an opcode that carries no client request or a body that does not parse.
  std::shared_ptr<const google::protobuf::Message> message;
};

// How one session ended.
struct SessionResult {
  int connection = 0;
  bool completed = false;  // every line ran
  int line = 0;            // the failing line (0 when completed or when no line was running)
  std::string message;     // why it failed ("source:line: reason"); empty when completed
};

struct ServerOptions {
  std::uint16_t port = 0;  // 0: any free port
  bool once = false;       // serve one connection, then accept no more
  // Receives the traffic and session lines (connections, frames both ways, results); none: quiet.
  std::function<void(const std::string& line)> output;
  // Receives the bytes of every read from a client (fromClient) and of every write to it, as they
  // crossed the socket, in that order, on the I/O thread (kxserver --capture writes them to a file).
  std::function<void(int connection, bool fromClient, std::span<const std::uint8_t> bytes)> traffic;
};

class KxServer {
 public:
  // Binds 127.0.0.1:port and starts serving. engine::IOException when the port cannot be bound.
  explicit KxServer(Scenario scenario, ServerOptions options = {});
  // Parses the text first (ScenarioError).
  explicit KxServer(std::string_view scenarioText, ServerOptions options = {});
  ~KxServer();
  KxServer(const KxServer&) = delete;
  KxServer& operator=(const KxServer&) = delete;

  std::uint16_t Port() const;

  // The next frame of the opcode that no earlier WaitForFrame of that opcode returned (the record
  // is kept from the start, so frames received before the call count); none after the timeout.
  std::optional<ReceivedFrame> WaitForFrame(int opcode, std::chrono::milliseconds timeout);
  // Every frame received so far, in order of arrival.
  std::vector<ReceivedFrame> ReceivedFrames() const;

  // Sends a server message to the client being served, under its class's opcode, or under the
  // compressed twin at that QuickLZ level (1 or 3) when level is not 0. Returns once written;
  // false when no client is connected or the write failed. ArgumentException for a class that no
  // server opcode carries, or a level without a compressed twin.
  bool Send(const google::protobuf::Message& message, int level = 0);
  // The same under a chosen opcode (a compressed one is compressed at level).
  bool SendFrame(int opcode, const google::protobuf::Message& message, int level = 1);
  // Raw bytes, written in pieces that start at each split offset, with delay after each piece
  // but the last.
  bool SendRaw(std::span<const std::uint8_t> bytes, const std::vector<std::size_t>& splits = {},
               std::chrono::milliseconds delay = {});

  // True while a client connection is open.
  bool Connected() const;
  // The result of the next session that ended and that no earlier call returned; none after the timeout.
  std::optional<SessionResult> WaitForSessionEnd(std::chrono::milliseconds timeout);
  std::vector<SessionResult> Results() const;
  // With `once`: true once the one session has ended.
  bool Finished() const;

  // Closes the connection and the listener and ends both threads. Idempotent.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace kxserver

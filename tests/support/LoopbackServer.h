#pragma once
// A blocking game-server stand-in for socket tests: listens on 127.0.0.1 and a free port, serves
// one connection at a time, writes chosen bytes and reads the client's frames back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace google::protobuf {
class Message;
}

namespace kxtest {

using Bytes = std::vector<std::uint8_t>;

// One frame as the server sends it: the length (opcode byte plus body), the opcode, the body.
Bytes FrameOf(std::uint8_t opcode, const Bytes& body);
// Two byte runs one after the other (bring it in with `using kxtest::operator+;`).
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The message's encoded bytes.
Bytes Encode(const google::protobuf::Message& msg);

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const;
  // Waits for the next client; the previous peer, if any, is dropped.
  void Accept();
  void Write(const Bytes& bytes);
  // Exactly n bytes.
  Bytes Read(std::size_t n);
  // One whole frame from the client: its opcode and body.
  std::pair<int, Bytes> ReadFrame();
  // True once the client has closed its end.
  bool AtEnd();
  void ClosePeer();
  void CloseListener();

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace kxtest

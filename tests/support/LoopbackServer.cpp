/*
 * Plays the server side of a socket test with blocking asio calls on the caller's thread. The
 * acceptor listens from construction on; Accept fills the one peer socket that Write, Read,
 * ReadFrame and AtEnd work on, so it has to come before them.
 */
#define ASIO_STANDALONE
#include "support/LoopbackServer.h"

#include <google/protobuf/message.h>

#include <algorithm>
#include <asio.hpp>
#include <string>

namespace kxtest {

using asio::ip::tcp;

Bytes FrameOf(std::uint8_t opcode, const Bytes& body) {
  // The length counts the opcode: a 3-byte body gives v = 4, written low byte first as 04 00 00
  // 00, and 8 bytes overall.
  const auto v = static_cast<std::uint32_t>(body.size() + 1);
  Bytes out(body.size() + 5);
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  out[4] = opcode;
  std::copy(body.begin(), body.end(), out.begin() + 5);
  return out;
}

Bytes Encode(const google::protobuf::Message& msg) {
  const std::string s = msg.SerializeAsString();
  return Bytes(s.begin(), s.end());
}

struct LoopbackServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::unique_ptr<tcp::socket> peer;
};

LoopbackServer::LoopbackServer() : m(std::make_unique<Impl>()) {}
LoopbackServer::~LoopbackServer() = default;

int LoopbackServer::Port() const { return m->acceptor.local_endpoint().port(); }

void LoopbackServer::Accept() {
  // Closes the old connection before accept blocks, so the previous client isn't left open
  // meanwhile.
  m->peer.reset();
  m->peer = std::make_unique<tcp::socket>(m->acceptor.accept());
}

void LoopbackServer::Write(const Bytes& bytes) { asio::write(*m->peer, asio::buffer(bytes)); }

Bytes LoopbackServer::Read(std::size_t n) {
  Bytes out(n);
  asio::read(*m->peer, asio::buffer(out));
  return out;
}

std::pair<int, Bytes> LoopbackServer::ReadFrame() {
  const Bytes header = Read(5);
  const auto length = static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
                      static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
  // The opcode was read with the header, so a length of 4 leaves 3 body bytes.
  return {header[4], Read(length - 1)};
}

bool LoopbackServer::AtEnd() {
  std::uint8_t byte;
  asio::error_code ec;
  // Blocks until a byte or an error comes; a byte is consumed and gives false.
  m->peer->read_some(asio::buffer(&byte, 1), ec);
  return ec == asio::error::eof || ec == asio::error::connection_reset;
}

void LoopbackServer::ClosePeer() { m->peer.reset(); }

void LoopbackServer::CloseListener() { m->acceptor.close(); }

}  // namespace kxtest

#pragma once
// The one TCP connection to the game server.
//
// Every socket operation runs on the socket's own I/O thread: name resolution, connect, the one
// outstanding receive that feeds the frame codec, and the sends, which queue there so frames never
// interleave on the stream. Connect, Disconnect, OnClose and Send may be called from any thread and
// never wait for the I/O thread.
//
// The course of a connection goes to the event bus: ConnectedToServer, ConnectServerFailed (the
// network is not reachable, every address failed, or the name did not resolve) and
// DisconnectedFromServer (at most once per connection). A connection's events reach the main thread
// in their order: ConnectedToServer, its messages, DisconnectedFromServer, and nothing of it after
// that. The I/O thread queues a state change while it holds the socket's lock (never waiting for
// room in the bus queue); Disconnect stops the codec's hand-over first and raises its event behind
// whatever of the connection is still queued (at once when nothing is). Each connection has its own
// number: completions of an older one are ignored, and the codec is reset when a connection starts.
//
// Sends while no connection is up are dropped without an event or a log line. What waits to be sent
// is bounded (MAX_SEND_QUEUE_BYTES); beyond it the connection counts as lost. Disconnect or OnClose
// during an attempt cancels it silently (no ConnectServerFailed).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/IPoolableObject.h"
#include "protocol/ProtocolMessages.h"

namespace kx {

enum class GameSocketStates { Disconnected = 0, Connecting = 1, Connected = 2 };

class GameSocket {
 public:
  // A pooled frame buffer: keeps its array between uses.
  class SendBuf : public IPoolableObject {
   public:
    std::vector<std::uint8_t> buf;
    int offset = 0;  // first byte still to send
    int count = 0;   // bytes still to send

    // Gives buf max(1024, size rounded up to 512) bytes when it has none or fewer than size; the old
    // contents are not kept.
    void EnsureSize(int size);
    void Reset() override;
  };

  static constexpr int RECV_BUF_SIZE = 4096;
  static constexpr int SEND_BUF_POOL_SIZE = 20;
  // Frames waiting to be sent on one connection, in bytes: a server that stops taking them ends the
  // connection (DisconnectedFromServer) once more would wait.
  static constexpr std::size_t MAX_SEND_QUEUE_BYTES = std::size_t{8} << 20;

  GameSocket();
  // Stops the I/O thread; a receive waiting on a table declaration is released first. (A producer
  // waiting for room in a full bus queue is not: the bus offers no way to release it.)
  ~GameSocket();
  GameSocket(const GameSocket&) = delete;
  GameSocket& operator=(const GameSocket&) = delete;

  // Name resolution: the addresses of host to try, in order (text, "127.0.0.1" or "::1"), or an
  // error text (then no addresses). Runs on the I/O thread.
  using Resolver = std::function<std::vector<std::string>(const std::string& host, std::string& error)>;

  // Replaces the system's resolver for the connections started from now on (empty: the system's).
  void SetResolver(Resolver resolver);

  // Starts a connection when none is up or under way; ignored otherwise. When the platform says
  // the network is not reachable, fails at once: ConnectServerFailed on this thread and the error
  // "Failed to connect to server".
  void Connect(const std::string& host, int port);
  // Ends the connection (or the attempt); DisconnectedFromServer when it was up.
  void Disconnect();
  // Ends the connection without any event.
  void OnClose();
  // Frames and queues one client request. NotSupportedException for a class that is not a client
  // request; nothing is sent then.
  void Send(const google::protobuf::Message& msg);

  GameSocketStates State() const;
  // The server end of the current connection ("127.0.0.1"); empty before the first connect.
  std::string ConnectedIPAddr() const;

  // Idle send buffers, for tests of their reuse.
  int PooledSendBufCount() const;
  std::shared_ptr<SendBuf> FetchSendBuf();
  void PutSendBuf(std::shared_ptr<SendBuf> buffer);

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace kx

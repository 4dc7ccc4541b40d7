#define ASIO_STANDALONE
#include "net/GameSocket.h"

#include <asio.hpp>
#include <fmt/format.h>

#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "core/Exceptions.h"
#include "core/GameEventManager.h"
#include "core/ObjectPool.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "net/ProtobufAdapter.h"

namespace kx {

namespace {

using asio::ip::tcp;

// A change of the connection's state, raised while the socket's lock is held so that the order of
// the events is the order of the changes: it never waits for room in the bus queue (one event per
// change is all it can add beyond the bound).
void RaiseStateChange(GameEventTypes type, const std::atomic<bool>& stop) {
  // The bus may already be gone while the application quits.
  if (GameEventManager::IsApplicationQuiting()) return;
  GameEventManager::RaiseEventUnbounded(type, {}, stop);
}

}  // namespace

void GameSocket::SendBuf::EnsureSize(int size) {
  if (!buf.empty() && static_cast<int>(buf.size()) >= size) return;
  const int rounded = (size + 511) / 512 * 512;
  buf.assign(static_cast<std::size_t>(rounded < 1024 ? 1024 : rounded), 0);
}

void GameSocket::SendBuf::Reset() {
  offset = 0;
  count = 0;
}

// One attempt or connection; lives as long as a completion handler holds it. Used on the I/O
// thread only.
struct Connection {
  Connection(asio::io_context& io, std::uint64_t id_) : id(id_), resolver(io), socket(io) {}
  std::uint64_t id;
  tcp::resolver resolver;
  tcp::socket socket;
  std::vector<tcp::endpoint> endpoints;
  std::size_t nextEndpoint = 0;
  std::array<std::uint8_t, GameSocket::RECV_BUF_SIZE> receiveBuf{};
  std::deque<std::shared_ptr<GameSocket::SendBuf>> sendQueue;
  std::size_t queuedBytes = 0;  // of the frames in sendQueue, the one being written included
  bool writing = false;

  void Close() {
    asio::error_code ignored;
    resolver.cancel();
    if (socket.is_open()) {
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
    }
  }
};

struct GameSocket::Impl {
  Impl() : work(asio::make_work_guard(io)), thread([this] { io.run(); }) {}

  std::atomic<bool> stopping{false};  // set once, by the socket's teardown
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::thread thread;

  mutable std::mutex lock;  // state, connectionId, connectedAddr
  GameSocketStates state = GameSocketStates::Disconnected;
  std::uint64_t connectionId = 0;
  std::string connectedAddr;

  std::mutex poolLock;
  ObjectPool<SendBuf> sendBufPool{SEND_BUF_POOL_SIZE};

  Resolver resolver;  // set before connecting; empty: the system's resolver

  // I/O thread only.
  ProtobufAdapter codec;
  std::shared_ptr<Connection> current;

  bool IsCurrent(std::uint64_t id) const {
    std::lock_guard guard(lock);
    return id == connectionId;
  }

  void PutBack(std::shared_ptr<SendBuf> buffer) {
    std::lock_guard guard(poolLock);
    sendBufPool.Put(std::move(buffer));
  }

  void ReleaseQueue(Connection& c) {
    while (!c.sendQueue.empty()) {
      PutBack(std::move(c.sendQueue.front()));
      c.sendQueue.pop_front();
    }
    c.queuedBytes = 0;
  }

  // I/O thread: closes whatever connection is current.
  void CloseCurrent() {
    if (!current) return;
    current->Close();
    ReleaseQueue(*current);
    current.reset();
  }

  void Start(std::uint64_t id, const std::string& host, int port, const Resolver& resolve) {
    CloseCurrent();
    if (!IsCurrent(id)) return;
    codec.Reset();  // bytes of an old connection never join this one
    current = std::make_shared<Connection>(io, id);
    auto c = current;
    if (resolve) {
      std::string error;
      std::vector<std::string> addresses;
      try {
        addresses = resolve(host, error);
      } catch (const std::exception& e) {
        error = e.what();
      }
      if (!error.empty()) {
        ResolveFailed(c->id, host, error);
        return;
      }
      for (const std::string& text : addresses) {
        asio::error_code ec;
        const asio::ip::address address = asio::ip::make_address(text, ec);
        if (ec) {
          engine::Log::Error(fmt::format("{0}: {1}", text, ec.message()));
          continue;
        }
        c->endpoints.emplace_back(address, static_cast<unsigned short>(port));
      }
      TryConnectNextIP(c);
      return;
    }
    c->resolver.async_resolve(host, std::to_string(port),
                              [this, c, host](const asio::error_code& ec, tcp::resolver::results_type results) {
                                if (!IsCurrent(c->id)) return;
                                if (ec) {
                                  ResolveFailed(c->id, host, ec.message());
                                  return;
                                }
                                for (const auto& entry : results) c->endpoints.push_back(entry.endpoint());
                                TryConnectNextIP(c);
                              });
  }

  void ResolveFailed(std::uint64_t id, const std::string& host, const std::string& error) {
    engine::Log::Error(fmt::format("Failed to resolve DNS : {0} ({1})", host, error));
    EndAttempt(id, false);
  }

  // The attempt is over without a connection; ConnectServerFailed unless it was cancelled.
  void EndAttempt(std::uint64_t id, bool logFailure) {
    {
      std::lock_guard guard(lock);
      if (id != connectionId || state != GameSocketStates::Connecting) return;
      state = GameSocketStates::Disconnected;
      RaiseStateChange(GameEventTypes::ConnectServerFailed, stopping);
    }
    if (current && current->id == id) CloseCurrent();
    if (logFailure) engine::Log::Error("Failed to connect to server");
  }

  void TryConnectNextIP(const std::shared_ptr<Connection>& c) {
    if (c->nextEndpoint >= c->endpoints.size()) {
      EndAttempt(c->id, true);
      return;
    }
    const tcp::endpoint endpoint = c->endpoints[c->nextEndpoint++];
    asio::error_code ignored;
    c->socket.close(ignored);
    c->socket.async_connect(endpoint, [this, c](const asio::error_code& ec) {
      if (!IsCurrent(c->id)) return;
      if (ec) {
        engine::Log::Error(ec.message());
        TryConnectNextIP(c);
        return;
      }
      asio::error_code remoteError;
      const tcp::endpoint remote = c->socket.remote_endpoint(remoteError);
      {
        // Queued before the lock goes: a Disconnect that finds the state Connected then finds
        // this event ahead of its own.
        std::lock_guard guard(lock);
        if (c->id != connectionId || state != GameSocketStates::Connecting) return;
        state = GameSocketStates::Connected;
        connectedAddr = remoteError ? std::string() : remote.address().to_string();
        RaiseStateChange(GameEventTypes::ConnectedToServer, stopping);
      }
      Receive(c);
      StartWrite(c);
    });
  }

  void Receive(const std::shared_ptr<Connection>& c) {
    c->socket.async_read_some(asio::buffer(c->receiveBuf), [this, c](const asio::error_code& ec, std::size_t n) {
      if (!IsCurrent(c->id)) return;
      if (ec) {
        // The server's close and our own close are the ordinary ends of a connection.
        if (ec != asio::error::eof && ec != asio::error::operation_aborted &&
            ec != asio::error::connection_aborted) {
          engine::Log::Info(ec.message());
        }
        Lost(c->id);
        return;
      }
      ReceiveStatus status = ReceiveStatus::ProtocolError;
      try {
        status = codec.OnReceive(c->receiveBuf.data(), 0, static_cast<int>(n));
      } catch (const std::exception& e) {
        engine::Log::Error(e.what());
      }
      if (status == ReceiveStatus::Stopped) return;  // ended from outside while it waited
      if (status != ReceiveStatus::Ok) {
        Lost(c->id);
        return;
      }
      // Decoding may have waited on the main thread, which may have ended this connection.
      if (IsCurrent(c->id)) Receive(c);
    });
  }

  // The connection ended on its own (server close, failure, protocol error).
  void Lost(std::uint64_t id) {
    {
      std::lock_guard guard(lock);
      if (id != connectionId || state != GameSocketStates::Connected) return;
      state = GameSocketStates::Disconnected;
      ++connectionId;  // whatever completes later belongs to no connection
      // Behind every message of the connection: they were all handed over on this thread.
      RaiseStateChange(GameEventTypes::DisconnectedFromServer, stopping);
    }
    if (current && current->id == id) CloseCurrent();
  }

  void Queue(std::uint64_t id, std::shared_ptr<SendBuf> buffer) {
    if (!current || current->id != id || !IsCurrent(id)) {
      PutBack(std::move(buffer));
      return;
    }
    // A server that takes nothing more would let the queue grow for as long as the client sends:
    // past the bound the connection counts as lost. A single frame always fits an empty queue.
    const auto bytes = static_cast<std::size_t>(buffer->count);
    if (current->queuedBytes > 0 && current->queuedBytes + bytes > MAX_SEND_QUEUE_BYTES) {
      engine::Log::Error(fmt::format("The server takes nothing more: {0} bytes wait to be sent and the bound is {1}; "
                                     "the connection counts as lost",
                                     current->queuedBytes, MAX_SEND_QUEUE_BYTES));
      PutBack(std::move(buffer));
      Lost(id);
      return;
    }
    current->queuedBytes += bytes;
    current->sendQueue.push_back(std::move(buffer));
    bool connected;
    {
      std::lock_guard guard(lock);
      connected = state == GameSocketStates::Connected;
    }
    if (connected) StartWrite(current);
  }

  // One write at a time per connection, in queue order: frames never interleave.
  void StartWrite(const std::shared_ptr<Connection>& c) {
    if (c->writing || c->sendQueue.empty()) return;
    c->writing = true;
    SendBuf& front = *c->sendQueue.front();
    asio::async_write(c->socket, asio::buffer(front.buf.data() + front.offset, static_cast<std::size_t>(front.count)),
                      [this, c](const asio::error_code& ec, std::size_t) {
                        c->writing = false;
                        if (!c->sendQueue.empty()) {
                          c->queuedBytes -= static_cast<std::size_t>(c->sendQueue.front()->count);
                          PutBack(std::move(c->sendQueue.front()));
                          c->sendQueue.pop_front();
                        }
                        if (!IsCurrent(c->id)) {
                          ReleaseQueue(*c);
                          return;
                        }
                        if (ec) {
                          Lost(c->id);
                          return;
                        }
                        StartWrite(c);
                      });
  }
};

GameSocket::GameSocket() : m(std::make_unique<Impl>()) {}

GameSocket::~GameSocket() {
  m->stopping = true;
  m->codec.StopWaiting();  // also wakes a wait for room in the bus queue
  {
    std::lock_guard guard(m->lock);
    ++m->connectionId;
    m->state = GameSocketStates::Disconnected;
  }
  asio::post(m->io, [impl = m.get()] { impl->CloseCurrent(); });
  m->work.reset();
  m->io.stop();
  m->thread.join();
  m->CloseCurrent();
}

void GameSocket::Connect(const std::string& host, int port) {
  std::uint64_t id;
  Resolver resolve;
  {
    std::lock_guard guard(m->lock);
    if (m->state != GameSocketStates::Disconnected) return;
    m->state = GameSocketStates::Connecting;
    id = ++m->connectionId;
    resolve = m->resolver;
  }
  if (engine::Application::GetInternetReachability() == engine::InternetReachability::NotReachable) {
    {
      std::lock_guard guard(m->lock);
      if (m->connectionId != id || m->state != GameSocketStates::Connecting) return;
      m->state = GameSocketStates::Disconnected;
    }
    // On the calling thread, outside the lock: a subscriber may try again at once.
    if (!GameEventManager::IsApplicationQuiting()) GameEventManager::RaiseEvent(GameEventTypes::ConnectServerFailed);
    engine::Log::Error("Failed to connect to server");
    return;
  }
  asio::post(m->io, [impl = m.get(), id, host, port, resolve = std::move(resolve)] {
    impl->Start(id, host, port, resolve);
  });
}

void GameSocket::Disconnect() {
  // First: from here on the codec hands nothing more of this connection to the bus, so nothing of
  // it can follow the event below.
  m->codec.StopWaiting();
  bool wasConnected;
  {
    std::lock_guard guard(m->lock);
    wasConnected = m->state == GameSocketStates::Connected;
    m->state = GameSocketStates::Disconnected;
    ++m->connectionId;
  }
  asio::post(m->io, [impl = m.get()] { impl->CloseCurrent(); });
  // ConnectedToServer and the messages already handed over are in the bus queue, or dispatched;
  // the end goes behind whatever of them still waits.
  if (wasConnected && !GameEventManager::IsApplicationQuiting()) {
    GameEventManager::RaiseEventBehindQueued(GameEventTypes::DisconnectedFromServer);
  }
}

void GameSocket::OnClose() {
  m->codec.StopWaiting();
  {
    std::lock_guard guard(m->lock);
    m->state = GameSocketStates::Disconnected;
    ++m->connectionId;
  }
  asio::post(m->io, [impl = m.get()] { impl->CloseCurrent(); });
}

void GameSocket::Send(const google::protobuf::Message& msg) {
  const int size = ProtobufAdapter::FrameSize(msg);
  std::shared_ptr<SendBuf> buffer = FetchSendBuf();
  buffer->EnsureSize(size);
  int n;
  try {
    n = m->codec.Serialize(buffer->buf, msg);
  } catch (...) {
    PutSendBuf(std::move(buffer));
    throw;
  }
  if (n != size) engine::Log::Error("Buffer error");
  buffer->offset = 0;
  buffer->count = n;
  std::uint64_t id;
  {
    std::lock_guard guard(m->lock);
    if (m->state != GameSocketStates::Connected) {
      id = 0;
    } else {
      id = m->connectionId;
    }
  }
  if (id == 0) {
    PutSendBuf(std::move(buffer));
    return;
  }
  asio::post(m->io, [impl = m.get(), id, buffer = std::move(buffer)]() mutable { impl->Queue(id, std::move(buffer)); });
}

void GameSocket::SetResolver(Resolver resolver) {
  std::lock_guard guard(m->lock);
  m->resolver = std::move(resolver);
}

GameSocketStates GameSocket::State() const {
  std::lock_guard guard(m->lock);
  return m->state;
}

std::string GameSocket::ConnectedIPAddr() const {
  std::lock_guard guard(m->lock);
  return m->connectedAddr;
}

int GameSocket::PooledSendBufCount() const {
  std::lock_guard guard(m->poolLock);
  return m->sendBufPool.Count();
}

std::shared_ptr<GameSocket::SendBuf> GameSocket::FetchSendBuf() {
  std::lock_guard guard(m->poolLock);
  return m->sendBufPool.Fetch();
}

void GameSocket::PutSendBuf(std::shared_ptr<SendBuf> buffer) { m->PutBack(std::move(buffer)); }

}  // namespace kx

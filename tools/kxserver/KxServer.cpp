/*
 * Runs a local TCP server that plays a scenario to one client at a time. One thread runs asio: it
 * accepts, reads and parses frames and does the socket writes. A second runs the scenario's steps,
 * waiting on a shared condition variable for frames, finished writes or a closed connection.
 * Received frames go into a list that only grows, and a queue of indices tells which of them no
 * step has taken. After each session the runner closes the connection, then has the next client
 * accepted or, with once set, ends.
 */
#include "kxserver/KxServer.h"

#include <asio.hpp>
#include <fmt/format.h>

#include <array>
#include <algorithm>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "engine/core/Exceptions.h"
#include "kxserver/FrameReader.h"
#include "kxserver/FrameWriter.h"
#include "protocol/OpcodeTable.h"
#include "protocol/VarListTypes.h"

namespace kxserver {

namespace {

namespace pb = KXEngineProtocol;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Falls back to the number, since a client can send an opcode the table has no name for.
std::string OpcodeText(int opcode) {
  const std::string_view name = kx::OpcodeTable::Name(opcode);
  return name.empty() ? fmt::format("opcode {}", opcode) : std::string(name);
}

// The class and fields of a message on one line; login secrets become "***" when masked.
std::string MessageText(const google::protobuf::Message& message, bool mask) {
  static const char* const kSecrets[] = {"AccountToken", "LoginToken", "SessionId", "ReconnectToken", "Token"};
  std::unique_ptr<google::protobuf::Message> copy;
  const google::protobuf::Message* shown = &message;
  if (mask) {
    const auto* descriptor = message.GetDescriptor();
    for (const char* name : kSecrets) {
      const auto* field = descriptor->FindFieldByName(name);
      if (!field || field->type() != google::protobuf::FieldDescriptor::TYPE_STRING) continue;
      // An empty or unset secret is left alone; with "***" it would look as if it had been there.
      if (message.GetReflection()->GetString(message, field).empty()) continue;
      // The copy is made at the first secret found, so a message without any costs nothing extra,
      // and the caller's message is never changed.
      if (!copy) {
        copy.reset(message.New());
        copy->CopyFrom(message);
        shown = copy.get();
      }
      copy->GetReflection()->SetString(copy.get(), field, "***");
    }
  }
  const std::string fields = shown->ShortDebugString();
  return fields.empty() ? shown->GetDescriptor()->name() + " {}" : fmt::format("{} {{ {} }}", shown->GetDescriptor()->name(), fields);
}

// The server opcode a message class is sent under: its uncompressed row, or the compressed twin.
int OpcodeOfClass(const google::protobuf::Message& message, int level) {
  // The first row of each sort wins, and descriptors are compared by address, as protobuf keeps
  // one for each generated class. Level 0 asks for the plain opcode, any other level for the
  // compressed one, but a plain row is needed in both cases.
  const kx::ReceiveRoute* plain = nullptr;
  const kx::ReceiveRoute* compressed = nullptr;
  for (const kx::ReceiveRoute& row : kx::OpcodeTable::ReceiveTable()) {
    if (row.prototype->GetDescriptor() != message.GetDescriptor()) continue;
    if (kx::OpcodeTable::IsCompressed(row.opcode)) {
      if (!compressed) compressed = &row;
    } else if (!plain) {
      plain = &row;
    }
  }
  if (!plain) throw engine::ArgumentException(fmt::format("{} is no server message", message.GetDescriptor()->full_name()), "message");
  if (level == 0) return plain->opcode;
  if (!compressed) {
    throw engine::ArgumentException(fmt::format("{} has no compressed opcode", message.GetDescriptor()->full_name()), "level");
  }
  return compressed->opcode;
}

// One queued write; done once all its bytes are on the socket.
struct WriteTicket {
  // Guarded by Impl::mutex: the I/O thread sets it and WaitWritten reads it.
  bool done = false;
};
using Ticket = std::shared_ptr<WriteTicket>;

// The completion handlers hold it by shared_ptr, so the socket, buffer and queue outlive the
// asynchronous operations that use them, even after the server has moved on to another client.
struct Connection {
  Connection(asio::io_context& io, int id_) : id(id_), socket(io) {}
  int id;
  tcp::socket socket;
  FrameReader reader;
  // Reused by each read, so a handler must be finished with the bytes before it starts the next
  // one.
  std::array<std::uint8_t, 4096> buffer{};
  // The front entry is the write in progress, and its bytes must stay where they are until it
  // completes. Adding at the back of a deque does not move them.
  std::deque<std::pair<std::vector<std::uint8_t>, Ticket>> writes;
  bool writing = false;
};

// Why a session stops early, with the line that was running.
struct SessionFailure {
  std::string reason;
};

}  // namespace

struct KxServer::Impl {
  Impl(Scenario scenario_, ServerOptions options_)
      : scenario(std::move(scenario_)), options(std::move(options_)), acceptor(io), work(asio::make_work_guard(io)) {}

  Scenario scenario;
  ServerOptions options;
  // Declared before acceptor and work, which are built on it and have to be destroyed first.
  asio::io_context io;
  tcp::acceptor acceptor;
  // Keeps io.run() from returning while no operation is pending, as between a client's leaving and
  // the next Accept.
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::uint16_t port = 0;
  std::thread ioThread;
  std::thread runnerThread;

  mutable std::mutex mutex;
  // Serves every wait here, each with its own condition, so it is signalled with notify_all;
  // waking a single thread could pick one whose condition still fails.
  std::condition_variable changed;
  bool stopping = false;
  bool stopped = false;
  bool finished = false;
  // Never shortened, not even between clients, so the indices in pending and waitCursor stay
  // valid.
  std::vector<ReceivedFrame> frames;
  std::map<int, std::size_t> waitCursor;  // opcode -> index in frames from which WaitForFrame looks
  std::shared_ptr<Connection> current;    // the connection being served (touched on the I/O thread only)
  int currentId = 0;                      // its number; 0 while none is served
  bool open = false;                      // its socket is open
  bool sessionPending = false;            // accepted, its scenario not started yet
  std::string closeReason;                // why the server closed the current connection itself
  std::deque<std::size_t> pending;        // frames of the current connection no step took yet
  int connections = 0;
  bool autoClock = false;
  std::int64_t autoOffset = 0;
  // A fixed server time for the automatic answers; when set, it is used instead of autoOffset.
  std::optional<std::int64_t> autoAt;
  std::vector<SessionResult> results;
  // The next result WaitForSessionEnd hands out; Results does not move it.
  std::size_t resultCursor = 0;

  // Separate from mutex, so a slow output callback does not hold up the threads that wait on the
  // state. The callback must not cause another Print, because the lock is not recursive.
  std::mutex outputMutex;

  void Print(const std::string& line) {
    if (!options.output) return;
    std::lock_guard<std::mutex> lock(outputMutex);
    options.output(line);
  }

  static std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }

  // ---- I/O thread ----

  void Listen() {
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), options.port);
    // Each step below runs only if the ones before it succeeded, so ec keeps the first failure for
    // the message.
    asio::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throw engine::IOException(fmt::format("kxserver cannot listen on 127.0.0.1:{}: {}", options.port, ec.message()));
    // With port 0 the system picks a free port, so the real number is read back.
    port = acceptor.local_endpoint().port();
  }

  // Takes one client and does not start itself again: the runner posts the next Accept when the
  // session is over. Numbers begin at 1, which leaves 0 to mean that no client is served.
  void Accept() {
    auto connection = std::make_shared<Connection>(io, connections + 1);
    acceptor.async_accept(connection->socket, [this, connection](const asio::error_code& ec) {
      if (ec) return;  // the listener closed
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping) return;
        // What belongs to the previous session is reset in the same locked step that sets
        // sessionPending, so the runner cannot start on old state. The received frames and the
        // wait cursors are kept across clients.
        ++connections;
        current = connection;
        currentId = connection->id;
        open = true;
        sessionPending = true;
        pending.clear();
        autoClock = false;
        closeReason.clear();
      }
      asio::error_code ignored;
      // Turns off Nagle's algorithm, which could hold back and merge the small pieces WritePieces
      // sends.
      connection->socket.set_option(tcp::no_delay(true), ignored);
      const auto remote = connection->socket.remote_endpoint(ignored);
      Print(fmt::format("client {} connected from {}:{}", connection->id, remote.address().to_string(), remote.port()));
      changed.notify_all();
      Read(connection);
    });
  }

  // One read is outstanding at a time: the handler deals with its bytes and then starts the next.
  // On an error or a bad frame it does not, and reading ends for this connection.
  void Read(const std::shared_ptr<Connection>& c) {
    c->socket.async_read_some(asio::buffer(c->buffer), [this, c](const asio::error_code& ec, std::size_t n) {
      if (ec) {
        // operation_aborted comes from the server closing its own socket, so it is not reported as
        // the client's doing.
        if (ec != asio::error::operation_aborted) Print(fmt::format("client {} closed the connection", c->id));
        Closed(c);
        return;
      }
      // Handed on before framing, so bytes that turn out to hold a bad length are captured too.
      if (options.traffic) options.traffic(c->id, true, std::span<const std::uint8_t>(c->buffer.data(), n));
      std::vector<RawFrame> raw;
      const bool ok = c->reader.Feed(std::span<const std::uint8_t>(c->buffer.data(), n), raw);
      // Comes before the test of ok, because the good frames ahead of a bad length still count.
      for (RawFrame& frame : raw) Received(c, std::move(frame));
      if (!ok) {
        Print(fmt::format("client {}: {}; closing the connection", c->id, *c->reader.Error()));
        {
          std::lock_guard<std::mutex> lock(mutex);
          // Set before Close, whose signal wakes a waiting step; the step then finds the reason
          // and can report it.
          if (c->id == currentId) closeReason = fmt::format("the client sent a {}, so the server closed the connection", *c->reader.Error());
        }
        Close(c);
        return;
      }
      Read(c);
    });
  }

  // Parses a frame, stores it, and either answers it as a clock query or leaves it to the
  // scenario's steps. A frame of an unknown opcode or one that does not parse is stored as well,
  // with a null message and a text saying why, which Check uses when a step takes it.
  void Received(const std::shared_ptr<Connection>& c, RawFrame raw) {
    ReceivedFrame frame;
    frame.connection = c->id;
    frame.opcode = raw.opcode;
    frame.body = std::move(raw.body);
    const google::protobuf::Message* prototype = kx::OpcodeTable::RequestPrototype(raw.opcode);
    std::string shown;
    if (!prototype) {
      frame.text = fmt::format("opcode {} carries no client request ({} bytes)", raw.opcode, frame.body.size());
      shown = frame.text;
    } else {
      std::shared_ptr<google::protobuf::Message> message(prototype->New());
      if (message->ParseFromArray(frame.body.data(), static_cast<int>(frame.body.size()))) {
        // Unknown fields would otherwise show up in the text and could upset the byte comparison
        // of arguments in Check.
        message->DiscardUnknownFields();
        // The stored text keeps the login secrets; only the printed line is masked.
        frame.text = MessageText(*message, false);
        shown = MessageText(*message, true);
        frame.message = message;
      } else {
        frame.text = fmt::format("{} does not parse ({} bytes)", prototype->GetDescriptor()->name(), frame.body.size());
        shown = frame.text;
      }
    }
    Print(fmt::format("<- {} {}", OpcodeText(frame.opcode), shown));

    std::optional<std::int64_t> clockQuery;
    bool answer = false;
    std::int64_t serverTime = 0;
    {
      // Reading autoClock and adding to pending happen under one lock. A query that meets the
      // switch to automatic answers is therefore either answered here or found in pending by the
      // AutoClock action, never both and never neither.
      std::lock_guard<std::mutex> lock(mutex);
      const bool live = c->id == currentId;
      if (live && autoClock) {
        clockQuery = ClockQueryTime(frame);
        if (clockQuery) {
          answer = true;
          serverTime = autoAt ? *autoAt : NowMs() + autoOffset;
        }
      }
      frames.push_back(frame);
      // A query answered here is still kept in frames, but as it is not pending, no step can
      // expect it.
      if (live && !answer) pending.push_back(frames.size() - 1);
    }
    changed.notify_all();
    if (answer) {
      const pb::ServerCustomMsg reply = Scenario::ClockAnswer(*clockQuery, serverTime);
      Print(fmt::format("-> {} {}", OpcodeText(pb::STOC_CUSTOM), MessageText(reply, true)));
      // This is the I/O thread already, so the write is queued directly. Nobody waits for the
      // ticket; waiting here would block the thread that has to do the write.
      QueueWrite(c, FrameWriter::Frame(pb::STOC_CUSTOM, reply), std::make_shared<WriteTicket>());
    }
  }

  // The client time of a clock query (custom command 4 with a QWORD), or none.
  static std::optional<std::int64_t> ClockQueryTime(const ReceivedFrame& frame) {
    // The opcode decides which class a frame was parsed as, so this test must come before the cast
    // below.
    if (frame.opcode != pb::CTOS_CLI_CUSTOM || !frame.message) return std::nullopt;
    const auto& custom = static_cast<const pb::ClientCustomMsg&>(*frame.message);
    const auto command = kx::VarListTypes::CommandId(custom.customargs());
    if (!command || *command != 4) return std::nullopt;
    // Argument 0 is the command and argument 1 the time, so a shorter list has no time to echo.
    if (custom.customargs().args_size() < 2) return std::nullopt;
    return custom.customargs().args(1).int64val();
  }

  // For the I/O thread only. Two async_write calls on one socket could mix their bytes, so writes
  // wait in a queue and WriteNext starts one after the other.
  void QueueWrite(const std::shared_ptr<Connection>& c, std::vector<std::uint8_t> bytes, Ticket ticket) {
    c->writes.emplace_back(std::move(bytes), std::move(ticket));
    if (!c->writing) WriteNext(c);
  }

  void WriteNext(const std::shared_ptr<Connection>& c) {
    if (c->writes.empty()) {
      c->writing = false;
      return;
    }
    c->writing = true;
    asio::async_write(c->socket, asio::buffer(c->writes.front().first), [this, c](const asio::error_code& ec, std::size_t n) {
      // A failed write can still have sent n bytes, so those are captured before the error is
      // looked at.
      if (options.traffic && n > 0) {
        options.traffic(c->id, false, std::span<const std::uint8_t>(c->writes.front().first.data(), n));
      }
      // Copied, because pop_front destroys the entry that holds it.
      const Ticket ticket = c->writes.front().second;
      c->writes.pop_front();
      if (ec) {
        // The tickets dropped here stay undone. Their waiters are released by Close, which marks
        // the connection as closed.
        c->writes.clear();
        c->writing = false;
        Close(c);
        return;
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so that WaitWritten cannot miss the signal between testing done and
        // going to sleep.
        ticket->done = true;
      }
      changed.notify_all();
      WriteNext(c);
    });
  }

  // For the I/O thread only. Closing the socket cancels its pending operations, whose handlers
  // come back here or to Closed; a repeated call finds the socket closed and just signals again.
  void Close(const std::shared_ptr<Connection>& c) {
    asio::error_code ignored;
    if (c->socket.is_open()) {
      c->socket.shutdown(tcp::socket::shutdown_both, ignored);
      c->socket.close(ignored);
    }
    Closed(c);
  }

  void Closed(const std::shared_ptr<Connection>& c) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // A late handler of an earlier connection must not mark the one now being served as closed.
      if (c->id == currentId) open = false;
    }
    changed.notify_all();
  }

  // ---- any thread ----

  // Queues bytes on the connection being served; null when there is none.
  Ticket Enqueue(std::vector<std::uint8_t> bytes) {
    int id;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!open || stopping) return nullptr;
      // Remembered and compared again on the I/O thread, so that bytes meant for one client cannot
      // reach the next.
      id = currentId;
    }
    auto ticket = std::make_shared<WriteTicket>();
    asio::post(io, [this, id, ticket, bytes = std::move(bytes)]() mutable {
      // A connection that ended meanwhile: the waiter sees it closed.
      if (!current || current->id != id || !current->socket.is_open()) return;
      QueueWrite(current, std::move(bytes), ticket);
    });
    return ticket;
  }

  // True means that the socket took all the bytes, not that the client has read them. Must not be
  // called on the I/O thread, which would then wait for its own work.
  bool WaitWritten(const Ticket& ticket) {
    if (!ticket) return false;
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return ticket->done || !open || stopping; });
    return ticket->done;
  }

  // Cuts the bytes at the given offsets and waits for each piece to be written before the next is
  // queued, so each is a write of its own. Ten bytes with splits 4, 4, 12, 7 give the cuts 4, 7
  // and 10, thus pieces of 4, 3 and 3 bytes.
  bool WritePieces(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& splits, bool eachByte,
                   std::chrono::milliseconds delay) {
    std::vector<std::size_t> cuts;
    if (eachByte) {
      for (std::size_t i = 1; i < bytes.size(); ++i) cuts.push_back(i);
    } else {
      for (std::size_t cut : splits) {
        // Offsets at 0, at or past the end, or not above the last cut are skipped; they would make
        // an empty piece or one that ends before it starts.
        if (cut > 0 && cut < bytes.size() && (cuts.empty() || cut > cuts.back())) cuts.push_back(cut);
      }
    }
    // The end is always a cut, so empty input still makes one empty write and reports a closed
    // connection.
    cuts.push_back(bytes.size());
    std::size_t from = 0;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      const std::vector<std::uint8_t> piece(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(cuts[i]));
      if (!WaitWritten(Enqueue(piece))) return false;
      from = cuts[i];
      if (delay.count() > 0 && i + 1 < cuts.size() && !Sleep(delay)) return false;
    }
    return true;
  }

  // False when the server stopped meanwhile.
  bool Sleep(std::chrono::milliseconds duration) {
    // Waiting on changed instead of sleeping lets Stop end the pause early; other signals only
    // test the condition again.
    std::unique_lock<std::mutex> lock(mutex);
    return !changed.wait_for(lock, duration, [&] { return stopping; });
  }

  void CloseCurrent() {
    std::promise<void> done;
    auto future = done.get_future();
    // The socket belongs to the I/O thread, so the close is posted there. The lambda refers to the
    // local promise, which is why this function may not return before it has run.
    asio::post(io, [this, &done] {
      if (current) Close(current);
      done.set_value();
    });
    // The I/O thread runs until Stop, and Stop joins this thread first, so the post always runs.
    future.wait();
  }

  // ---- runner thread ----

  void Runner() {
    for (;;) {
      int id;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return sessionPending || stopping; });
        if (stopping) {
          // A client accepted but not served yet still gets its result.
          if (sessionPending) results.push_back(SessionResult{currentId, false, 0, "the server stopped"});
          return;
        }
        // Cleared under the same lock that reads the number, so each accepted client gets one
        // session.
        sessionPending = false;
        id = currentId;
      }
      SessionResult result = RunSession(id);
      // Closed before the result is stored, so a caller that gets it from WaitForSessionEnd finds
      // the session's connection already closed.
      CloseCurrent();
      Print(result.completed ? fmt::format("scenario completed (client {})", id)
                             : fmt::format("scenario failed (client {}): {}", id, result.message));
      {
        std::lock_guard<std::mutex> lock(mutex);
        results.push_back(result);
        // From here on, handlers still under way for the old connection match no served client:
        // their frames are stored but do not become pending.
        currentId = 0;
        open = false;
        if (options.once) finished = true;
      }
      changed.notify_all();
      if (options.once) {
        // Later clients are refused rather than left waiting in the backlog.
        asio::post(io, [this] {
          asio::error_code ignored;
          acceptor.close(ignored);
        });
        return;
      }
      asio::post(io, [this] {
        // The old connection is let go on the I/O thread, the one place where current is used, and
        // only then is the next client accepted.
        current.reset();
        Accept();
      });
    }
  }

  // The timeout, the last matched frame and the group are locals, so each client starts the
  // scenario afresh. The first failure ends the session, with the scenario's source and the line
  // of the step in its message.
  SessionResult RunSession(int id) {
    SessionResult result;
    result.connection = id;
    int timeoutMs = Scenario::kDefaultTimeoutMs;
    std::optional<ReceivedFrame> matched;
    bool grouping = false;
    std::vector<std::uint8_t> group;
    for (const Step& step : scenario.Steps()) {
      try {
        for (const Action& action : step.actions) {
          if (!RunAction(action, timeoutMs, matched, grouping, group)) {
            // A close counts as completion even when steps follow it.
            result.completed = true;  // close: the session ends here
            return result;
          }
        }
      } catch (const SessionFailure& failure) {
        result.line = step.line;
        result.message = fmt::format("{}:{}: {}", scenario.Source(), step.line, failure.reason);
        return result;
      } catch (const std::exception& e) {
        // Exceptions from building a frame, such as a body that cannot be compressed, are reported
        // in the same form as an unmet expectation.
        result.line = step.line;
        result.message = fmt::format("{}:{}: {}", scenario.Source(), step.line, e.what());
        return result;
      }
    }
    result.completed = true;
    return result;
  }

  // Also called after a failed write, since WaitWritten returns false both for a stop and for a
  // closed connection. Asking here first makes the stop the reported reason.
  void CheckStopping() {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) throw SessionFailure{"the server stopped"};
  }

  // Each frame is on the socket before the next is built, unless a group is open: then the bytes
  // are only collected, and GroupEnd sends them.
  void SendFrames(const std::vector<OutFrame>& out, bool grouping, std::vector<std::uint8_t>& group) {
    for (const OutFrame& f : out) {
      const std::vector<std::uint8_t> bytes = FrameWriter::Frame(f.opcode, f.body, f.level);
      if (kx::OpcodeTable::IsCompressed(f.opcode)) {
        // The five header bytes are taken off, so both figures are body sizes, before and after
        // compression.
        Print(fmt::format("-> {} (level {}, {} -> {} bytes) {}", OpcodeText(f.opcode), f.level, f.body.size(), bytes.size() - 5,
                          MessageText(*f.message, true)));
      } else {
        Print(fmt::format("-> {} {}", OpcodeText(f.opcode), MessageText(*f.message, true)));
      }
      if (grouping) {
        group.insert(group.end(), bytes.begin(), bytes.end());
      } else if (!WaitWritten(Enqueue(bytes))) {
        CheckStopping();
        throw SessionFailure{"the connection is closed"};
      }
    }
  }

  static std::string Describe(const Expectation& e) {
    std::string names;
    // Two opcodes A and B with command 4 read "A or B with command 4".
    for (int opcode : e.opcodes) names += (names.empty() ? "" : " or ") + OpcodeText(opcode);
    if (e.command) names += fmt::format(" with command {}", *e.command);
    return names;
  }

  // Only the opcode and the command decide which frame a step takes. Account, role and arguments
  // are left to Check, so a wrong value fails the step at once instead of letting it time out.
  static bool Matches(const Expectation& e, const ReceivedFrame& frame) {
    if (std::find(e.opcodes.begin(), e.opcodes.end(), frame.opcode) == e.opcodes.end()) return false;
    if (!e.command) return true;
    // Without a parsed message the command is unknown, so such a frame is passed over. An
    // expectation without a command does take it, and Check then fails.
    if (!frame.message) return false;
    const auto command = kx::VarListTypes::CommandId(static_cast<const pb::ClientCustomMsg&>(*frame.message).customargs());
    return command && *command == *e.command;
  }

  // Takes the first matching frame out of pending and leaves the others for later steps, so a
  // scenario may expect frames in another order than they came. The expectation's own timeout goes
  // before the session's.
  ReceivedFrame Wait(const Expectation& e, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(e.timeoutMs.value_or(timeoutMs));
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // Searched before stopping and open are tested, so a frame sent just before the client hung
      // up still counts.
      for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (Matches(e, frames[*it])) {
          // A copy, because the I/O thread may add to frames, and so move its elements, as soon as
          // the lock is released.
          ReceivedFrame frame = frames[*it];
          pending.erase(it);
          return frame;
        }
      }
      if (stopping) throw SessionFailure{"the server stopped"};
      if (!open) {
        throw SessionFailure{closeReason.empty()
                                 ? fmt::format("the client closed the connection while the server waited for {}", Describe(e))
                                 : fmt::format("{} while it waited for {}", closeReason, Describe(e))};
      }
      // The deadline is a fixed point in time, so wake-ups for other events do not lengthen the
      // wait; they just go round the loop again.
      if (changed.wait_until(lock, deadline) == std::cv_status::timeout && Clock::now() >= deadline) {
        // One last look: the frame may have come with the timeout.
        for (auto it = pending.begin(); it != pending.end(); ++it) {
          if (Matches(e, frames[*it])) {
            ReceivedFrame frame = frames[*it];
            pending.erase(it);
            return frame;
          }
        }
        // Dividing by 1000.0 keeps the fraction: 1500 ms is shown as 1.5 s.
        throw SessionFailure{fmt::format("timed out after {} s waiting for {}", e.timeoutMs.value_or(timeoutMs) / 1000.0, Describe(e))};
      }
    }
  }

  // Tests the values of a frame Matches has accepted. The casts and the Account lookup need an
  // expectation that sets account, roleGuid or arguments only for opcodes whose class has them.
  static void Check(const Expectation& e, const ReceivedFrame& frame) {
    if (!frame.message) throw SessionFailure{fmt::format("the client's {}", frame.text)};
    if (e.account) {
      const auto* descriptor = frame.message->GetDescriptor();
      const std::string account = frame.message->GetReflection()->GetString(*frame.message, descriptor->FindFieldByName("Account"));
      if (account != *e.account) throw SessionFailure{fmt::format("login for account \"{}\", expected \"{}\"", account, *e.account)};
    }
    if (e.roleGuid) {
      const auto guid = static_cast<const pb::ChooseRoleRequestMsg&>(*frame.message).rguid();
      if (guid != *e.roleGuid) throw SessionFailure{fmt::format("the client chose role {}, expected {}", guid, *e.roleGuid)};
    }
    if (e.arguments) {
      const auto& args = static_cast<const pb::ClientCustomMsg&>(*frame.message).customargs();
      pb::VarList rest;
      // Starts at 1, since argument 0 is the command, which Matches has already compared.
      for (int i = 1; i < args.args_size(); ++i) *rest.add_args() = args.args(i);
      // Comparing the serialized bytes makes the number, order, kind and value of the arguments
      // all count.
      if (rest.SerializeAsString() != e.arguments->SerializeAsString()) {
        throw SessionFailure{fmt::format("custom {} carries {{ {} }}, expected {{ {} }}", *e.command, rest.ShortDebugString(),
                                         e.arguments->ShortDebugString())};
      }
    }
  }

  // False when the session ends here (close).
  bool RunAction(const Action& a, int& timeoutMs, std::optional<ReceivedFrame>& matched, bool& grouping,
                 std::vector<std::uint8_t>& group) {
    // Asked before every action, so a scenario that never waits for anything still ends soon after
    // Stop.
    CheckStopping();
    using K = Action::Kind;
    switch (a.kind) {
      case K::Send:
      case K::AnswerLogin:
        SendFrames(a.frames, grouping, group);
        return true;
      case K::Expect: {
        ReceivedFrame frame = Wait(a.expect, timeoutMs);
        Check(a.expect, frame);
        // Kept for AnswerClock, which echoes the client time of the last expected frame.
        matched = std::move(frame);
        return true;
      }
      case K::AnswerClock: {
        const auto echoed = matched ? ClockQueryTime(*matched) : std::nullopt;
        if (!echoed) throw SessionFailure{"the clock query carries no client time"};
        // A fixed time goes before the offset. With an offset of -5000 the answer is five seconds
        // behind the system clock.
        const std::int64_t serverTime = a.clockAtMs ? *a.clockAtMs : NowMs() + a.clockOffsetMs;
        const pb::ServerCustomMsg reply = Scenario::ClockAnswer(*echoed, serverTime);
        OutFrame out;
        out.opcode = pb::STOC_CUSTOM;
        out.body = FrameWriter::Encode(reply);
        out.message = std::make_shared<pb::ServerCustomMsg>(reply);
        // Going through SendFrames lets the answer join an open group like any other frame.
        SendFrames({out}, grouping, group);
        return true;
      }
      case K::AutoClock: {
        // Queries that came before the switch and that no step took are answered now.
        std::vector<std::int64_t> waiting;
        {
          std::lock_guard<std::mutex> lock(mutex);
          autoClock = a.on;
          autoOffset = a.clockOffsetMs;
          autoAt = a.clockAtMs;
          // When the switch goes off, the loop does not run at all, and waiting queries are left
          // for the steps.
          for (auto it = pending.begin(); a.on && it != pending.end();) {
            if (const auto time = ClockQueryTime(frames[*it])) {
              waiting.push_back(*time);
              it = pending.erase(it);
            } else {
              ++it;
            }
          }
        }
        // Sent only after the lock is released, because SendFrames takes the same mutex while it
        // waits for its writes.
        for (const std::int64_t echoed : waiting) {
          const pb::ServerCustomMsg reply = Scenario::ClockAnswer(echoed, a.clockAtMs ? *a.clockAtMs : NowMs() + a.clockOffsetMs);
          OutFrame out;
          out.opcode = pb::STOC_CUSTOM;
          out.body = FrameWriter::Encode(reply);
          out.message = std::make_shared<pb::ServerCustomMsg>(reply);
          SendFrames({out}, grouping, group);
        }
        return true;
      }
      case K::Raw:
        Print(fmt::format("-> raw {} bytes", a.bytes.size()));
        // Inside a group the action's own splits and delay are not used; those of GroupEnd apply
        // to the whole group.
        if (grouping) {
          group.insert(group.end(), a.bytes.begin(), a.bytes.end());
        } else if (!WritePieces(a.bytes, a.splits, a.eachByte, std::chrono::milliseconds(a.delayMs))) {
          CheckStopping();
          throw SessionFailure{"the connection is closed"};
        }
        return true;
      case K::GroupBegin:
        grouping = true;
        group.clear();
        return true;
      case K::GroupEnd:
        grouping = false;
        Print(fmt::format("-> {} bytes in one go", group.size()));
        // Without splits the group is a single write, so the client can receive several frames in
        // one read.
        if (!WritePieces(group, a.splits, a.eachByte, std::chrono::milliseconds(a.delayMs))) {
          CheckStopping();
          throw SessionFailure{"the connection is closed"};
        }
        return true;
      case K::Sleep:
        if (!Sleep(std::chrono::milliseconds(a.delayMs))) throw SessionFailure{"the server stopped"};
        return true;
      case K::SetTimeout:
        // delayMs carries the new timeout here. It holds for the rest of the session, for
        // expectations without one of their own.
        timeoutMs = a.delayMs;
        return true;
      case K::Close:
        Print(fmt::format("closing the connection"));
        // The socket is still open at this point; Runner closes it once RunSession has returned.
        return false;
      case K::Hold: {
        std::unique_lock<std::mutex> lock(mutex);
        // Has no time limit. When the client has hung up, the session goes on with the next
        // action, so a hold at the end of a scenario completes it.
        changed.wait(lock, [&] { return !open || stopping; });
        if (stopping) throw SessionFailure{"the server stopped"};
        return true;
      }
    }
    return true;
  }
};

KxServer::KxServer(Scenario scenario, ServerOptions options) : m(std::make_unique<Impl>(std::move(scenario), std::move(options))) {
  // Runs before the threads are started, so a port that cannot be used throws with nothing to
  // join, and Port is valid as soon as the constructor returns.
  m->Listen();
  // First, before any connection can be reported.
  m->Print(fmt::format("kxserver listening on 127.0.0.1:{}", m->port));
  m->Accept();
  m->ioThread = std::thread([impl = m.get()] { impl->io.run(); });
  m->runnerThread = std::thread([impl = m.get()] { impl->Runner(); });
}

KxServer::KxServer(std::string_view scenarioText, ServerOptions options) : KxServer(Scenario::Parse(scenarioText), std::move(options)) {}

// Both threads use Impl through a plain pointer, so they must have ended before it is destroyed.
KxServer::~KxServer() { Stop(); }

// Needs no lock: the port is written before the threads start and does not change afterwards.
std::uint16_t KxServer::Port() const { return m->port; }

// Each opcode has its own cursor, so repeated calls give successive frames and do not hide frames
// of other opcodes. If opcodes 5, 7, 5 have come, the first call for 5 returns index 0, the second
// index 2. Frames that steps took, that were answered automatically or that came before the call
// are found too.
std::optional<ReceivedFrame> KxServer::WaitForFrame(int opcode, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m->mutex);
  // References into a std::map survive insertions, so this one stays valid while the wait lets
  // other callers add opcodes.
  std::size_t& cursor = m->waitCursor[opcode];
  const auto find = [&]() -> std::optional<std::size_t> {
    for (std::size_t i = cursor; i < m->frames.size(); ++i) {
      if (m->frames[i].opcode == opcode) return i;
    }
    return std::nullopt;
  };
  std::optional<std::size_t> index;
  m->changed.wait_for(lock, timeout, [&] { return (index = find()).has_value() || m->stopping; });
  if (!index) index = find();
  if (!index) return std::nullopt;
  cursor = *index + 1;
  return m->frames[*index];
}

std::vector<ReceivedFrame> KxServer::ReceivedFrames() const {
  std::lock_guard<std::mutex> lock(m->mutex);
  return m->frames;
}

bool KxServer::Send(const google::protobuf::Message& message, int level) {
  // Level 0 selects the plain opcode. FrameWriter does not look at the level for it, so 1 is
  // passed just as a filler.
  return SendFrame(OpcodeOfClass(message, level), message, level == 0 ? 1 : level);
}

bool KxServer::SendFrame(int opcode, const google::protobuf::Message& message, int level) {
  // Built before anything is printed, so a message FrameWriter refuses leaves no line in the
  // output.
  std::vector<std::uint8_t> bytes = FrameWriter::Frame(opcode, message, level);
  m->Print(fmt::format("-> {} {}", OpcodeText(opcode), MessageText(message, true)));
  return m->WaitWritten(m->Enqueue(std::move(bytes)));
}

// The bytes go out as given, with no header added and no check, so they may hold part of a frame,
// several frames or a malformed one.
bool KxServer::SendRaw(std::span<const std::uint8_t> bytes, const std::vector<std::size_t>& splits, std::chrono::milliseconds delay) {
  m->Print(fmt::format("-> raw {} bytes", bytes.size()));
  return m->WritePieces(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), splits, false, delay);
}

bool KxServer::Connected() const {
  std::lock_guard<std::mutex> lock(m->mutex);
  return m->open;
}

// Hands out each result once, in order, and without waiting if one is already there. After Stop it
// still returns the results that are left, then nothing.
std::optional<SessionResult> KxServer::WaitForSessionEnd(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m->mutex);
  m->changed.wait_for(lock, timeout, [&] { return m->resultCursor < m->results.size() || m->stopping; });
  if (m->resultCursor >= m->results.size()) return std::nullopt;
  return m->results[m->resultCursor++];
}

std::vector<SessionResult> KxServer::Results() const {
  std::lock_guard<std::mutex> lock(m->mutex);
  return m->results;
}

// Becomes true only with once set, together with the result of the one session.
bool KxServer::Finished() const {
  std::lock_guard<std::mutex> lock(m->mutex);
  return m->finished;
}

// Must not be called from a callback running on the I/O or the runner thread, since a thread
// cannot join itself.
void KxServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(m->mutex);
    if (m->stopped) return;
    m->stopped = true;
    m->stopping = true;
  }
  m->changed.notify_all();
  // The runner may still post its close to the I/O thread, which keeps running until it has joined.
  if (m->runnerThread.joinable()) m->runnerThread.join();
  // The acceptor and current belong to the I/O thread, so they are closed there, not from the
  // caller's thread.
  asio::post(m->io, [impl = m.get()] {
    asio::error_code ignored;
    impl->acceptor.close(ignored);
    if (impl->current) impl->Close(impl->current);
  });
  // With the guard still held, run() would go on with nothing left to do, and the join below would
  // never return.
  m->work.reset();
  // Pending completions finish with operation_aborted once the sockets are closed; then run() returns.
  if (m->ioThread.joinable()) m->ioThread.join();
}

}  // namespace kxserver

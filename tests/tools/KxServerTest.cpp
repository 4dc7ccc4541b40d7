/*
 * Plays a game client against KxServer, both inside the test process over loopback TCP and by
 * running the server program through a shell pipe. TestClient turns the byte stream back into
 * frames, the KxServerTest fixture pairs one such client with a server running a scenario, and the
 * tests compare what arrives with what the scenario text asks for. Messages read straight from the
 * stream must come in script order, so a test's reads double as a check of sequence. The server
 * works beside the test thread, so tests synchronise by reading a reply, waiting for a recorded
 * frame or waiting for the session's result before they look at shared state. Separate tests cover
 * the frame reader, the scenario parser and the capture file as kxdump prints it.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kxdump/KxDumpCommand.h"
#include "kxserver/FrameReader.h"
#include "kxserver/FrameWriter.h"
#include "kxserver/KxServer.h"
#include "kxserver/Scenario.h"
#include "native/quicklz/Decoder.h"
#include "protocol/ProtocolMessages.h"
#include "protocol/VarListTypes.h"
#include "support/TestSupport.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::VarListTypes;
using kxserver::KxServer;
using kxserver::RawFrame;
using kxserver::Scenario;
using kxserver::ScenarioError;
using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// In milliseconds because Fill hands the count to poll; the same limit bounds the waits for
// recorded frames and session results.
constexpr milliseconds kLimit = std::chrono::duration_cast<milliseconds>(kxtest::kWaitLimit);

// Gives the message body alone, without the five header bytes, so it can be compared with
// RawFrame::body and with decompressed blocks.
Bytes Encode(const google::protobuf::Message& message) {
  const std::string s = message.SerializeAsString();
  return Bytes(s.begin(), s.end());
}

// Adds the header that ReadFrame takes apart on the other side: a four-byte length, then the
// opcode byte.
Bytes ClientFrame(int opcode, const google::protobuf::Message& message) {
  return kxserver::FrameWriter::Frame(opcode, message);
}

// The command id goes in first and becomes argument 0, so the first of the items is argument 1.
// The clock test relies on this when it looks for the echoed time at index 1.
pb::ClientCustomMsg ClientCustom(std::int32_t command, std::vector<pb::VarListItem> items = {}) {
  pb::ClientCustomMsg msg;
  VarListTypes::BeginCommand(*msg.mutable_customargs(), command);
  for (auto& item : items) *msg.mutable_customargs()->add_args() = item;
  return msg;
}

// A game client on loopback, with POSIX sockets: sends frames and reads whole server frames.
class TestClient {
 public:
  // A failure is only noted in m_connected, because gtest's ASSERT macros cannot be used in a
  // constructor; tests ask Connected() afterwards. The kernel completes the connection from the
  // listen backlog, so success here does not mean that the server has accepted it yet.
  explicit TestClient(std::uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~TestClient() { Close(); }

  bool Connected() const { return m_connected; }
  bool Open() const { return m_fd >= 0; }
  // May be called repeatedly: the descriptor becomes -1, so the destructor does not close it a
  // second time, Open() turns false and Fill stops reading. Connected() still tells how the
  // connect went.
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

  // send may take only part of the data, so the loop goes on from the first unsent byte until the
  // whole vector is out.
  void SendBytes(const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
      // would end the whole test program.
      const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      // This leaves SendBytes only. The calling test runs on with the failure recorded.
      ASSERT_GT(n, 0);
      sent += static_cast<std::size_t>(n);
    }
  }
  void Send(int opcode, const google::protobuf::Message& message) { SendBytes(ClientFrame(opcode, message)); }

  // Exactly n bytes; none when the server closed first (or the wait limit passed).
  std::optional<Bytes> ReadBytes(std::size_t n) {
    Bytes bytes;
    while (bytes.size() < n) {
      // Bytes already taken for this read are dropped here, so the stream position is lost after a
      // failed read.
      if (!Fill()) return std::nullopt;
      // Takes no more than is still wanted and leaves the rest for the next read. With 12 bytes
      // buffered and a 5-byte header wanted, 5 are moved and 7 stay, which may already be the body
      // and the start of another frame.
      const std::size_t take = std::min(n - bytes.size(), m_buffer.size());
      bytes.insert(bytes.end(), m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(take));
      m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(take));
    }
    return bytes;
  }

  // The next server frame, body as sent (still compressed for 201 and up).
  std::optional<RawFrame> ReadFrame() {
    const auto header = ReadBytes(5);
    if (!header) return std::nullopt;
    // The length is little-endian and counts the opcode byte. The top byte is widened first, since
    // a uint8_t promotes to int and a value of 0x80 or more shifted by 24 would run into the sign
    // bit.
    const std::uint32_t length = (*header)[0] | ((*header)[1] << 8) | ((*header)[2] << 16) |
                                 (static_cast<std::uint32_t>((*header)[3]) << 24);
    RawFrame frame;
    frame.opcode = (*header)[4];
    // One less than the length, as the opcode is already read. For 01 00 00 00 86 the opcode is
    // 134 and zero bytes are asked for, which ReadBytes answers with an empty vector without
    // touching the socket.
    const auto body = ReadBytes(length - 1);
    if (!body) return std::nullopt;
    frame.body = *body;
    return frame;
  }

  // Reads frames until one of the opcode; the frames passed over are kept in skipped.
  std::optional<RawFrame> ReadUntil(int opcode) {
    while (auto frame = ReadFrame()) {
      // The matching frame is returned and not put in skipped, so a later search of skipped will
      // not find it.
      if (frame->opcode == opcode) return frame;
      skipped.push_back(*frame);
    }
    return std::nullopt;
  }

  // Takes the very next frame and passes over nothing, so a row of calls also checks the order of
  // the frames. The body is parsed as it stands, so this suits uncompressed opcodes only. The
  // checks are EXPECT because ASSERT needs a function returning void; when no frame comes, the
  // caller gets a default message and the test goes on as failed.
  template <class M>
  M ReadMessage(int opcode) {
    M message;
    const auto frame = ReadFrame();
    EXPECT_TRUE(frame.has_value());
    if (!frame) return message;
    EXPECT_EQ(frame->opcode, opcode);
    EXPECT_TRUE(message.ParseFromArray(frame->body.data(), static_cast<int>(frame->body.size())));
    return message;
  }

  // True once the server closed the connection (end of stream).
  bool ServerClosed() {
    while (Fill()) m_buffer.clear();
    // The loop also ends when poll runs out of time, and then m_eof is still false. Whatever was
    // unread has been thrown away by now, so a test reads the frames it cares about before calling
    // this.
    return m_eof;
  }

  // Filled by ReadUntil alone, in order of arrival; the demo test searches it at the end.
  std::vector<RawFrame> skipped;

 private:
  // True means that m_buffer holds at least one byte. Buffered bytes are reported before the
  // socket is looked at, otherwise a frame that had already arrived with an earlier one would wait
  // for new data.
  bool Fill() {
    if (!m_buffer.empty()) return true;
    if (m_eof || m_fd < 0) return false;
    pollfd p{m_fd, POLLIN, 0};
    // A timeout or a poll error gives false without setting m_eof, which is how ServerClosed tells
    // a silent server from one that hung up.
    if (::poll(&p, 1, static_cast<int>(kLimit.count())) <= 0) return false;
    std::uint8_t chunk[4096];
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
    // Zero is an orderly end of stream and a negative value an error such as a reset; both count
    // as closed.
    if (n <= 0) {
      m_eof = true;
      return false;
    }
    m_buffer.insert(m_buffer.end(), chunk, chunk + n);
    return true;
  }

  int m_fd = -1;
  bool m_connected = false;
  // Once set it stays set, and Fill no longer polls the socket.
  bool m_eof = false;
  // Received but not yet handed out. It is shared by the frame and raw byte reads, so a test can
  // switch between them at any frame border.
  Bytes m_buffer;
};

// The block's own header says how large the output must be, and the result is then cut to what the
// decoder reports as written. The caller compares or parses the bytes, which shows a wrong decode
// even though the checks here do not stop the test.
Bytes Decompress(const Bytes& block) {
  native::quicklz::BlockHeader header;
  EXPECT_EQ(native::quicklz::ReadHeader(block, header), native::quicklz::Result::Ok);
  Bytes out(header.decompressedSize);
  std::size_t written = 0;
  EXPECT_EQ(native::quicklz::Decompress(block, out, written), native::quicklz::Result::Ok);
  out.resize(written);
  return out;
}

// The password travels in the AccountToken field, which is why the recorded text and the masked
// program output show it under that name.
pb::LoginRequestMsg Login(const std::string& account, const std::string& password) {
  pb::LoginRequestMsg login;
  login.set_account(account);
  login.set_accounttoken(password);
  return login;
}

// Holds one server and one client per test. Tests that need a named scenario, a second client or
// no client at all fill the members themselves or use a local TestClient.
class KxServerTest : public ::testing::Test {
 protected:
  // The server comes first because the client needs the port it got. Calling this again within a
  // test replaces both. The assertion leaves only this function, so the test body continues with a
  // failure recorded.
  void Start(std::string_view scenario) {
    server = std::make_unique<KxServer>(scenario);
    client = std::make_unique<TestClient>(server->Port());
    ASSERT_TRUE(client->Connected());
  }
  // Each call takes the next finished session, so two calls in a row give the results of two
  // connections. On a timeout the failure is recorded and a default result returned, which keeps
  // the caller's field reads valid.
  kxserver::SessionResult End() {
    auto result = server->WaitForSessionEnd(kLimit);
    EXPECT_TRUE(result.has_value());
    return result.value_or(kxserver::SessionResult{});
  }

  // Declared before the client, so it is destroyed after it: the client's socket closes first and
  // the server is torn down with its peer already gone.
  std::unique_ptr<KxServer> server;
  std::unique_ptr<TestClient> client;
};

// ---- the frame reader ----

TEST(KxServerFrameReader, FramesArriveWholeHoweverTheStreamIsCut) {
  pb::LoginRequestMsg login = Login("demo", "secret");
  Bytes stream = ClientFrame(1, login);
  // This message has no fields, so the frame is a bare header with length 1. It checks that a
  // frame can be finished by its fifth byte, with no body bytes to follow.
  const Bytes ready = ClientFrame(5, pb::ClientReadyMsg());
  stream.insert(stream.end(), ready.begin(), ready.end());
  const Bytes custom = ClientFrame(6, ClientCustom(7, {VarListTypes::String("x")}));
  stream.insert(stream.end(), custom.begin(), custom.end());

  // Every cut point, and every chunk size from one byte at a time to the whole stream at once.
  for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
    // A fresh reader for each chunk size, so that no half frame is carried from one round to the
    // next.
    kxserver::FrameReader reader;
    std::vector<RawFrame> frames;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      // The last chunk is cut to what is left, because a subspan past the end is undefined. A
      // 20-byte stream in chunks of 8 would be fed as 8, 8 and 4. The frames of successive feeds
      // collect in the same vector.
      ASSERT_TRUE(reader.Feed(std::span<const std::uint8_t>(stream).subspan(at, std::min(chunk, stream.size() - at)), frames));
    }
    ASSERT_EQ(frames.size(), 3u) << "chunk " << chunk;
    EXPECT_EQ(frames[0].opcode, 1);
    EXPECT_EQ(frames[0].body, Encode(login));
    EXPECT_EQ(frames[1].opcode, 5);
    EXPECT_TRUE(frames[1].body.empty());
    EXPECT_EQ(frames[2].opcode, 6);
    // All bytes were consumed by the three frames, so the reader must not think it is still inside
    // a fourth.
    EXPECT_FALSE(reader.InFrame());
  }
}

// The lengths are little-endian: 01 00 00 01 is 0x01000001, or 16777217, one more than 2^24, and
// four FF bytes are reported as the signed value -1. Only the header is fed, so the refusal has to
// come from the length itself and not from waiting for a body.
TEST(KxServerFrameReader, RefusesLengthsBelowOneAndAboveTheBound) {
  const struct {
    Bytes header;
    const char* error;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x00, 0x05}, "bad frame length 0"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x05}, "bad frame length -1"},
      {{0x01, 0x00, 0x00, 0x01, 0x05}, "bad frame length 16777217"},
  };
  for (const auto& c : cases) {
    kxserver::FrameReader reader;
    std::vector<RawFrame> frames;
    EXPECT_FALSE(reader.Feed(c.header, frames));
    // Must stop the test when it fails, since the next line dereferences the optional.
    ASSERT_TRUE(reader.Error().has_value());
    EXPECT_EQ(*reader.Error(), c.error);
    // Broken for good: a sound frame afterwards is not taken.
    EXPECT_FALSE(reader.Feed(ClientFrame(5, pb::ClientReadyMsg()), frames));
    EXPECT_TRUE(frames.empty());
  }
}

// ---- the scenario format ----

TEST(KxServerScenario, ErrorsNameTheirLine) {
  const struct {
    const char* text;
    int line;
    const char* reason;
  } cases[] = {
      {"# comment\n\nfly away", 3, "unknown command \"fly\""},
      {"add 5 Name=\"x\"", 1, "attribute Name is not declared"},
      {"attrs Level:byte\nadd 5 Level=300", 2, "does not fit a BYTE"},
      {"attrs Level:dword\nadd 5 Level=ten", 2, "is not a whole number"},
      {"attrs Level:dwrod", 1, "unknown value type \"dwrod\""},
      {"records Bag:dword,string\nrec-add 1 Bag 1 \"a\" | 2", 2, "row 2 of Bag has 1 values for 2 columns"},
      {"rec-set 1 Bag 0 0 1", 1, "record Bag is not declared"},
      {"login roles=1 refuse=3", 1, "refuse= does not go with roles="},
      {"expect CTOS_NOTHING", 1, "names no client message"},
      {"custom 5 float:1.5 level=2", 1, "level=2 (1 or 3)"},
      {"view-remove 7 1 level=1", 1, "unknown option level= for view-remove"},
      {"remove 5 level=3", 1, "unknown option level="},
      {"raw 0G", 1, "\"0G\" is not hex bytes"},
      {"raw 010203 split=5", 1, "split offset 5 is not inside the 3 bytes"},
      {"send STOC_LOCATE_OBJ Bogus: 1", 1, "LocateObjMsg fields: column 6: Message type \"KXEngineProtocol.LocateObjMsg\" has no field named \"Bogus\""},
      {"send STOC_LOCATE_OBJ level=3 ObjId: 1", 1, "is not compressed"},
      {"send STOC_NOTHING", 1, "names no server message"},
      {"send STOC_CP_CUSTOM", 1, "an empty message cannot be sent compressed"},
      {"sleep 10\ngroup\nsleep 5\nend", 3, "cannot stand inside group"},
      {"group\ncustom 1", 1, "group without end"},
      {"end", 1, "end without group"},
      {"close\nsleep 1", 2, "nothing may follow close"},
      {"custom 1 string:\"open", 1, "a quoted text is not closed"},
      {"timeout 0", 1, "timeout 0 must lie between"},
  };
  for (const auto& c : cases) {
    try {
      Scenario::Parse(c.text, "case.scenario");
      // Reached only if Parse accepted the text. An exception of another type is not caught below
      // and fails the test through gtest.
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const ScenarioError& e) {
      EXPECT_EQ(e.Line(), c.line) << c.text;
      EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << c.text << " -> " << e.Reason();
      // rfind with position 0 can match only at the very start, so a result of 0 means "begins
      // with". For the first case the prefix is "case.scenario:3: ".
      EXPECT_EQ(std::string(e.what()).rfind(std::string("case.scenario:") + std::to_string(c.line) + ": ", 0), 0u) << e.what();
    }
  }
}

TEST(KxServerScenario, TheDemoScenarioParses) {
  const Scenario demo = Scenario::Load(KX_DEMO_SCENARIO);
  // Guards the calls to back() below, which are undefined on an empty list.
  ASSERT_FALSE(demo.Steps().empty());
  // The play-through test at the end depends on this closing step, as it waits for the server to
  // hang up.
  EXPECT_EQ(demo.Steps().back().actions.back().kind, kxserver::Action::Kind::Close);
}

// An unreadable file has no line to name, so it is reported by a different exception type than a
// mistake in the text.
TEST(KxServerScenario, LoadOfAMissingFileIsAnIOError) {
  EXPECT_THROW(Scenario::Load("/nonexistent/kxserver.scenario"), engine::IOException);
}

// ---- sessions over loopback ----

TEST_F(KxServerTest, LoginGetsRolesAndTokenAndFramesAreRecorded) {
  // The roles option lists guid:name pairs and the name may be left out, as for role 6. The role
  // step then waits for the client's choice, and hold keeps the session open while the test
  // inspects it.
  Start("login account=demo roles=5:Astra,6 token=tok-1\n"
        "role choose guid=5\n"
        "hold\n");
  const pb::LoginRequestMsg login = Login("demo", "secret");
  client->Send(1, login);

  const auto success = client->ReadMessage<pb::LoginSuccessMsg>(101);
  ASSERT_EQ(success.players_size(), 2);
  EXPECT_EQ(success.players(0).rguid(), 5);
  EXPECT_EQ(success.players(0).playername(), "Astra");
  EXPECT_EQ(success.players(1).rguid(), 6);
  // The token follows the role list as a frame of its own.
  EXPECT_EQ(client->ReadMessage<pb::LoginTokenMsg>(136).token(), "tok-1");

  pb::ChooseRoleRequestMsg choose;
  choose.set_rguid(5);
  client->Send(4, choose);
  // Send returns as soon as the kernel has the bytes, so the record may not hold the frame yet.
  // Waiting for opcode 4 makes the snapshot below contain both frames.
  ASSERT_TRUE(server->WaitForFrame(4, kLimit).has_value());

  const auto frames = server->ReceivedFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].connection, 1);
  EXPECT_EQ(frames[0].opcode, 1);
  EXPECT_EQ(frames[0].body, Encode(login));
  // The recorded text keeps the password readable, whereas the program's printed log shows "***"
  // in its place.
  EXPECT_EQ(frames[0].text, "LoginRequestMsg { Account: \"demo\" AccountToken: \"secret\" }");
  ASSERT_NE(frames[0].message, nullptr);
  // The message is held through its base class; the cast fits because opcode 1 was parsed as a
  // login request, as the text above confirms.
  EXPECT_EQ(static_cast<const pb::LoginRequestMsg&>(*frames[0].message).account(), "demo");
  EXPECT_EQ(frames[1].text, "ChooseRoleRequestMsg { RGuid: 5 }");

  // hold ends when the client goes.
  client->Close();
  const auto result = End();
  EXPECT_TRUE(result.completed) << result.message;
}

// The login step also accepts opcode 7, the login with a session. A refusal is answered with the
// error code message instead of a role list.
TEST_F(KxServerTest, RefusedLoginGetsTheErrorCode) {
  Start("login refuse=1017\nhold\n");
  client->Send(7, pb::LoginRequestWithSessionMsg());
  EXPECT_EQ(client->ReadMessage<pb::ServerErrorCodeMsg>(133).errorcode(), 1017);
}

TEST_F(KxServerTest, RuntimeFailuresReportTheirLine) {
  const struct {
    const char* scenario;
    std::function<void(TestClient&)> client;
    int line;
    const char* reason;
  } cases[] = {
      {"# who may log in\nlogin account=demo\n", [](TestClient& c) { c.Send(1, Login("mallory", "")); }, 2,
       "login for account \"mallory\", expected \"demo\""},
      {"login\nrole choose guid=9\n",
       [](TestClient& c) {
         c.Send(1, Login("demo", ""));
         pb::ChooseRoleRequestMsg choose;
         choose.set_rguid(8);
         c.Send(4, choose);
       },
       2, "the client chose role 8, expected 9"},
      {"expect-custom 3 dword:7 string:\"hi\"\n",
       [](TestClient& c) { c.Send(6, ClientCustom(3, {VarListTypes::Dword(7), VarListTypes::String("ho")})); }, 1,
       "custom 3 carries"},
      {"sleep 0\nexpect CTOS_CLI_READY\n", [](TestClient& c) { c.Close(); }, 2,
       "the client closed the connection while the server waited for CTOS_CLI_READY"},
      {"timeout 0.05\nexpect CTOS_CLI_READY\n", [](TestClient&) {}, 2, "timed out after 0.05 s waiting for CTOS_CLI_READY"},
      // A bad length from the client closes the connection.
      {"expect CTOS_CLI_READY\n", [](TestClient& c) { c.SendBytes({0, 0, 0, 0, 5}); }, 1,
       "the client sent a bad frame length 0, so the server closed the connection while it waited for CTOS_CLI_READY"},
  };
  for (const auto& c : cases) {
    // Parsed separately and given a name, so that the result's message can be checked for its
    // "run.scenario:2: " style prefix. The new server replaces that of the previous case.
    server = std::make_unique<KxServer>(Scenario::Parse(c.scenario, "run.scenario"));
    TestClient testClient(server->Port());
    ASSERT_TRUE(testClient.Connected());
    c.client(testClient);
    const auto result = End();
    EXPECT_FALSE(result.completed) << c.scenario;
    EXPECT_EQ(result.line, c.line) << c.scenario;
    EXPECT_NE(result.message.find(c.reason), std::string::npos) << result.message;
    EXPECT_EQ(result.message.rfind(std::string("run.scenario:") + std::to_string(c.line) + ": ", 0), 0u) << result.message;
    // A failed session closes its connection (seen by a client that is still there).
    if (testClient.Open()) {
      EXPECT_TRUE(testClient.ServerClosed()) << c.scenario;
    }
  }
}

// The enter step does not finish until the client reports ready, so custom 50 depends on the frame
// sent by the test. The scenario declares attributes but no records, and accordingly only frame
// 102 comes before the scene entry.
TEST_F(KxServerTest, SceneEntryWaitsForTheReadyMessage) {
  Start("attrs Name:string Level:dword\n"
        "enter scene=7 player=12345 Name=\"Arena\"\n"
        "custom 50\n");
  client->ReadMessage<pb::DeclareAttrDictMsg>(102);
  const auto enter = client->ReadMessage<pb::EnterSceneMsg>(104);
  EXPECT_EQ(enter.objid(), 12345);
  EXPECT_EQ(enter.scenecfgid(), 7);
  ASSERT_EQ(enter.objattrs_size(), 1);
  EXPECT_EQ(enter.objattrs(0).attrdata().stringval(), "Arena");
  // Nothing more comes before the ready message; the custom message comes after it.
  client->Send(5, pb::ClientReadyMsg());
  const auto custom = client->ReadMessage<pb::ServerCustomMsg>(124);
  EXPECT_EQ(VarListTypes::CommandId(custom.customargs()), 50);
  EXPECT_TRUE(End().completed);
}

// One scenario line gives one frame here, read back in the same order, so an extra or lost frame
// shows up as a wrong opcode at the next read. Attributes go out by their position in the attrs
// line, from Name at 0 to Amount at 7, and each value lands in the field its declared type calls
// for.
TEST_F(KxServerTest, TablesObjectsAttributesRecordsAndViewsAreTypedByTheDeclarations) {
  Start("attrs Name:string HP:dword Speed:float Gold:qword Luck:double Flag:bool Owner:object Amount:word\n"
        "records Bag:dword,string\n"
        "add 300 cfg=1001 pos=1.5,0,-2 Name=\"Astra\" HP=100 Speed=4.5 Gold=5000000000 Luck=0.25 Flag=true Owner=7\n"
        "set 300 HP=90\n"
        "set scene Name=\"Arena\"\n"
        "set view:6 Name=\"Bag\"\n"
        "set view:6/3 Gold=5\n"
        "set 300 multi=yes HP=80\n"
        "rec-add 300 Bag row=1 1 \"a\" | 2 \"b\"\n"
        "rec-set scene Bag 1 1 \"z\"\n"
        "rec-remove view:6 Bag 0\n"
        "rec-clear view:6/3 Bag\n"
        "view-create 6 cap=4 cfg=20 Name=\"Bag\"\n"
        "view-add 6 3 cfg=20001 Amount=2\n"
        "view-remove 6 3\n"
        "view-move 6 3 5\n"
        "view-delete 6\n"
        "remove 300\n"
        "leave\n"
        "error 42\n"
        "token again\n");
  const auto attrs = client->ReadMessage<pb::DeclareAttrDictMsg>(102);
  ASSERT_EQ(attrs.attrtable_size(), 8);
  EXPECT_EQ(attrs.attrtable(5).attrname(), "Flag");
  // A bool has no wire type of its own: it is declared as BYTE, and Flag=true arrives below as the
  // integer 1.
  EXPECT_EQ(attrs.attrtable(5).attrtype(), pb::BYTE);
  const auto recs = client->ReadMessage<pb::DeclareRecDictMsg>(103);
  ASSERT_EQ(recs.recdict_size(), 1);
  EXPECT_EQ(recs.recdict(0).reccolcnt(), 2);
  EXPECT_EQ(recs.recdict(0).reccoltypes(1), pb::STRING);

  const auto add = client->ReadMessage<pb::AddSceneObjectMsg>(106);
  EXPECT_EQ(add.objid(), 300);
  EXPECT_EQ(add.objcfgid(), 1001);
  EXPECT_FLOAT_EQ(add.objpos().x(), 1.5f);
  EXPECT_FLOAT_EQ(add.objpos().z(), -2.0f);
  ASSERT_EQ(add.objattrs_size(), 7);
  EXPECT_EQ(add.objattrs(0).attridx(), 0);
  EXPECT_EQ(add.objattrs(0).attrdata().stringval(), "Astra");
  EXPECT_EQ(add.objattrs(1).attrdata().intval(), 100);
  EXPECT_FLOAT_EQ(add.objattrs(2).attrdata().floatval(), 4.5f);
  // Five thousand million does not fit in 32 bits, so a qword uses the 64-bit field; Owner, an
  // object id, does too.
  EXPECT_EQ(add.objattrs(3).attrdata().int64val(), 5000000000);
  EXPECT_DOUBLE_EQ(add.objattrs(4).attrdata().doubleval(), 0.25);
  EXPECT_EQ(add.objattrs(5).attrdata().intval(), 1);
  EXPECT_EQ(add.objattrs(6).attridx(), 6);
  EXPECT_EQ(add.objattrs(6).attrdata().int64val(), 7);

  const auto set = client->ReadMessage<pb::SetObjectAttrMsg>(109);
  EXPECT_EQ(set.objidtype(), pb::SceneObject);
  EXPECT_EQ(set.setattrinfo().objid(), 300);
  EXPECT_EQ(set.setattrinfo().objattrs(0).attridx(), 1);
  EXPECT_EQ(client->ReadMessage<pb::SetSceneAttrMsg>(108).objattrs(0).attrdata().stringval(), "Arena");
  // A view as a whole has its own message, while an object inside a view shares the scene objects'
  // message and is told apart by its id type.
  EXPECT_EQ(client->ReadMessage<pb::SetViewAttrMsg>(112).cviewid(), 6);
  const auto inView = client->ReadMessage<pb::SetObjectAttrMsg>(109);
  EXPECT_EQ(inView.objidtype(), pb::CViewObject);
  // An object in a view is addressed by one number, with the slot in the upper 32 bits and the
  // view in the lower. For view:6/3 that is 3 * 4294967296 + 6 = 12884901894.
  EXPECT_EQ(inView.setattrinfo().objid(), (std::int64_t{3} << 32) | 6);
  // With multi=yes even a single change is wrapped in the list message, opcode 130 instead of 109.
  const auto multi = client->ReadMessage<pb::SetMultiObjAttrsMsg>(130);
  ASSERT_EQ(multi.setobjectattrmsgs_size(), 1);
  EXPECT_EQ(multi.setobjectattrmsgs(0).setattrinfo().objattrs(0).attrdata().intval(), 80);

  const auto rows = client->ReadMessage<pb::RecAddRowMsg>(116);
  EXPECT_EQ(rows.rec().objid(), 300);
  EXPECT_EQ(rows.row(), 1);
  EXPECT_EQ(rows.rowcount(), 2);
  // The cells of all rows are flattened row after row: two rows of two columns make four values,
  // and index 3 is the second column of the second row, "b".
  ASSERT_EQ(rows.data().args_size(), 4);
  EXPECT_EQ(rows.data().args(3).stringval(), "b");
  const auto change = client->ReadMessage<pb::RecChangeMsg>(118);
  EXPECT_EQ(change.rec().objidtype(), pb::Scene);
  EXPECT_EQ(change.data(0).row(), 1);
  EXPECT_EQ(change.data(0).column(), 1);
  EXPECT_EQ(change.data(0).attrvalue().stringval(), "z");
  const auto removeRow = client->ReadMessage<pb::RecRmRowMsg>(117);
  // Records name their owner with a finer type than attributes: the view itself is CView, and a
  // slot in it, as in the clear below, is CViewObject.
  EXPECT_EQ(removeRow.rec().objidtype(), pb::CView);
  EXPECT_EQ(removeRow.rec().objid(), 6);
  EXPECT_EQ(client->ReadMessage<pb::ClearRecMsg>(119).rec().objidtype(), pb::CViewObject);

  const auto view = client->ReadMessage<pb::CreateCViewMsg>(110);
  EXPECT_EQ(view.cap(), 4);
  EXPECT_EQ(view.objcfgid(), 20);
  const auto slot = client->ReadMessage<pb::CViewAddMsg>(113);
  EXPECT_EQ(slot.objindex(), 3);
  EXPECT_EQ(slot.configid(), 20001);
  // Amount is the eighth declared attribute, hence index 7, although it is the only one sent with
  // this object.
  EXPECT_EQ(slot.objattrs(0).attridx(), 7);
  EXPECT_EQ(slot.objattrs(0).attrdata().intval(), 2);
  EXPECT_EQ(client->ReadMessage<pb::CViewRemoveMsg>(114).objindex(), 3);
  EXPECT_EQ(client->ReadMessage<pb::ObjInCViewPosChangeMsg>(115).newobjindex(), 5);
  EXPECT_EQ(client->ReadMessage<pb::DeleteCViewMsg>(111).cviewid(), 6);
  EXPECT_EQ(client->ReadMessage<pb::RemoveSceneObjectMsg>(107).objid(), 300);
  client->ReadMessage<pb::LeaveSceneMsg>(105);
  EXPECT_EQ(client->ReadMessage<pb::ServerErrorCodeMsg>(133).errorcode(), 42);
  EXPECT_EQ(client->ReadMessage<pb::LoginTokenMsg>(136).token(), "again");
  EXPECT_TRUE(End().completed);
  // Reaching the end of the scenario closes the connection without an explicit close step.
  EXPECT_TRUE(client->ServerClosed());
}

// Asking for level=1 or level=3 moves a message to its opcode from 201 up, with the body as a
// QuickLZ block. The test unpacks these with the native decoder and parses the result, so both
// sides must agree on the block format.
TEST_F(KxServerTest, CompressedFramesDecodeWithTheNativeDecoder) {
  // A long run of one letter is sure to shrink, which the check of header.compressed needs. It is
  // also easy to find again in the decoded message.
  const std::string name(300, 'a');
  Start("attrs Name:string\n"
        "records Bag:string\n"
        "add 1 level=1 Name=\"" + name + "\"\n"
        "add 2 level=3 Name=\"" + name + "\"\n"
        "rec-add 1 Bag level=3 \"" + name + "\"\n"
        "view-add 6 1 level=1 Name=\"" + name + "\"\n"
        "custom 9 level=3 string:\"" + name + "\"\n"
        "set 1 level=1 Name=\"" + name + "\"\n"
        "send STOC_CP_BATCH_CUSTOM level=3 ServerCustomMsgs { CustomArgs { args { type: STRING stringVal: \"" + name +
        "\" } } }\n");
  // Level 0 marks the two declaration tables, which go out uncompressed. A compressed set always
  // has the list form, so opcode 205 is parsed as SetMultiObjAttrsMsg even for one object.
  const struct {
    int opcode;
    int level;
    const google::protobuf::Message* prototype;
  } expected[] = {
      {102, 0, &pb::DeclareAttrDictMsg::default_instance()},     {103, 0, &pb::DeclareRecDictMsg::default_instance()},
      {201, 1, &pb::AddSceneObjectMsg::default_instance()},      {201, 3, &pb::AddSceneObjectMsg::default_instance()},
      {202, 3, &pb::RecAddRowMsg::default_instance()},           {203, 1, &pb::CViewAddMsg::default_instance()},
      {204, 3, &pb::ServerCustomMsg::default_instance()},        {205, 1, &pb::SetMultiObjAttrsMsg::default_instance()},
      {207, 3, &pb::ServerBatchCustomMsg::default_instance()},
  };
  for (const auto& e : expected) {
    const auto frame = client->ReadFrame();
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->opcode, e.opcode);
    if (e.level == 0) continue;
    native::quicklz::BlockHeader header;
    ASSERT_EQ(native::quicklz::ReadHeader(frame->body, header), native::quicklz::Result::Ok);
    EXPECT_EQ(header.level, e.level) << e.opcode;
    EXPECT_TRUE(header.compressed) << e.opcode;
    // The size in the block header counts the header too, so it equals the length of the whole
    // frame body.
    EXPECT_EQ(header.compressedSize, frame->body.size());
    const Bytes body = Decompress(frame->body);
    // New() makes an empty message of the prototype's concrete type and passes ownership to the
    // caller. That lets a single loop parse all the expected types.
    std::unique_ptr<google::protobuf::Message> message(e.prototype->New());
    ASSERT_TRUE(message->ParseFromArray(body.data(), static_cast<int>(body.size())));
    EXPECT_NE(message->ShortDebugString().find(name), std::string::npos) << e.opcode;
  }
  EXPECT_TRUE(End().completed);
}

// Covers both directions: what a custom step sends, and what expect-custom accepts. Custom 2002
// stands after the expectation, so its arrival proves that the client's values matched.
TEST_F(KxServerTest, CustomMessagesCarryEveryValueType) {
  Start("custom 2001 byte:255 word:-2 dword:3 qword:-4000000000 float:1.5 double:-2.25 string:\"a b\" object:9 bool:true 77 \"bare\"\n"
        "expect-custom 1001 byte:1 word:2 dword:3 qword:4 float:0.5 double:0.25 string:\"hi\" object:5\n"
        "custom 2002\n");
  const auto custom = client->ReadMessage<pb::ServerCustomMsg>(124);
  const auto& args = custom.customargs();
  // Eleven values plus the command id in front. The fixed count also keeps the index into items
  // below within range.
  ASSERT_EQ(args.args_size(), 12);
  const struct {
    pb::VarListDataTypes type;
    // Byte, word and dword are all carried as a 32-bit integer, so the value alone cannot tell
    // them apart and the type is compared as well. A value without a type prefix becomes a dword
    // if it is a number and a string if it is quoted.
    VarListTypes::Carried value;
  } items[] = {
      {pb::DWORD, std::int32_t{2001}},     {pb::BYTE, std::int32_t{255}},          {pb::WORD, std::int32_t{-2}},
      {pb::DWORD, std::int32_t{3}},        {pb::QWORD, std::int64_t{-4000000000}}, {pb::FLOAT, 1.5f},
      {pb::DOUBLE, -2.25},                 {pb::STRING, std::string_view("a b")},  {pb::OBJECT, std::int64_t{9}},
      {pb::BYTE, std::int32_t{1}},         {pb::DWORD, std::int32_t{77}},          {pb::STRING, std::string_view("bare")},
  };
  for (int i = 0; i < args.args_size(); ++i) {
    EXPECT_EQ(args.args(i).type(), items[i].type) << i;
    EXPECT_EQ(VarListTypes::ValueOf(args.args(i)), items[i].value) << i;
  }
  client->Send(6, ClientCustom(1001, {VarListTypes::Byte(1), VarListTypes::Word(std::int16_t{2}), VarListTypes::Dword(3),
                                      VarListTypes::Qword(4), VarListTypes::Float(0.5f), VarListTypes::Double(0.25),
                                      VarListTypes::String("hi"), VarListTypes::Object(5)}));
  EXPECT_EQ(VarListTypes::CommandId(client->ReadMessage<pb::ServerCustomMsg>(124).customargs()), 2002);
  const auto result = End();
  EXPECT_TRUE(result.completed) << result.message;
}

// A clock query is custom command 4 with the client's time; the reply is command 999 with that
// time echoed, then the server's time. The first and last steps wait for one query each, while the
// auto step answers queries beside whatever step is running.
TEST_F(KxServerTest, ClockQueriesAreAnsweredWithTheEchoedTime) {
  Start("servertime at=1700000000000\n"
        "auto servertime offset=0\n"
        "expect-custom 8\n"
        "auto servertime off\n"
        "custom 77\n"
        "servertime at=42\n");
  const auto query = [](std::int64_t clientTime) { return ClientCustom(4, {VarListTypes::Qword(clientTime)}); };
  // Pass no server time when the real clock is used; the reply is then only checked to lie after
  // the fixed time of the first step.
  const auto answer = [&](std::int64_t echoed, std::optional<std::int64_t> serverTime) {
    const auto msg = client->ReadMessage<pb::ServerCustomMsg>(124);
    ASSERT_EQ(msg.customargs().args_size(), 3);
    EXPECT_EQ(VarListTypes::CommandId(msg.customargs()), 999);
    EXPECT_EQ(msg.customargs().args(1).type(), pb::QWORD);
    EXPECT_EQ(msg.customargs().args(1).int64val(), echoed);
    EXPECT_EQ(msg.customargs().args(2).type(), pb::QWORD);
    if (serverTime) {
      EXPECT_EQ(msg.customargs().args(2).int64val(), *serverTime);
    } else {
      EXPECT_GT(msg.customargs().args(2).int64val(), 1700000000000);  // the server's own clock
    }
  };
  client->Send(6, query(111));
  answer(111, 1700000000000);
  // In the background while a step waits for something else.
  client->Send(6, query(222));
  answer(222, std::nullopt);
  // A second query during the same wait shows that background answers repeat and do not satisfy
  // the step that expects command 8.
  client->Send(6, query(333));
  answer(333, std::nullopt);
  client->Send(6, ClientCustom(8));
  // Custom 77 comes once the background answers are off again.
  EXPECT_EQ(VarListTypes::CommandId(client->ReadMessage<pb::ServerCustomMsg>(124).customargs()), 77);
  // Sent only after custom 77 was read. Any earlier, the background answer could still be on and
  // would take the query with the real clock instead of 42.
  client->Send(6, query(444));
  answer(444, 42);
  const auto result = End();
  EXPECT_TRUE(result.completed) << result.message;
}

// A split decides how the bytes are divided among writes and must not change the bytes themselves,
// so the reads here ignore the cut points. Hex digits may be written in pairs or run together.
TEST_F(KxServerTest, RawSendsArriveByteExact) {
  Start("raw 01 00 00 00 86 0300 0000 6a ff split=1,2,3,7 delay=1\n"
        "rawframe 201 41 42 43 length=2 split=each\n"
        "group\n"
        "custom 1\n"
        "raw 01000000 86\n"
        "custom 2\n"
        "end split=3\n"
        "hold\n");
  EXPECT_EQ(client->ReadBytes(10), (Bytes{0x01, 0, 0, 0, 0x86, 0x03, 0, 0, 0, 0x6a}));
  EXPECT_EQ(client->ReadBytes(1), (Bytes{0xff}));
  // The length lies: 2, while three body bytes follow.
  EXPECT_EQ(client->ReadBytes(8), (Bytes{0x02, 0, 0, 0, 201, 0x41, 0x42, 0x43}));
  // The group joins two built frames and a raw one into a single send, and its split at 3 falls
  // inside the first frame's length field. Frame reads and byte reads can alternate because both
  // draw on the same buffer.
  const auto first = client->ReadMessage<pb::ServerCustomMsg>(124);
  EXPECT_EQ(VarListTypes::CommandId(first.customargs()), 1);
  EXPECT_EQ(client->ReadBytes(5), (Bytes{0x01, 0, 0, 0, 0x86}));
  EXPECT_EQ(VarListTypes::CommandId(client->ReadMessage<pb::ServerCustomMsg>(124).customargs()), 2);

  // And from the test thread, beside the scenario.
  const Bytes bytes{0x05, 0, 0, 0, 0x85, 0x08, 0x01, 0x10, 0x02};
  // Cutting nine bytes at 1, 4 and 5 gives writes of 1, 3, 1 and 4 bytes: two cuts around the end
  // of the length field and one right after the opcode.
  ASSERT_TRUE(server->SendRaw(bytes, {1, 4, 5}, milliseconds(1)));
  EXPECT_EQ(client->ReadBytes(bytes.size()), bytes);
}

TEST_F(KxServerTest, TheTestThreadSendsMessagesAndWaitsForFrames) {
  Start("hold\n");
  // The client's connect can succeed before the server has accepted it, and a send from the test
  // thread needs an accepted client.
  ASSERT_TRUE(kxtest::WaitUntil([&] { return server->Connected(); }));
  pb::LocateObjMsg locate;
  locate.set_objid(300);
  locate.mutable_pos()->set_x(1.5f);
  ASSERT_TRUE(server->Send(locate));
  const auto frame = client->ReadFrame();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->opcode, 125);
  // Protobuf's wire form: 10 is field 2 as a varint, and AC 02 is 300 (0x2C + 2 * 128). 1A is
  // field 3 with 5 bytes, in which 0D is field 1 as a 32-bit float and 00 00 C0 3F is 1.5 in
  // little-endian order.
  EXPECT_EQ(frame->body, (Bytes{0x10, 0xAC, 0x02, 0x1A, 0x05, 0x0D, 0x00, 0x00, 0xC0, 0x3F}));

  pb::ServerCustomMsg custom;
  VarListTypes::BeginCommand(*custom.mutable_customargs(), 5);
  *custom.mutable_customargs()->add_args() = VarListTypes::String(std::string(100, 'q'));
  ASSERT_TRUE(server->Send(custom, 3));
  const auto compressed = client->ReadFrame();
  ASSERT_TRUE(compressed.has_value());
  // The level alone moves the message from 124 to its compressed opcode, 204.
  EXPECT_EQ(compressed->opcode, 204);
  EXPECT_EQ(Decompress(compressed->body), Encode(custom));

  // A client message, and a time check asked for with a compression level, are refused with an
  // exception. A false return is kept for the case of no client, as at the end of this test.
  EXPECT_THROW(server->Send(pb::ClientReadyMsg()), engine::ArgumentException);
  EXPECT_THROW(server->Send(pb::TimeChkMsg(), 1), engine::ArgumentException);

  // Frames of one opcode come back in turn, each once; none more after the last.
  client->Send(5, pb::ClientReadyMsg());
  client->Send(6, ClientCustom(1));
  client->Send(5, pb::ClientReadyMsg());
  // Waiting for opcode 6 first passes over the earlier frame with opcode 5 without using it up, so
  // both ready messages can still be fetched. Having received 6 does not mean the third frame is
  // in, hence the full limit on the waits below.
  ASSERT_TRUE(server->WaitForFrame(6, kLimit).has_value());
  ASSERT_TRUE(server->WaitForFrame(5, kLimit).has_value());
  ASSERT_TRUE(server->WaitForFrame(5, kLimit).has_value());
  // A zero wait only looks at what is already recorded, so this costs no time.
  EXPECT_FALSE(server->WaitForFrame(5, milliseconds(0)).has_value());
  EXPECT_FALSE(server->WaitForFrame(6, milliseconds(0)).has_value());

  client->Close();
  // Waiting for the session to end comes before the last send, which must find the connection
  // gone.
  EXPECT_TRUE(End().completed);
  EXPECT_FALSE(server->Send(locate));  // nobody to send to
}

TEST_F(KxServerTest, ConnectionsAreServedOneAfterAnother) {
  Start("login roles=1\n");
  // Connects while the first session is still waiting for its login, so it has to queue.
  TestClient second(server->Port());
  ASSERT_TRUE(second.Connected());
  client->Send(1, Login("first", ""));
  client->ReadMessage<pb::LoginSuccessMsg>(101);
  EXPECT_TRUE(client->ServerClosed());
  // The second connection waited in the backlog and now runs the scenario from its first line.
  second.Send(1, Login("second", ""));
  second.ReadMessage<pb::LoginSuccessMsg>(101);
  // Results come in the order the sessions ended. This one belongs to the first connection, so the
  // second call gives connection 2.
  ASSERT_TRUE(End().completed);
  const auto result = End();
  EXPECT_TRUE(result.completed);
  EXPECT_EQ(result.connection, 2);
  const auto frames = server->ReceivedFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].connection, 2);
}

// Stop must break off a running step and still leave a result for the session, marked as not
// completed. The long timeout and sleep make sure that the step cannot end by itself within the
// test.
TEST_F(KxServerTest, StopNeverHangs) {
  // A client connected and the scenario holding, then waiting for a frame, then sleeping.
  for (const char* scenario : {"hold\n", "expect CTOS_CLI_READY timeout=3600\n", "sleep 3600000\n"}) {
    Start(scenario);
    // If Stop came before the server had accepted the client, there would be no session and so no
    // result, as in the last part of this test.
    ASSERT_TRUE(kxtest::WaitUntil([&] { return server->Connected(); }));
    server->Stop();
    EXPECT_TRUE(client->ServerClosed());
    const auto results = server->Results();
    ASSERT_EQ(results.size(), 1u) << scenario;
    EXPECT_FALSE(results[0].completed);
    EXPECT_NE(results[0].message.find("the server stopped"), std::string::npos) << results[0].message;
    server->Stop();  // again: nothing more
  }
  // And with nobody connected.
  server = std::make_unique<KxServer>(std::string_view("hold\n"));
  server->Stop();
  EXPECT_TRUE(server->Results().empty());
}

// The demo road, played by a small fake client.
TEST_F(KxServerTest, TheDemoScenarioPlaysThroughWithAFakeClient) {
  server = std::make_unique<KxServer>(Scenario::Load(KX_DEMO_SCENARIO));
  client = std::make_unique<TestClient>(server->Port());
  client->Send(1, Login("demo", "demo-password"));
  const auto success = client->ReadMessage<pb::LoginSuccessMsg>(101);
  ASSERT_GT(success.players_size(), 0);
  pb::ChooseRoleRequestMsg choose;
  // Uses whichever role the reply lists first, so the test does not depend on the guids written in
  // the demo file.
  choose.set_rguid(success.players(0).rguid());
  client->Send(4, choose);
  ASSERT_TRUE(client->ReadUntil(104).has_value());
  client->Send(5, pb::ClientReadyMsg());
  // The next server custom message of a command; the battle's messages come between them.
  const auto readCustom = [&](int command) -> std::optional<pb::ServerCustomMsg> {
    // ReadUntil returns each custom message instead of storing it, so those with another command
    // are dropped here, while frames of other opcodes collect in skipped.
    for (;;) {
      const auto frame = client->ReadUntil(124);
      if (!frame) return std::nullopt;
      pb::ServerCustomMsg message;
      if (!message.ParseFromArray(frame->body.data(), static_cast<int>(frame->body.size()))) return std::nullopt;
      if (VarListTypes::CommandId(message.customargs()) == command) return message;
    }
  };
  ASSERT_TRUE(readCustom(2001).has_value());
  client->Send(6, ClientCustom(1001));
  ASSERT_TRUE(readCustom(2002).has_value());
  client->Send(6, ClientCustom(4, {VarListTypes::Qword(1234)}));
  const auto answer = readCustom(999);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->customargs().args(1).int64val(), 1234);
  ASSERT_TRUE(client->ReadUntil(134).has_value());
  client->Send(8, pb::AckSrvTimeChkMsg());
  // This throws away what is still unread, so frames sent after the time check do not reach
  // skipped.
  EXPECT_TRUE(client->ServerClosed());
  const auto result = End();
  EXPECT_TRUE(result.completed) << result.message;

  // What the road carried: tables, objects (one compressed), a record, a view.
  std::vector<int> opcodes;
  for (const auto& f : client->skipped) opcodes.push_back(f.opcode);
  // These can be found because the test never waits for them by opcode. 104, 124 and 134 are left
  // out, since ReadUntil hands them back and does not store them.
  for (int opcode : {136, 102, 103, 106, 201, 116, 202, 109, 118, 110, 113, 115}) {
    EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), opcode), opcodes.end()) << opcode;
  }
}

// ---- the program ----

struct ProgramRun {
  int status = -1;
  std::string output;
};

// Single quotes keep spaces and other special characters from the shell. The text itself must not
// contain a single quote, which would end the quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }
// A path that exists but is a directory, for the cases where a file is expected.
std::string Folder() { return std::filesystem::temp_directory_path().string(); }

TEST(KxServerProgram, HelpAndBadArguments) {
  // Exit status 2 stands for arguments or files the program cannot use, and 0 for a request for
  // help. Each case must end without a client, because the loop below reads until the program
  // exits. /dev/full can be opened, but writes to it fail, so it shows that a write error is
  // noticed and not only a failed open.
  const struct {
    std::string args;
    int status;
    std::string text;
  } cases[] = {
      {"--help", 0, "usage: kxserver [--port N] [--once] [--quiet] [--capture FILE] SCENARIO"},
      {"", 2, "usage: kxserver"},
      {"--port 70000 x.scenario", 2, "--port needs a number"},
      {"--fast x.scenario", 2, "unknown option --fast"},
      {"/nonexistent.scenario", 2, "cannot read /nonexistent.scenario"},
      // A folder reads as an empty scenario that would "complete".
      {Quote(Folder()), 2, "cannot read " + Folder() + ": it is a directory, not a scenario"},
      {"--capture", 2, "--capture needs a file"},
      {"--capture " + Quote(Folder()) + " " + Quote(KX_DEMO_SCENARIO), 2,
       "cannot write the capture " + Folder() + ": it is a directory"},
      {"--capture /dev/full " + Quote(KX_DEMO_SCENARIO), 2, "cannot write the capture /dev/full"},
  };
  for (const auto& c : cases) {
    // popen passes on standard output only, so error messages are merged into it for the
    // comparison.
    FILE* pipe = ::popen((Quote(KX_SERVER_EXE) + " " + c.args + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = ::pclose(pipe);
    // pclose returns the raw wait status; the macro extracts the program's exit code from it.
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
    EXPECT_NE(output.find(c.text), std::string::npos) << c.args << ": " << output;
  }
}

// Status 0 means a completed scenario, 1 a session that failed and 2 a scenario that does not
// parse. With --once the program exits after one session, which lets the reading loop and pclose
// finish.
TEST(KxServerProgram, PlaysAScenarioAgainstAClientAndExitsWithItsResult) {
  // The process id keeps test programs that run at the same time out of each other's folders.
  const auto dir = std::filesystem::temp_directory_path() / ("kxserver-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const struct {
    const char* scenario;
    const char* flags;
    int status;
    std::vector<const char*> output;
  } cases[] = {
      {"login account=demo roles=3 token=t\nexpect CTOS_CLI_READY\n", "--once", 0,
       {"client 1 connected from 127.0.0.1:", "<- CTOS_CLI_LOGIN LoginRequestMsg { Account: \"demo\" AccountToken: \"***\" }",
        "-> STOC_LOGIN_SUCCEED", "scenario completed (client 1)"}},
      {"login account=demo\n# then\nexpect CTOS_CLI_CREATE_ROLE\n", "--once --quiet", 1,
       {"kxserver: ", ".scenario:3: the client closed the connection while the server waited for CTOS_CLI_CREATE_ROLE"}},
      {"login\nbogus\n", "--once", 2, {".scenario:2: unknown command \"bogus\""}},
  };
  int index = 0;
  for (const auto& c : cases) {
    const auto path = dir / ("case" + std::to_string(index++) + ".scenario");
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the program opens it.
    std::ofstream(path) << c.scenario;
    FILE* pipe = ::popen((Quote(KX_SERVER_EXE) + " " + c.flags + " " + Quote(path.string()) + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    std::string output;
    // A scenario with an error never gets as far as listening, so there is no port line to read
    // and nobody to connect to.
    if (c.status != 2) {
      // Waits for the first line of output, which says that the port is open and which one it is.
      // Connecting sooner would have no port to use.
      ASSERT_NE(std::fgets(buffer, sizeof buffer, pipe), nullptr);
      const std::string first = buffer;
      const std::string prefix = "kxserver listening on 127.0.0.1:";
      ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
      // stoi stops at the first character that is not a digit, so the line end after the port does
      // no harm.
      TestClient testClient(static_cast<std::uint16_t>(std::stoi(first.substr(prefix.size()))));
      ASSERT_TRUE(testClient.Connected());
      testClient.Send(1, Login("demo", "pw"));
      testClient.ReadMessage<pb::LoginSuccessMsg>(101);
      if (c.status == 0) {
        testClient.ReadMessage<pb::LoginTokenMsg>(136);
        testClient.Send(5, pb::ClientReadyMsg());
        EXPECT_TRUE(testClient.ServerClosed());
      } else {
        testClient.Close();
      }
    }
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.scenario << output;
    // The listening line was taken separately, so output holds only what came after it. The
    // failure message must appear even with --quiet, which silences the log of frames.
    for (const char* text : c.output) EXPECT_NE(output.find(text), std::string::npos) << text << " in " << output;
    if (std::string(c.flags).find("--quiet") != std::string::npos) {
      EXPECT_EQ(output.find("<-"), std::string::npos) << output;
    }
  }
  std::filesystem::remove_all(dir);
}

// What a session sent both ways, as kxserver --capture wrote it, reads back through kxdump: each
// frame on its side, whole however the writes cut it, in order of time.
TEST(KxServerProgram, CaptureReadsBackThroughKxDump) {
  const auto dir = std::filesystem::temp_directory_path() / ("kxserver-capture-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto scenario = dir / "capture.scenario";
  const auto capture = dir / "session.kxcap";
  // The time check goes out one byte per write, so its frame spans five records.
  std::ofstream(scenario) << "login account=demo roles=3 token=session-token\n"
                             "expect CTOS_CLI_READY\n"
                             "rawframe 134 split=each\n"
                             "add 300 cfg=1001 level=1\n"
                             "close\n";
  FILE* pipe = ::popen((Quote(KX_SERVER_EXE) + " --once --quiet --capture " + Quote(capture.string()) + " " +
                        Quote(scenario.string()) + " 2>&1")
                           .c_str(),
                       "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  ASSERT_NE(std::fgets(buffer, sizeof buffer, pipe), nullptr);
  const std::string first = buffer;
  const std::string prefix = "kxserver listening on 127.0.0.1:";
  ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
  {
    TestClient client(static_cast<std::uint16_t>(std::stoi(first.substr(prefix.size()))));
    ASSERT_TRUE(client.Connected());
    client.Send(1, Login("demo", "hunter2"));
    client.ReadMessage<pb::LoginSuccessMsg>(101);
    client.ReadMessage<pb::LoginTokenMsg>(136);
    client.Send(5, pb::ClientReadyMsg());
    // Five single-byte writes arrive as one frame with an empty body, because ReadBytes gathers
    // until it has the whole header.
    client.ReadMessage<pb::TimeChkMsg>(134);
    // Only the opcode matters here, and the compressed body could not be parsed by ReadMessage
    // anyway.
    ASSERT_TRUE(client.ReadUntil(201).has_value());
    EXPECT_TRUE(client.ServerClosed());
  }
  std::string rest;
  while (std::fgets(buffer, sizeof buffer, pipe)) rest += buffer;
  // pclose also waits for the program to exit, so the capture file is complete before it is read
  // below.
  ASSERT_EQ(WEXITSTATUS(::pclose(pipe)), 0) << rest;

  std::istringstream none;
  std::ostringstream out, err;
  // Runs inside the test process with string streams in place of the console, so a failed run can
  // show its error text.
  ASSERT_EQ(kxdump::KxDumpCommand::Run({capture.string()}, none, out, err), 0) << err.str();
  const std::string dump = out.str();
  EXPECT_EQ(dump.rfind("capture started ", 0), 0u) << dump;
  // Neither the client's password nor the server's token may appear in the printed dump; the
  // password field shows "***" instead.
  EXPECT_EQ(dump.find("hunter2"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("session-token"), std::string::npos) << dump;
  // Each side's frames in order, counted and placed within that side's stream.
  const std::vector<std::string> expected = {
      "client 1 <- frame 0 at offset 0 (+",
      "opcode 1 CTOS_CLI_LOGIN",
      "AccountToken: \"***\"",
      "client 1 -> frame 0 at offset 0 (+",
      "opcode 101 STOC_LOGIN_SUCCEED",
      "client 1 -> frame 1 at offset ",
      "opcode 136 STOC_LOGIN_TOKEN",
      "client 1 <- frame 1 at offset ",
      "opcode 5 CTOS_CLI_READY",
      "client 1 -> frame 2 at offset ",
      "opcode 134 STOC_TIME_CHK, 0 bytes",
      "client 1 -> frame 3 at offset ",
      "opcode 201 STOC_CP_ADD_OBJECT, compressed, ",
      "ObjId: 300",
      "6 frames (2 from clients, 4 to them) in ",
  };
  // Each search starts behind the previous match, so the texts must appear in the listed order and
  // not merely somewhere in the dump. The last text ends just before the record count, which
  // leaves this offset on that number.
  std::size_t at = 0;
  for (const std::string& text : expected) {
    const std::size_t found = dump.find(text, at);
    ASSERT_NE(found, std::string::npos) << "'" << text << "' after offset " << at << " in\n" << dump;
    at = found + text.size();
  }
  // The records: two from the client, and at least seven writes to it (five for the time check).
  const std::size_t records = std::stoul(dump.substr(at));
  EXPECT_GE(records, 9u) << dump;
  // The frames' times never go back.
  double last = 0;
  // Steps through the " (+" marks; three characters further on is the number, and stod stops where
  // it ends. Equal times are accepted, since frames can share a moment.
  for (std::size_t plus = dump.find(" (+"); plus != std::string::npos; plus = dump.find(" (+", plus + 1)) {
    const double time = std::stod(dump.substr(plus + 3));
    EXPECT_GE(time, last) << dump;
    last = time;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

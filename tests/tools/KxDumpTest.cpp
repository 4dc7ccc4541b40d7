/*
 * Checks the capture dump tool by building captures byte by byte and comparing the text it prints.
 * Helpers encode a protobuf message, wrap it in a length and opcode header and join frames into
 * one buffer, which the fixture hands to the dumper while collecting normal and error output in
 * two streams. The same entry point takes bare frames as well as capture files made of timed
 * records. Later tests go around the fixture's helper to decode a single QuickLZ block or to drive
 * the command line. Exit status 0 means the dump reached the end, 1 means bad data, and 2 means
 * wrong arguments or an unreadable path.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kxdump/CaptureDump.h"
#include "kxdump/CaptureFile.h"
#include "kxdump/KxDumpCommand.h"
#include "kxdump/MaskedText.h"
#include "net/QuickLZ.h"
#include "protocol/ProtocolMessages.h"
#include "protocol/VarListTypes.h"
#include "support/TestSupport.h"

namespace {

namespace pb = KXEngineProtocol;
using kxdump::CaptureDump;
using kxdump::DumpOptions;
using kxdump::KxDumpCommand;

using Bytes = std::vector<std::uint8_t>;

// Builds one wire frame: a four-byte little-endian length, one opcode byte, then the body. The
// length counts the opcode and the body but not itself, so Frame(134, {}) gives 01 00 00 00 86,
// five bytes with length 1. The opcode is cut to eight bits, so it has to be below 256.
Bytes Frame(int opcode, const Bytes& body) {
  const std::uint32_t length = static_cast<std::uint32_t>(body.size() + 1);
  Bytes frame{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
              static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24),
              static_cast<std::uint8_t>(opcode)};
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

// Fields that were not set take no bytes. An EnterSceneMsg with ObjId 12345 and SceneCfgId 7 takes
// 3 + 2 = 5 bytes, and with ObjId alone 3; the lengths and offsets expected below rest on these
// sizes.
Bytes Encode(const google::protobuf::Message& message) {
  const std::string s = message.SerializeAsString();
  return Bytes(s.begin(), s.end());
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// 1.5 has an exact binary form, so it prints as "1.5" and the expected text needs no rounding.
pb::AddSceneObjectMsg SampleObject() {
  pb::AddSceneObjectMsg m;
  m.set_objid(300);
  m.set_objcfgid(1001);
  m.mutable_objpos()->set_x(1.5f);
  return m;
}

class KxDumpTest : public kxtest::EngineTest {
 protected:
  // Empties both streams first, so a test that dumps several captures in a loop sees only the
  // output of the latest call. The return value is the dumper's status, which callers compare with
  // 0 or 1.
  int Dump(const Bytes& capture, DumpOptions options = {}) {
    out.str({});
    err.str({});
    return CaptureDump::Frames(capture, options, out, err);
  }
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(KxDumpTest, PrintsEachFrame) {
  pb::EnterSceneMsg enter;
  enter.set_objid(12345);
  enter.set_scenecfgid(7);
  // The first frame takes 5 bytes, so the second starts at offset 5. It takes 5 header bytes and 5
  // body bytes, which brings the total in the last line to 15.
  ASSERT_EQ(Dump(Join({Frame(134, {}), Frame(104, Encode(enter))})), 0) << err.str();
  EXPECT_EQ(out.str(),
            "frame 0 at offset 0: length 1, opcode 134 STOC_TIME_CHK, 0 bytes\n"
            "  KXEngineProtocol.TimeChkMsg (empty)\n"
            "frame 1 at offset 5: length 6, opcode 104 STOC_PLAYER_ENTER_SCENE, 5 bytes\n"
            "  KXEngineProtocol.EnterSceneMsg\n"
            "    ObjId: 12345\n"
            "    SceneCfgId: 7\n"
            "2 frames, 15 bytes\n");
  EXPECT_EQ(err.str(), "");
}

TEST_F(KxDumpTest, CompressedFramesDecodeLikeTheirTwins) {
  const Bytes body = Encode(SampleObject());
  for (int level : {1, 3}) {
    SCOPED_TRACE(level);
    // The plain frame goes first and its compressed twin second, both made from the same body, so
    // any difference in the printed message comes from decompression.
    ASSERT_EQ(Dump(Join({Frame(106, body), Frame(201, kx::QuickLZ::Compress(body, level))})), 0) << err.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("opcode 201 STOC_CP_ADD_OBJECT, compressed, "), std::string::npos) << text;
    EXPECT_NE(text.find(" -> " + std::to_string(body.size()) + " bytes\n"), std::string::npos) << text;
    // Both frames print the same message.
    const std::string message = "  KXEngineProtocol.AddSceneObjectMsg\n    ObjId: 300\n    ObjCfgId: 1001\n    ObjPos {\n      x: 1.5\n    }\n";
    const auto first = text.find(message);
    ASSERT_NE(first, std::string::npos) << text;
    // The search resumes one character past the first match; starting at the match itself would
    // find the plain frame's message again.
    EXPECT_NE(text.find(message, first + 1), std::string::npos) << text;
  }
}

TEST_F(KxDumpTest, ClientFramesAndSecretsAreMasked) {
  pb::LoginRequestMsg login;
  login.set_account("player1");
  login.set_accounttoken("hunter2");
  pb::LoginRequestWithSessionMsg session;
  session.set_account("player1");
  session.set_sessionid("sess-42");
  session.set_reconnecttoken("recon-77");
  pb::LoginTokenMsg token;
  token.set_token("tok-123");
  pb::ClientCustomMsg custom;
  // This message carries nothing secret, so it is the one whose raw bytes are expected in the hex
  // output further down.
  kx::VarListTypes::BeginCommand(*custom.mutable_customargs(), 4);

  const Bytes capture = Join({Frame(1, Encode(login)), Frame(7, Encode(session)), Frame(136, Encode(token)), Frame(6, Encode(custom))});
  ASSERT_EQ(Dump(capture, {.hex = true}), 0) << err.str();
  const std::string text = out.str();
  // The whole output is searched, so a secret may not slip through in a heading or an error
  // either. The account name is no secret and is expected in full below.
  for (const char* secret : {"hunter2", "sess-42", "recon-77", "tok-123"}) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  EXPECT_NE(text.find("Account: \"player1\""), std::string::npos) << text;
  EXPECT_NE(text.find("AccountToken: \"***\""), std::string::npos) << text;
  EXPECT_NE(text.find("ReconnectToken: \"***\""), std::string::npos) << text;
  EXPECT_NE(text.find("Token: \"***\""), std::string::npos) << text;
  EXPECT_NE(text.find("opcode 6 CTOS_CLI_CUSTOM"), std::string::npos) << text;
  EXPECT_NE(text.find("type: DWORD"), std::string::npos) << text;
  // The raw bytes would show the secrets, so they are withheld; other frames' bytes are printed.
  EXPECT_NE(text.find("bytes withheld"), std::string::npos);
  // These eight bytes are the whole body of the custom frame: 06 counts the six bytes after it,
  // the first 04 the last four bytes, and the closing 04 is the value given to BeginCommand.
  EXPECT_NE(text.find("  0A 06 0A 04 08 03 10 04\n"), std::string::npos) << text;
}

TEST_F(KxDumpTest, UnknownOpcodesAndBadBodiesDoNotStopTheDump) {
  // Framing is intact in all four, so the dumper can find the next frame whatever a body holds.
  // Opcode 120 has no message class. In the second body 0xC3 opens a two-byte UTF-8 sequence that
  // 0x28 cannot continue. The third body is a field tag with no value after it. The empty frame at
  // the end shows that the dump got past them.
  const Bytes capture = Join({Frame(120, {0x08, 0x01}), Frame(136, {0x12, 0x02, 0xC3, 0x28}), Frame(133, {0x08}), Frame(134, {})});
  // A body that does not parse leaves the status at 0, and its error is printed in the normal
  // output in place of the message. Faults in the framing, tested next, give 1 and go to the error
  // stream.
  ASSERT_EQ(Dump(capture), 0);
  const std::string text = out.str();
  EXPECT_NE(text.find("opcode 120 (unnamed), 2 bytes\n  no message class for this opcode\n"), std::string::npos) << text;
  EXPECT_NE(text.find("error: not a valid KXEngineProtocol.LoginTokenMsg"), std::string::npos) << text;
  EXPECT_NE(text.find("error: not a valid KXEngineProtocol.ServerErrorCodeMsg"), std::string::npos) << text;
  EXPECT_NE(text.find("4 frames"), std::string::npos) << text;
}

TEST_F(KxDumpTest, BadFramesStopAfterWhatCameBefore) {
  // This frame takes five bytes, which is why the errors below speak of frame 1 at offset 5.
  const Bytes good = Frame(134, {});
  struct Case {
    const char* name;
    Bytes tail;
    const char* error;
  };
  // The first four tails fail on the header's numbers. Length 5, for example, announces an opcode
  // and 4 body bytes, but only 1 follows; FF FF FF FF is read as a signed -1. The other three are
  // well-formed frames whose compressed body is refused, and the error then names the opcode too.
  const Case cases[] = {
      {"short header", {0x03, 0x00, 0x00}, "error: frame 1 at offset 5: truncated: the frame header needs 5 bytes, 3 remain"},
      {"short body", {0x05, 0x00, 0x00, 0x00, 0x6A, 0x10}, "error: frame 1 at offset 5: truncated: length 5 needs 4 body bytes, 1 remain"},
      {"zero length", {0x00, 0x00, 0x00, 0x00, 0x86}, "error: frame 1 at offset 5: length 0 is below 1"},
      {"negative length", {0xFF, 0xFF, 0xFF, 0xFF, 0x86}, "error: frame 1 at offset 5: length -1 is below 1"},
      {"bad block", Frame(201, {0xFF, 0x10, 0x20}), "error: frame 1 at offset 5: opcode 201 STOC_CP_ADD_OBJECT: bad QuickLZ block: "},
      {"level 2 block", Frame(204, {0x49, 0x03, 0x00}), "error: frame 1 at offset 5: opcode 204 STOC_CP_CUSTOM: bad QuickLZ block: "},
      {"empty block", Frame(207, {}), "bad QuickLZ block: the block is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Dump(Join({good, c.tail})), 1);
    // Position 0, not merely present: the good frame must be the first thing printed.
    EXPECT_EQ(out.str().find("frame 0 at offset 0: length 1, opcode 134 STOC_TIME_CHK"), 0u) << out.str();
    EXPECT_NE(err.str().find(c.error), std::string::npos) << err.str();
    // The closing summary is left out after a failure, so a partial dump cannot be taken for a
    // whole one.
    EXPECT_EQ(out.str().find(" frames, "), std::string::npos);
  }
}

TEST_F(KxDumpTest, QuickLZBlockToStandardOutput) {
  Bytes raw(3000);
  // The phrase has 13 characters, so i % 13 never reaches the literal's terminating zero. Its
  // repetition gives the compressor matches to work with.
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>("kxdump block "[i % 13]);
  for (int level : {1, 3}) {
    // Block is called directly here, not through Dump, so the stream has to be emptied by hand for
    // each level.
    out.str({});
    ASSERT_EQ(CaptureDump::Block(kx::QuickLZ::Compress(raw, level), out, err), 0) << err.str();
    EXPECT_EQ(out.str(), std::string(raw.begin(), raw.end()));
  }
  Bytes corrupt = kx::QuickLZ::Compress(raw, 1);
  // Half a block must fail without writing the part that could be decoded, so the output stays
  // empty.
  corrupt.resize(corrupt.size() / 2);
  out.str({});
  EXPECT_EQ(CaptureDump::Block(corrupt, out, err), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("error: bad QuickLZ block: "), std::string::npos);
}

// A capture file: records cut frames anywhere and two connections' streams interleave; each
// stream is put back together on its own.
TEST_F(KxDumpTest, CaptureRecordsRejoinEachStreamsFrames) {
  using kxdump::CaptureFile;
  using kxdump::Direction;
  pb::EnterSceneMsg enter;
  enter.set_objid(12345);
  const Bytes login = Frame(5, {});
  // With ObjId alone the body is 3 bytes, so the length field holds 4 and the frame takes 8 bytes.
  // That is why the check frame after it is expected at offset 8 of its stream.
  const Bytes scene = Frame(104, Encode(enter));
  const Bytes check = Frame(134, {});
  Bytes capture;
  CaptureFile::AppendHeader(capture, 1798353600123456ull);  // 2026-12-27 06:40:00.123456 UTC
  // Appends one record to the capture. The time is in microseconds from the start of the capture,
  // so 1500030 prints as +1.500030 s.
  const auto record = [&](Direction d, std::uint32_t connection, std::uint64_t micros, const Bytes& bytes) {
    CaptureFile::AppendRecord(capture, d, connection, micros, bytes);
  };
  record(Direction::ToServer, 1, 10, login);
  record(Direction::ToClient, 1, 20, Bytes(scene.begin(), scene.begin() + 3));  // cut inside the length
  record(Direction::ToServer, 2, 25, login);                                     // another client meanwhile
  // Brings the last 5 bytes of the scene frame and a whole second frame. Both are reported with
  // this record's time, since a frame counts from the record that completes it, not from the one
  // at +0.000020 s that began it.
  record(Direction::ToClient, 1, 1500030, Join({Bytes(scene.begin() + 3, scene.end()), check}));
  ASSERT_EQ(Dump(capture), 0) << err.str();
  // Frame numbers and offsets start at 0 for each pair of connection and direction. Client 1
  // therefore has a frame 0 in both directions, and client 2's login does not disturb the scene
  // frame still waiting for its rest.
  EXPECT_EQ(out.str(),
            "capture started 2026-12-27 06:40:00.123456 UTC\n"
            "client 1 <- frame 0 at offset 0 (+0.000010 s): length 1, opcode 5 CTOS_CLI_READY, 0 bytes\n"
            "  KXEngineProtocol.ClientReadyMsg (empty)\n"
            "client 2 <- frame 0 at offset 0 (+0.000025 s): length 1, opcode 5 CTOS_CLI_READY, 0 bytes\n"
            "  KXEngineProtocol.ClientReadyMsg (empty)\n"
            "client 1 -> frame 0 at offset 0 (+1.500030 s): length 4, opcode 104 STOC_PLAYER_ENTER_SCENE, 3 bytes\n"
            "  KXEngineProtocol.EnterSceneMsg\n"
            "    ObjId: 12345\n"
            "client 1 -> frame 1 at offset 8 (+1.500030 s): length 1, opcode 134 STOC_TIME_CHK, 0 bytes\n"
            "  KXEngineProtocol.TimeChkMsg (empty)\n"
            "4 frames (2 from clients, 2 to them) in 4 records, " + std::to_string(capture.size()) + " bytes\n");

  // A direction tells which side's class a frame carries: opcode 5 from the server carries no message.
  Bytes reversed;
  CaptureFile::AppendHeader(reversed, 0);
  CaptureFile::AppendRecord(reversed, Direction::ToClient, 1, 0, login);
  ASSERT_EQ(Dump(reversed), 0);
  EXPECT_NE(out.str().find("opcode 5 CTOS_CLI_READY, 0 bytes\n  no message class for this opcode\n"), std::string::npos)
      << out.str();

  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  Bytes header;
  CaptureFile::AppendHeader(header, 0);
  // Record 0 is whole; the second one lacks the last byte of the scene frame, so 7 of 8 bytes
  // arrive. A later record could have brought the rest, so the fault shows only when the capture
  // ends, and the message carries no time.
  Bytes cutFrame = header;
  CaptureFile::AppendRecord(cutFrame, Direction::ToServer, 1, 5, login);
  CaptureFile::AppendRecord(cutFrame, Direction::ToClient, 3, 7, Bytes(scene.begin(), scene.end() - 1));
  Bytes cutRecord = header;
  CaptureFile::AppendRecord(cutRecord, Direction::ToServer, 1, 5, login);
  cutRecord.pop_back();
  Bytes badDirection = header;
  CaptureFile::AppendRecord(badDirection, Direction::ToServer, 1, 5, login);
  // The first byte after the capture header is the direction of record 0, and 2 is not a
  // direction.
  badDirection[CaptureFile::kHeaderSize] = 2;
  Bytes badLength = header;
  // The record itself is sound, but the frame inside has length 0. The error names the stream and
  // the time, whereas damage to a record is reported by record number and file offset.
  CaptureFile::AppendRecord(badLength, Direction::ToClient, 1, 5, Bytes{0x00, 0x00, 0x00, 0x00, 0x86});
  const Case cases[] = {
      {"stream ends inside a frame", cutFrame,
       "error: client 3 -> frame 0 at offset 0: truncated: length 4 needs 3 body bytes, 2 remain when the capture ends\n"},
      {"record cut short", cutRecord, "error: record 0 at offset 16: truncated: 5 bytes announced, 4 remain\n"},
      {"direction", badDirection, "error: record 0 at offset 16: direction 2 is neither 0 (to the server) nor 1 (to the client)\n"},
      {"header cut short", Bytes(header.begin(), header.begin() + 10),
       "error: truncated: the capture header needs 16 bytes, 10 remain\n"},
      {"frame length", badLength, "error: client 1 -> frame 0 at offset 0 (+0.000005 s): length 0 is below 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Dump(c.bytes), 1);
    // rfind with position 0 matches only at the start, so the error must be the first thing
    // written.
    EXPECT_EQ(err.str().rfind(c.error, 0), 0u) << err.str();
  }
}

TEST_F(KxDumpTest, CommandLine) {
  // The explicit size 5 keeps the zero bytes; without it the string would end after the first
  // byte. The bytes are the same frame as Frame(134, {}).
  std::istringstream in(std::string("\x01\x00\x00\x00\x86", 5));
  std::ostringstream o, e;
  EXPECT_EQ(KxDumpCommand::Run({"-"}, in, o, e), 0);
  EXPECT_NE(o.str().find("STOC_TIME_CHK"), std::string::npos);

  // No file, an unknown option, two files, and two options that do not go together: each gives
  // status 2 and the usage text.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{}, {"--nope", "x"}, {"a", "b"}, {"--qlz", "--hex", "x"}}) {
    std::ostringstream o2, e2;
    EXPECT_EQ(KxDumpCommand::Run(bad, in, o2, e2), 2);
    EXPECT_NE(e2.str().find("usage: kxdump"), std::string::npos);
  }
  std::ostringstream o3, e3;
  // An unreadable path also gives 2, which keeps it apart from status 1 for a file that was read
  // but holds bad data.
  EXPECT_EQ(KxDumpCommand::Run({"/nonexistent/capture.bin"}, in, o3, e3), 2);
  EXPECT_EQ(e3.str(), "kxdump: cannot read /nonexistent/capture.bin\n");
  // A folder opens as a stream, and reading it throws.
  const std::string folder = std::filesystem::temp_directory_path().string();
  for (const std::vector<std::string>& args : {std::vector<std::string>{folder}, {"--qlz", folder}}) {
    std::ostringstream o4, e4;
    EXPECT_EQ(KxDumpCommand::Run(args, in, o4, e4), 2);
    EXPECT_EQ(e4.str(), "kxdump: cannot read " + folder + ": it is a directory\n");
    EXPECT_EQ(o4.str(), "");
  }
}

}  // namespace

/*
 * Feeds byte chunks to the frame codec and checks which events come out on the event bus, then
 * checks the frames it writes for the client. The codec gathers a header of length and opcode,
 * collects the body, decompresses it for some opcodes, parses it and raises an event with the
 * message. On the main thread the event has been delivered when OnReceive returns; from a worker
 * thread it waits in the bus until a frame runs. A bad body costs one frame, but a bad length or
 * block breaks the stream, and that state, like a stop, lasts until Reset.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Exceptions.h"
#include "core/GameEventManager.h"
#include "engine/core/Engine.h"
#include "net/ProtobufAdapter.h"
#include "net/QuickLZ.h"
#include "protocol/ProtocolMessages.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::GameEventArgs;
using kx::GameEventCallback;
using kx::GameEventManager;
using kx::GameEventTypes;
using kx::ProtobufAdapter;
using kx::ReceiveStatus;
using Bytes = std::vector<std::uint8_t>;

using kxtest::FramesUntil;
using kxtest::Frame;
using kxtest::WaitUntil;
constexpr auto kLimit = kxtest::kWaitLimit;

// Writes the length as given, with no check, so that tests can build headers with zero, negative
// or oversized lengths. The low byte comes first: 300 becomes 2C 01 00 00. Going through an
// unsigned value keeps the bit pattern of negative numbers, so -1 gives four FF bytes.
Bytes Header(std::int32_t length, std::uint8_t opcode) {
  const auto v = static_cast<std::uint32_t>(length);
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24), opcode};
}

// Builds a valid frame. The length counts the opcode and the body but not its own four bytes, so a
// three-byte body gives 4 and an empty one gives 1.
Bytes FrameOf(std::uint8_t opcode, const Bytes& body) {
  Bytes out = Header(static_cast<std::int32_t>(body.size() + 1), opcode);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Encode(const google::protobuf::Message& msg) {
  std::string s = msg.SerializeAsString();
  return Bytes(s.begin(), s.end());
}

using kxtest::operator+;

// The object id needs more than 32 bits, and the attribute texts repeat every seven entries, so a
// larger attrs gives the compressor something to shorten.
pb::AddSceneObjectMsg SampleObject(int attrs) {
  pb::AddSceneObjectMsg msg;
  msg.set_objid(0x123456789ALL);
  msg.set_objcfgid(42);
  for (int i = 0; i < attrs; ++i) {
    auto* entry = msg.add_objattrs();
    entry->set_attridx(i);
    entry->mutable_attrdata()->set_stringval("attribute value " + std::to_string(i % 7));
  }
  return msg;
}

// Every event the codec raised, on the main thread, with its argument.
struct Recorder {
  struct Got {
    GameEventTypes type;
    kx::Value arg;
    std::size_t argCount;
  };
  std::vector<Got> got;
  void On(GameEventTypes type, const GameEventArgs& args) {
    // An event without arguments is stored with a default value, so the argument count is kept
    // beside it to tell the two apart.
    got.push_back({type, args.empty() ? kx::Value() : args[0], args.size()});
  }
  std::vector<GameEventTypes> Types() const {
    std::vector<GameEventTypes> out;
    for (const auto& g : got) out.push_back(g.type);
    return out;
  }
};

// The recorder sees just these events. A test that expects another one has to add it here, or its
// list of types will lack it.
constexpr GameEventTypes kWatched[] = {GameEventTypes::EngineAddSceneObject, GameEventTypes::EngineIdle,
                                       GameEventTypes::EngineServerCustom, GameEventTypes::EngineDeclarePropertyTable,
                                       GameEventTypes::EngineLoginSuccess};

class ProtobufAdapterTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NE(GameEventManager::Instance(), nullptr);
    for (GameEventTypes t : kWatched) GameEventManager::RegisterEvent(t, GameEventCallback(&rec, &Recorder::On));
  }

  ReceiveStatus Feed(ProtobufAdapter& codec, const Bytes& bytes, std::size_t from, std::size_t to) {
    // Through a copy the size of the chunk, so a read past it is caught by the sanitizers.
    Bytes chunk(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
    // The copy starts at the chunk's first byte, hence the offset of 0 whatever part of the stream
    // it came from.
    return codec.OnReceive(chunk.data(), 0, static_cast<int>(chunk.size()));
  }
  ReceiveStatus Feed(ProtobufAdapter& codec, const Bytes& bytes) { return Feed(codec, bytes, 0, bytes.size()); }

  // Exceptions are logged under their own type, so both are counted to catch a failure in either
  // form.
  int Errors() const { return log.Count(engine::LogType::Error) + log.Count(engine::LogType::Exception); }

  Recorder rec;
};

TEST_F(ProtobufAdapterTest, EmptyTimeCheckFrameRaisesIdleWithTheMessage) {
  ProtobufAdapter codec;
  EXPECT_EQ(Feed(codec, Bytes{0x01, 0x00, 0x00, 0x00, 0x86}), ReceiveStatus::Ok);
  ASSERT_EQ(rec.got.size(), 1u);
  EXPECT_EQ(rec.got[0].type, GameEventTypes::EngineIdle);
  EXPECT_EQ(rec.got[0].argCount, 1u);
  // An empty body is a valid message with default fields, so the subscriber must still get an
  // object and not null.
  EXPECT_NE(rec.got[0].arg.AsObject<const pb::TimeChkMsg>(), nullptr);
  EXPECT_EQ(Errors(), 0);
}

// A stream of a plain frame, both compressed levels, an empty frame and a frame nobody parses,
// delivered split at every byte position and one byte at a time: always the same four events.
TEST_F(ProtobufAdapterTest, FramesAreGatheredHoweverTheReadsSplitThem) {
  const pb::AddSceneObjectMsg small = SampleObject(2);
  const pb::AddSceneObjectMsg big = SampleObject(40);
  const Bytes bigBody = Encode(big);
  // Opcode 106 carries the message plainly and 201 carries the same message as a compressed block.
  // The three-byte frame with opcode 135 has no parser and must be skipped by its length.
  const Bytes stream = FrameOf(106, Encode(small)) + FrameOf(201, kx::QuickLZ::Compress(bigBody, 1)) +
                       FrameOf(135, Bytes{1, 2, 3}) + FrameOf(134, {}) +
                       FrameOf(201, kx::QuickLZ::Compress(bigBody, 3));
  // Five frames give four events, as the one with opcode 135 raises none.
  const std::vector<GameEventTypes> expected{GameEventTypes::EngineAddSceneObject, GameEventTypes::EngineAddSceneObject,
                                             GameEventTypes::EngineIdle, GameEventTypes::EngineAddSceneObject};

  // Compares types and then contents, passing over index 2, which is the idle event. Clearing the
  // recorder at the end lets the next split start from nothing.
  auto check = [&](const std::string& how) {
    ASSERT_EQ(rec.Types(), expected) << how;
    EXPECT_EQ(Encode(*rec.got[0].arg.AsObject<const pb::AddSceneObjectMsg>()), Encode(small)) << how;
    EXPECT_EQ(Encode(*rec.got[1].arg.AsObject<const pb::AddSceneObjectMsg>()), bigBody) << how;
    EXPECT_EQ(Encode(*rec.got[3].arg.AsObject<const pb::AddSceneObjectMsg>()), bigBody) << how;
    rec.got.clear();
  };

  // Both ends are included, so an empty chunk is also fed before and after the whole stream. The
  // codec is new for each split, so a failure at one position cannot spoil the next.
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    ProtobufAdapter codec;
    ASSERT_EQ(Feed(codec, stream, 0, split), ReceiveStatus::Ok);
    ASSERT_EQ(Feed(codec, stream, split, stream.size()), ReceiveStatus::Ok);
    check("split at " + std::to_string(split));
  }
  // This one codec is kept for the whole stream, so the header and body it has gathered so far
  // must survive from call to call.
  ProtobufAdapter codec;
  for (std::size_t i = 0; i < stream.size(); ++i) ASSERT_EQ(Feed(codec, stream, i, i + 1), ReceiveStatus::Ok);
  check("one byte at a time");
  // The codec ends awaiting a header: a new frame decodes on its own.
  ASSERT_EQ(Feed(codec, FrameOf(134, {})), ReceiveStatus::Ok);
  EXPECT_EQ(rec.Types(), std::vector<GameEventTypes>{GameEventTypes::EngineIdle});
  EXPECT_EQ(Errors(), 0);
}

TEST_F(ProtobufAdapterTest, FramesWithoutAParserAreDroppedUndecompressed) {
  ProtobufAdapter codec;
  // 208 is in the compressed range but has no parser: its body is not a block and is never opened.
  const Bytes stream = FrameOf(120, Bytes{9, 9}) + FrameOf(208, Bytes{0xFF, 0xFF, 0xFF}) + FrameOf(255, {}) +
                       FrameOf(0, Bytes{1}) + FrameOf(134, {});
  EXPECT_EQ(Feed(codec, stream), ReceiveStatus::Ok);
  EXPECT_EQ(rec.Types(), std::vector<GameEventTypes>{GameEventTypes::EngineIdle});
  EXPECT_EQ(log.Entries().size(), 0u);
  // Nothing of the unparsed bodies was stored.
  EXPECT_EQ(codec.ReceiveBuffer().Capacity(), ProtobufAdapter::DEFAULT_RECV_BUF_SIZE);
}

TEST_F(ProtobufAdapterTest, AMalformedBodyDropsOneFrameWithOneErrorLine) {
  ProtobufAdapter codec;
  // The frame's length is correct although its body does not parse, so the codec still knows where
  // the next frame begins and can go on.
  const Bytes stream = FrameOf(106, Bytes{0xFF, 0xFF, 0xFF}) + FrameOf(134, {});
  EXPECT_EQ(Feed(codec, stream), ReceiveStatus::Ok);
  EXPECT_EQ(rec.Types(), std::vector<GameEventTypes>{GameEventTypes::EngineIdle});
  EXPECT_EQ(Errors(), 1);
}

TEST_F(ProtobufAdapterTest, AFailingSubscriberDropsOnlyItsFrame) {
  ProtobufAdapter codec;
  auto thrower = [](GameEventTypes, const GameEventArgs&) { throw kx::InvalidOperationException("subscriber failed"); };
  GameEventManager::RegisterEvent(GameEventTypes::EngineLoginSuccess, GameEventCallback::FromFunctor(&thrower));
  EXPECT_EQ(Feed(codec, FrameOf(101, {}) + FrameOf(134, {})), ReceiveStatus::Ok);
  // The recorder is subscribed to the same event, so the failed delivery still shows up in its
  // list, followed by the next frame's event.
  EXPECT_EQ(rec.Types(), (std::vector<GameEventTypes>{GameEventTypes::EngineLoginSuccess, GameEventTypes::EngineIdle}));
  EXPECT_TRUE(log.Contains("subscriber failed"));
  // The callback was built from the address of thrower, so it has to leave the bus before that
  // local ends.
  GameEventManager::UnregisterEvent(GameEventTypes::EngineLoginSuccess, GameEventCallback::FromFunctor(&thrower));
}

// Each breaks the stream: reported, logged once, the following bytes refused until Reset.
TEST_F(ProtobufAdapterTest, ProtocolErrorsBreakTheStreamUntilReset) {
  const Bytes body = Encode(SampleObject(30));
  const Bytes block = kx::QuickLZ::Compress(body, 1);
  Bytes corrupt = block;
  // The first nine bytes are kept so that the block's header still stands and just its data is
  // damaged.
  for (std::size_t i = 9; i < corrupt.size(); ++i) corrupt[i] = 0xFF;
  Bytes level2 = block;
  // Clears the two level bits and sets them to binary 10, which is level 2; the other header bits
  // stay.
  level2[0] = static_cast<std::uint8_t>((level2[0] & ~0x0C) | 0x08);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The length is checked even for opcodes without a parser, as the case with 120 shows. In the
  // block cases the frame's body must match the block's own size exactly: one byte added or
  // removed is an error.
  const Case cases[] = {
      {"length 0", Header(0, 134)},
      {"negative length", Header(-1, 134)},
      {"length above the bound", Header(static_cast<std::int32_t>(kx::QuickLZ::kMaxDecompressedSize) + 1, 106)},
      {"huge length without parser", Header(0x7FFFFFFF, 120)},
      {"block shorter than the body", FrameOf(201, block + Bytes{0})},
      {"block longer than the body", FrameOf(201, Bytes(block.begin(), block.end() - 1))},
      {"corrupt block", FrameOf(201, corrupt)},
      {"unsupported level", FrameOf(201, level2)},
      {"not a block", FrameOf(204, Bytes{0x00, 0x01})},
  };
  // A new codec and an empty log for each case make the count of one error line belong to that
  // case alone.
  for (const Case& c : cases) {
    ProtobufAdapter codec;
    log.Clear();
    // A good frame follows in the same chunk. It must not raise its event, because after a broken
    // frame its start can no longer be relied on.
    EXPECT_EQ(Feed(codec, c.bytes + FrameOf(134, {})), ReceiveStatus::ProtocolError) << c.name;
    EXPECT_EQ(log.Count(engine::LogType::Error, "Protocol error"), 1) << c.name;
    EXPECT_TRUE(rec.got.empty()) << c.name;
    // Nothing was allocated for the lying length.
    EXPECT_EQ(codec.ReceiveBuffer().Capacity(), ProtobufAdapter::DEFAULT_RECV_BUF_SIZE) << c.name;
    // The refusal repeats the status but adds no second log line.
    EXPECT_EQ(Feed(codec, FrameOf(134, {})), ReceiveStatus::ProtocolError) << c.name;
    EXPECT_TRUE(rec.got.empty()) << c.name;
    EXPECT_EQ(log.Count(engine::LogType::Error, "Protocol error"), 1) << c.name;

    codec.Reset();
    EXPECT_EQ(Feed(codec, FrameOf(134, {})), ReceiveStatus::Ok) << c.name;
    EXPECT_EQ(rec.Types(), std::vector<GameEventTypes>{GameEventTypes::EngineIdle}) << c.name;
    rec.got.clear();
  }
}

TEST_F(ProtobufAdapterTest, TheLargestLengthIsAccepted) {
  ProtobufAdapter codec;
  // The bound itself is allowed, while one more is refused in the test above. Just 100 bytes of
  // the body arrive, so the frame stays open and no event is due.
  EXPECT_EQ(Feed(codec, Header(static_cast<std::int32_t>(kx::QuickLZ::kMaxDecompressedSize), 120) + Bytes(100, 0)),
            ReceiveStatus::Ok);
  EXPECT_EQ(Errors(), 0);
}

TEST_F(ProtobufAdapterTest, ResetDropsAPartFrame) {
  ProtobufAdapter codec;
  const Bytes frame = FrameOf(106, Encode(SampleObject(3)));
  // Seven bytes are the five of the header and two of the body. Without the Reset the codec would
  // take the next frame's bytes as the rest of this body.
  ASSERT_EQ(Feed(codec, frame, 0, 7), ReceiveStatus::Ok);
  codec.Reset();
  EXPECT_EQ(Feed(codec, FrameOf(134, {})), ReceiveStatus::Ok);
  EXPECT_EQ(rec.Types(), std::vector<GameEventTypes>{GameEventTypes::EngineIdle});
  EXPECT_EQ(Errors(), 0);
}

// Decoding on another thread, as the socket does: the declaration waits for the main thread, and
// the frame behind it is decoded only once the bus's queues are empty.
TEST_F(ProtobufAdapterTest, ATableDeclarationHoldsTheDecoderUntilTheMainThreadHasIt) {
  pb::DeclareAttrDictMsg declaration;
  declaration.set_attrcnt(3);
  const Bytes stream = FrameOf(134, {}) + FrameOf(102, Encode(declaration)) + FrameOf(134, {});
  ProtobufAdapter codec;
  std::atomic<bool> done{false};
  // Starts with a value the test does not expect, so a status that was not assigned cannot pass.
  // It is read after the join, when the worker can no longer write it.
  ReceiveStatus status = ReceiveStatus::ProtocolError;
  std::thread worker([&] {
    status = codec.OnReceive(stream.data(), 0, static_cast<int>(stream.size()));
    done = true;
  });
  // The two queued events are the first idle one and the declaration. No frame has run, so both
  // are still waiting.
  ASSERT_TRUE(WaitUntil([] { return GameEventManager::QueuedEventCount() == 2; }));
  // Gives the worker ample chance to go on by mistake before the checks below look at it.
  for (int i = 0; i < 20000; ++i) std::this_thread::yield();
  EXPECT_FALSE(done);
  EXPECT_EQ(GameEventManager::QueuedEventCount(), 2);  // the last frame is not decoded yet
  // Running frames empties the queues, which is what lets the worker continue with the last frame.
  EXPECT_TRUE(FramesUntil([&] { return done.load(); }));
  worker.join();
  // The worker may finish after the last of those frames, leaving the final idle event queued, so
  // one more frame delivers it.
  Frame();
  EXPECT_EQ(status, ReceiveStatus::Ok);
  ASSERT_EQ(rec.Types(), (std::vector<GameEventTypes>{GameEventTypes::EngineIdle, GameEventTypes::EngineDeclarePropertyTable,
                                                      GameEventTypes::EngineIdle}));
  EXPECT_EQ(rec.got[1].arg.AsObject<const pb::DeclareAttrDictMsg>()->attrcnt(), 3);
}

TEST_F(ProtobufAdapterTest, StopWaitingReleasesAWaitingDeclarationAndAbandonsTheChunk) {
  // A declaration without fields is enough here, as the wait depends on the kind of message and
  // not on its content.
  const Bytes stream = FrameOf(102, Encode(pb::DeclareAttrDictMsg())) + FrameOf(134, {});
  ProtobufAdapter codec;
  std::atomic<bool> done{false};
  ReceiveStatus status = ReceiveStatus::Ok;
  std::thread worker([&] {
    status = codec.OnReceive(stream.data(), 0, static_cast<int>(stream.size()));
    done = true;
  });
  ASSERT_TRUE(WaitUntil([] { return GameEventManager::QueuedEventCount() == 1; }));
  codec.StopWaiting();  // no frame runs on this thread meanwhile
  ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(status, ReceiveStatus::Stopped);
  EXPECT_EQ(GameEventManager::QueuedEventCount(), 1);  // the frame behind it was not decoded
  // The stop outlasts the call that was waiting: later chunks are refused as well, until Reset.
  EXPECT_EQ(Feed(codec, FrameOf(134, {})), ReceiveStatus::Stopped);
  // Stopping does not withdraw the declaration that was already queued, so this frame still
  // delivers it.
  Frame();
  EXPECT_EQ(rec.Types(), std::vector<GameEventTypes>{GameEventTypes::EngineDeclarePropertyTable});
  codec.Reset();
  EXPECT_EQ(Feed(codec, FrameOf(134, {})), ReceiveStatus::Ok);
  EXPECT_EQ(rec.got.size(), 2u);
}

TEST_F(ProtobufAdapterTest, SerializeWritesTheClientFrame) {
  ProtobufAdapter codec;
  // The filler byte differs from what is expected, so a byte left unwritten would show. The buffer
  // is larger than needed, which makes the returned size of 5 meaningful.
  Bytes buffer(16, 0xAA);
  EXPECT_EQ(codec.Serialize(buffer, pb::ClientReadyMsg()), 5);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), (Bytes{0x01, 0x00, 0x00, 0x00, 0x05}));

  pb::ClientCustomMsg custom;
  auto* item = custom.mutable_customargs()->add_args();
  item->set_type(pb::DWORD);
  item->set_intval(300);
  item = custom.mutable_customargs()->add_args();
  item->set_type(pb::STRING);
  item->set_stringval(std::string(300, 'x'));  // a body above 255 bytes: the length needs two bytes
  const Bytes body = Encode(custom);
  ASSERT_GT(body.size(), 255u);
  // A buffer of exactly FrameSize bytes must be enough, with no spare room: four for the length,
  // one for the opcode and the rest for the body.
  buffer.assign(static_cast<std::size_t>(ProtobufAdapter::FrameSize(custom)), 0xAA);
  ASSERT_EQ(buffer.size(), body.size() + 5);
  EXPECT_EQ(codec.Serialize(buffer, custom), static_cast<int>(buffer.size()));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), Header(static_cast<std::int32_t>(body.size() + 1), 6));
  EXPECT_EQ(Bytes(buffer.begin() + 5, buffer.end()), body);
}

TEST_F(ProtobufAdapterTest, SerializeRefusesWhatItCannotWrite) {
  ProtobufAdapter codec;
  Bytes buffer(64, 0xAA);
  // Written as try and catch because the text of the exception is checked as well as its type.
  try {
    codec.Serialize(buffer, pb::TimeChkMsg());
    FAIL() << "a server message was framed";
  } catch (const kx::NotSupportedException& e) {
    EXPECT_STREQ(e.what(), "Message type KXEngineProtocol.TimeChkMsg is not supported.");
  }
  // The refusal has to come before the first byte is written, so the whole filler is still there.
  EXPECT_EQ(buffer, Bytes(64, 0xAA));
  pb::ClientCustomMsg custom;
  custom.mutable_customargs()->add_args()->set_stringval("too long for the buffer");
  // Eight bytes have room for the header but not for the body.
  Bytes small(8);
  EXPECT_THROW(codec.Serialize(small, custom), kx::ArgumentException);
  // Four bytes cannot hold even the smallest frame, which takes five.
  Bytes tiny(4);
  EXPECT_THROW(codec.Serialize(tiny, pb::ClientReadyMsg()), kx::ArgumentException);
}

}  // namespace

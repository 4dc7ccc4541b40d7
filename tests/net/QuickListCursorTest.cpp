/*
 * Pins down how the reader and writer cursors move over a shared QuickList of typed values. Both
 * work on the list's storage rather than its Count, so slots past the last item can be read and
 * written, and only an index outside the storage is out of range. The sequential calls advance the
 * position before they touch the slot, so a failed call still consumes one. Values keep their
 * exact kind, and no numeric conversion happens on reading.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Exceptions.h"
#include "net/QuickListReader.h"
#include "net/QuickListWriter.h"
#include "replica/VarListUtil.h"

namespace kx {
namespace {

// Four items in a list whose storage holds 8 slots: slots 4 to 7 are empty but addressable.
class QuickListCursorTest : public testing::Test {
 protected:
  void SetUp() override {
    list.Add(Value(std::int32_t{10}));
    list.Add(Value("hi"));
    list.Add(Value(std::uint8_t{200}));
    list.Add(Value(2.5));
    // The tests below rely on this size: a larger storage would turn their out-of-range accesses
    // at index 8 into accesses to an empty slot.
    ASSERT_EQ(list.Capacity(), 8);
  }
  QuickList<Value> list{8};
};

// One item of each kind, read by every reader: only the exact kind succeeds.
TEST(QuickListReaderKinds, EachKindReadsOnlyAsItself) {
  QuickList<Value> list;
  const Value items[] = {Value(std::int8_t{-1}),
                         Value(std::int16_t{-2}),
                         Value(std::int32_t{-3}),
                         Value(std::int64_t{-4}),
                         Value(std::uint8_t{1}),
                         Value(std::uint16_t{2}),
                         Value(std::uint32_t{3}),
                         Value(std::uint64_t{4}),
                         Value(1.5f),
                         Value(2.5),
                         Value(true)};
  for (const Value& v : items) list.Add(v);
  QuickListReader r(list);
  using Read = std::function<Value(int)>;
  // Must stay in the same order as items, because the loops expect success exactly where the two
  // indexes are equal.
  const Read readers[] = {
      [&](int i) { return Value(r.ReadInt8(i)); },   [&](int i) { return Value(r.ReadInt16(i)); },
      [&](int i) { return Value(r.ReadInt32(i)); },  [&](int i) { return Value(r.ReadInt64(i)); },
      [&](int i) { return Value(r.ReadUInt8(i)); },  [&](int i) { return Value(r.ReadUInt16(i)); },
      [&](int i) { return Value(r.ReadUInt32(i)); }, [&](int i) { return Value(r.ReadUInt64(i)); },
      [&](int i) { return Value(r.ReadFloat(i)); },  [&](int i) { return Value(r.ReadDouble(i)); },
      [&](int i) { return Value(r.ReadBool(i)); },
  };
  for (int reader = 0; reader < 11; ++reader) {
    for (int item = 0; item < 11; ++item) {
      SCOPED_TRACE(testing::Message() << "reader " << reader << " item " << item);
      if (reader == item) {
        EXPECT_EQ(readers[reader](item), items[item]);
      } else {
        EXPECT_THROW(readers[reader](item), InvalidCastException);
      }
    }
    // Eleven items are in the list, yet index 20 must still fall inside the grown storage;
    // otherwise the exception would be IndexOutOfRangeException.
    EXPECT_THROW(readers[reader](20), NullReferenceException) << reader;  // empty slot in storage
  }
  EXPECT_THROW((void)r.ReadString(0), InvalidCastException);
  EXPECT_EQ(r.ReadObject(2), Value(std::int32_t{-3}));
}

TEST_F(QuickListCursorTest, ProtocolByteReadsOnlyAsUnsigned8) {
  KXEngineProtocol::VarData data;
  data.set_intval(300);
  // BYTE keeps the low eight bits as an unsigned value: 300 - 256 = 44. The stored kind is
  // therefore uint8, and the signed reader rejects it although 44 would fit.
  list[0] = VarListUtil::ToObject(data, KXEngineProtocol::BYTE);
  QuickListReader r(list);
  EXPECT_THROW((void)r.ReadInt8(0), InvalidCastException);
  EXPECT_EQ(r.ReadUInt8(0), 44);
}

TEST_F(QuickListCursorTest, ReadNextAdvancesAlsoWhenTheReadFails) {
  QuickListReader r(list);
  EXPECT_EQ(r.ReadNextInt32(), 10);
  EXPECT_EQ(r.ReadNextString(), std::optional<std::string_view>("hi"));
  // Slot 2 holds a uint8, so the read fails, but the position goes from 2 to 3 and the next read
  // gets the double in slot 3.
  EXPECT_THROW((void)r.ReadNextInt8(), InvalidCastException);
  EXPECT_EQ(r.Position(), 3);
  EXPECT_EQ(r.ReadNextDouble(), 2.5);
  // Past the last item but inside the storage: an empty slot.
  EXPECT_THROW((void)r.ReadNextInt32(), NullReferenceException);
  EXPECT_EQ(r.Position(), 5);
  // An empty slot is an error for the number readers, but the string and object readers return it
  // as no value, and each moves on by one.
  EXPECT_EQ(r.ReadNextString(), std::nullopt);
  EXPECT_TRUE(r.ReadNextObject().IsNull());
  EXPECT_EQ(r.Position(), 7);
  EXPECT_TRUE(r.ReadNextObject().IsNull());
  // Beyond the storage.
  EXPECT_THROW((void)r.ReadNextObject(), IndexOutOfRangeException);
  EXPECT_EQ(r.Position(), 9);
  EXPECT_THROW((void)r.ReadInt32(-1), IndexOutOfRangeException);
}

TEST_F(QuickListCursorTest, SeekIsNeverClamped) {
  QuickListReader r(list);
  EXPECT_EQ(r.Length(), 4);
  // End counts from the list's Count, not its capacity: 4 - 1 = 3, the last item.
  r.Seek(-1, SeekOrigin::End);
  EXPECT_EQ(r.Position(), 3);
  EXPECT_EQ(r.ReadNextDouble(), 2.5);
  r.Seek(2, SeekOrigin::Begin);
  r.Seek(3, SeekOrigin::Current);
  EXPECT_EQ(r.Position(), 5);
  r.Seek(-10, SeekOrigin::Begin);
  EXPECT_EQ(r.Position(), -10);
  // An origin outside the enum is ignored, so the position stays at -10 instead of becoming 99.
  r.Seek(99, static_cast<SeekOrigin>(3));
  EXPECT_EQ(r.Position(), -10);

  QuickListWriter w(list);
  w.Seek(-2, SeekOrigin::End);
  EXPECT_EQ(w.Position(), 2);
  w.Seek(4, static_cast<SeekOrigin>(-1));
  EXPECT_EQ(w.Position(), 2);
}

TEST_F(QuickListCursorTest, CopiesShareTheListAndKeepTheirOwnPosition) {
  QuickListReader a(list);
  (void)a.ReadNextInt32();
  QuickListReader b = a;
  (void)b.ReadNextString();
  EXPECT_EQ(a.Position(), 1);
  EXPECT_EQ(b.Position(), 2);
  // The change made through the list shows up in the reader, which holds no snapshot of the items.
  list[1] = Value("changed");
  EXPECT_EQ(a.ReadString(1), std::optional<std::string_view>("changed"));

  QuickList<Value> other;
  other.Add(Value(true));
  // b stood at 2; after the switch its next read takes slot 0 of the new list, and Length follows
  // that list too.
  b.SetData(other, 0);
  EXPECT_TRUE(b.ReadNextBool());
  EXPECT_EQ(b.Length(), 1);
}

TEST_F(QuickListCursorTest, WriterStoresExactKindsInsideTheStorageWithoutChangingCount) {
  QuickListWriter w(list);
  // Replaces the int32 in slot 0 with another kind: a write does not have to match what the slot
  // held.
  w.WriteNextInt8(-5);
  w.WriteNextUInt64(7);
  w.Seek(4, SeekOrigin::Begin);
  w.WriteNextString("tail");  // at Count: stored, Count unchanged
  w.WriteInt16(7, 3);         // last slot of the storage
  EXPECT_EQ(list.Count(), 4);
  // Seek to 4 plus one sequential write gives 5; the indexed write to slot 7 leaves the position
  // alone.
  EXPECT_EQ(w.Position(), 5);
  QuickListReader r(list);
  EXPECT_EQ(r.ReadInt8(0), -5);
  EXPECT_EQ(r.ReadUInt64(1), 7u);
  EXPECT_THROW((void)r.ReadString(1), InvalidCastException) << "the old string was replaced";
  EXPECT_EQ(r.ReadString(4), std::optional<std::string_view>("tail"));
  EXPECT_EQ(r.ReadInt16(7), 3);
  // Beyond the storage: fails, and the position has moved on.
  w.Seek(8, SeekOrigin::Begin);
  EXPECT_THROW(w.WriteNextBool(true), IndexOutOfRangeException);
  EXPECT_EQ(w.Position(), 9);
}

TEST(QuickListWriterRoundTrip, ReaderSeesWhatWriterWrote) {
  // The storage must be reserved up front, since writing does not grow the list: 13 slots are used
  // here, and index 16 is the first one outside.
  QuickList<Value> list{16};
  QuickListWriter w(list);
  w.WriteNextInt8(-1);
  w.WriteNextInt16(-2);
  w.WriteNextInt32(-3);
  w.WriteNextInt64(-4);
  w.WriteNextUInt8(1);
  w.WriteNextUInt16(2);
  w.WriteNextUInt32(3);
  w.WriteNextUInt64(4);
  w.WriteNextFloat(1.5f);
  w.WriteNextDouble(2.5);
  w.WriteNextBool(true);
  w.WriteNextString("s");
  w.WriteNextObject(Value(std::int32_t{9}));
  EXPECT_EQ(w.Position(), 13);
  EXPECT_EQ(list.Count(), 0);  // slots were written, nothing was added
  EXPECT_THROW(w.WriteInt32(16, 0), IndexOutOfRangeException);

  QuickListReader r(list);
  EXPECT_EQ(r.ReadNextInt8(), -1);
  EXPECT_EQ(r.ReadNextInt16(), -2);
  EXPECT_EQ(r.ReadNextInt32(), -3);
  EXPECT_EQ(r.ReadNextInt64(), -4);
  EXPECT_EQ(r.ReadNextUInt8(), 1);
  EXPECT_EQ(r.ReadNextUInt16(), 2);
  EXPECT_EQ(r.ReadNextUInt32(), 3u);
  EXPECT_EQ(r.ReadNextUInt64(), 4u);
  EXPECT_EQ(r.ReadNextFloat(), 1.5f);
  EXPECT_EQ(r.ReadNextDouble(), 2.5);
  EXPECT_TRUE(r.ReadNextBool());
  EXPECT_EQ(r.ReadNextString(), std::optional<std::string_view>("s"));
  EXPECT_EQ(r.ReadNextObject(), Value(std::int32_t{9}));
}

}  // namespace
}  // namespace kx

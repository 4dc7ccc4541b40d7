/*
 * Checks how QuickListSend builds a custom message from a pool of reusable items. WriteCommandID
 * starts a new message and takes the pool from its beginning again; each later write takes the
 * next pool item, sets its type code and value field, and appends it. The message and the pool
 * share the same item objects, which is why the tests compare addresses. Reused items are not
 * wiped, so old fields can travel with new ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Exceptions.h"
#include "net/QuickListSend.h"

namespace kx {
namespace {

using KXEngineProtocol::VarListItem;

// The reference points into the message owned by s, so it shows later writes and must not outlive
// s.
const google::protobuf::RepeatedPtrField<VarListItem>& Args(const QuickListSend& s) {
  return s.GetCustomMsg().customargs().args();
}

TEST(QuickListSend, BuildsCommandThenArguments) {
  QuickListSend s;
  EXPECT_EQ(s.ValItemCount(), 20);
  EXPECT_EQ(s.CommandID(), 0);
  EXPECT_TRUE(s.GetCustomMsg().has_customargs());
  s.WriteCommandID(7);
  s.WriteInt32(1);
  s.WriteString("a");
  ASSERT_EQ(Args(s).size(), 3);
  EXPECT_EQ(Args(s)[0].type(), KXEngineProtocol::DWORD);
  EXPECT_EQ(Args(s)[0].intval(), 7);
  EXPECT_EQ(Args(s)[1].type(), KXEngineProtocol::DWORD);
  EXPECT_EQ(Args(s)[1].intval(), 1);
  EXPECT_EQ(Args(s)[2].type(), KXEngineProtocol::STRING);
  EXPECT_EQ(Args(s)[2].stringval(), "a");
  EXPECT_EQ(s.CommandID(), 7);
  // The message's items are the pool's, handed out in order.
  EXPECT_EQ(&Args(s)[0], s.PoolItem(0));
  EXPECT_EQ(&Args(s)[2], s.PoolItem(2));
}

TEST(QuickListSend, EachWriterSetsItsFieldAndTypeCode) {
  QuickListSend s;
  s.WriteCommandID(3);
  s.WriteInt64(-(std::int64_t{1} << 40));
  s.WriteFloat(1.5f);
  s.WriteDouble(2.25);
  s.WriteBool(true);
  s.WriteBool(false);
  ASSERT_EQ(Args(s).size(), 6);
  EXPECT_EQ(Args(s)[1].type(), KXEngineProtocol::QWORD);
  EXPECT_EQ(Args(s)[1].int64val(), -(std::int64_t{1} << 40));
  EXPECT_EQ(Args(s)[2].type(), KXEngineProtocol::FLOAT);
  EXPECT_EQ(Args(s)[2].floatval(), 1.5f);
  EXPECT_EQ(Args(s)[3].type(), KXEngineProtocol::DOUBLE);
  EXPECT_EQ(Args(s)[3].doubleval(), 2.25);
  EXPECT_EQ(Args(s)[4].type(), KXEngineProtocol::BYTE);
  EXPECT_EQ(Args(s)[4].intval(), 1);
  EXPECT_EQ(Args(s)[5].type(), KXEngineProtocol::BYTE);
  EXPECT_EQ(Args(s)[5].intval(), 0);
}

TEST(QuickListSend, ReusedItemsKeepStaleFieldsAndEncodeThem) {
  QuickListSend s;
  s.WriteCommandID(1);
  s.WriteString("old");
  // Restarts at pool item 0, so the next write gets item 1, which still holds "old".
  s.WriteCommandID(2);
  s.WriteInt32(5);
  ASSERT_EQ(Args(s).size(), 2);
  EXPECT_EQ(Args(s)[1].type(), KXEngineProtocol::DWORD);
  EXPECT_EQ(Args(s)[1].intval(), 5);
  // The type code says DWORD, but the string field is still set, and the parse below shows that it
  // is serialized as well.
  EXPECT_EQ(Args(s)[1].stringval(), "old");
  KXEngineProtocol::ClientCustomMsg decoded;
  ASSERT_TRUE(decoded.ParseFromString(s.GetCustomMsg().SerializeAsString()));
  EXPECT_EQ(decoded.customargs().args(1).stringval(), "old");
}

TEST(QuickListSend, WritesWithoutCommandIdAppendToThePreviousMessage) {
  QuickListSend s;
  s.WriteCommandID(9);
  s.WriteInt32(1);
  std::string sent = s.GetCustomMsg().SerializeAsString();
  // Reading or serializing the message does not end it; without a new command ID this value
  // becomes its third item.
  s.WriteInt32(2);
  ASSERT_EQ(Args(s).size(), 3);
  EXPECT_EQ(Args(s)[0].intval(), 9);
  EXPECT_EQ(Args(s)[2].intval(), 2);
  EXPECT_EQ(s.ValItemIndex(), 3);
  EXPECT_NE(s.GetCustomMsg().SerializeAsString(), sent);
}

TEST(QuickListSend, PoolGrowsByOneBeyondItsSizeAndIsReused) {
  QuickListSend s;
  s.WriteCommandID(1);
  for (int i = 0; i < 25; ++i) s.WriteInt32(i);
  // The command takes one item and the loop 25, so the 20 initial items are used up and six more
  // are created, one for each write.
  EXPECT_EQ(s.ValItemCount(), 26);
  EXPECT_EQ(Args(s).size(), 26);
  EXPECT_EQ(&Args(s)[25], s.PoolItem(25));

  s.WriteCommandID(2);
  s.WriteInt32(10);
  s.WriteInt32(11);
  s.WriteInt32(12);
  EXPECT_EQ(s.ValItemCount(), 26);
  ASSERT_EQ(Args(s).size(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(&Args(s)[i], s.PoolItem(i)) << i;
}

TEST(QuickListSend, NullStringSkipsThePoolEntryItTook) {
  QuickListSend s;
  s.WriteCommandID(1);
  // The pool index moves before the null check, so item 1 is taken but never appended. From here
  // the pool index runs one ahead of the message size until the next command ID.
  EXPECT_THROW(s.WriteString(static_cast<const char*>(nullptr)), ArgumentNullException);
  EXPECT_EQ(Args(s).size(), 1);
  EXPECT_EQ(s.ValItemIndex(), 2);
  s.WriteInt32(4);
  ASSERT_EQ(Args(s).size(), 2);
  EXPECT_EQ(&Args(s)[1], s.PoolItem(2));
}

TEST(QuickListSend, AfterClearingThePoolItemsAreCreatedAfresh) {
  QuickListSend s;
  s.WriteCommandID(1);
  s.WriteString("kept");
  // Empties only the pool: the items already in the message stay alive and readable.
  s.ClearVarListItemList();
  EXPECT_EQ(s.ValItemCount(), 0);
  // The message still holds its items; appending continues from them.
  ASSERT_EQ(Args(s).size(), 2);
  EXPECT_EQ(Args(s)[1].stringval(), "kept");
  s.WriteCommandID(5);
  s.WriteDouble(0.5);
  EXPECT_EQ(s.ValItemCount(), 2);
  ASSERT_EQ(Args(s).size(), 2);
  EXPECT_EQ(Args(s)[0].intval(), 5);
  EXPECT_EQ(Args(s)[1].type(), KXEngineProtocol::DOUBLE);
  EXPECT_EQ(Args(s)[1].stringval(), "") << "a fresh item carries nothing stale";
  // Clearing with no pooled items in the message, then mixing old and new items.
  s.ClearVarListItemList();
  s.WriteInt32(6);  // the pool index is ahead of the emptied pool: a new item is handed out
  ASSERT_EQ(Args(s).size(), 3);
  EXPECT_EQ(s.ValItemCount(), 1);
  // Message position and pool position differ now: the third item of the message is the first in
  // the refilled pool.
  EXPECT_EQ(&Args(s)[2], s.PoolItem(0));
  EXPECT_EQ(Args(s)[2].intval(), 6);
  // Resets both sides, so pool item 0, which just carried 6, is reused as the command item.
  s.WriteCommandID(8);
  ASSERT_EQ(Args(s).size(), 1);
  EXPECT_EQ(&Args(s)[0], s.PoolItem(0));
  EXPECT_EQ(Args(s)[0].intval(), 8);
}

}  // namespace
}  // namespace kx

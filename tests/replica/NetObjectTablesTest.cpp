/*
 * Checks the static attribute and record tables that NetObject builds from declaration messages.
 * Two helpers build the protobuf messages; each test declares a table and reads it back by
 * position or by name. The tests cover names declared twice, indexes outside the table and column
 * type lists shorter than their count, and pass some declared types on to VarListUtil::ToObject to
 * see how values convert.
 */
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "replica/NetObject.h"
#include "replica/VarListUtil.h"

namespace kx {
namespace {

using KXEngineProtocol::DeclareAttrDictMsg;
using KXEngineProtocol::DeclareRecDictMsg;
using KXEngineProtocol::VarListDataTypes;

DeclareAttrDictMsg Attrs(std::initializer_list<std::pair<const char*, VarListDataTypes>> entries) {
  DeclareAttrDictMsg msg;
  msg.set_attrcnt(99);  // the count field is not trusted
  for (const auto& [name, type] : entries) {
    auto* e = msg.add_attrtable();
    e->set_attrname(name);
    e->set_attrtype(type);
  }
  return msg;
}

struct Rec {
  const char* name;
  // Kept apart from the length of types so that a declaration can contradict itself, as the record
  // Short does with 4 columns and one type.
  int colCnt;
  std::vector<VarListDataTypes> types;
};

DeclareRecDictMsg Recs(const std::vector<Rec>& recs) {
  DeclareRecDictMsg msg;
  for (const auto& r : recs) {
    auto* e = msg.add_recdict();
    e->set_recname(r.name);
    e->set_reccolcnt(r.colCnt);
    for (auto t : r.types) e->add_reccoltypes(t);
  }
  return msg;
}

// The tables are process-wide; each test declares what it reads, replacing earlier tables.
TEST(NetObjectTables, AttributeDeclarationReplacesTheTableWhole) {
  auto msg =
      Attrs({{"HP", KXEngineProtocol::DWORD}, {"Level", KXEngineProtocol::BYTE}, {"HP", KXEngineProtocol::WORD}});
  NetObject::DeclareProperties(msg.attrtable());
  EXPECT_EQ(NetObject::GetPropertyType(0), KXEngineProtocol::DWORD);
  EXPECT_EQ(NetObject::GetPropertyType(1), KXEngineProtocol::BYTE);
  EXPECT_EQ(NetObject::GetPropertyType(2), KXEngineProtocol::WORD);
  // HP is declared at positions 0 and 2. Both positions keep their own type, while the name leads
  // to the later one.
  EXPECT_EQ(NetObject::PropNameIndexingTable().at("HP"), 2);
  EXPECT_THROW(NetObject::GetPropertyType(3), IndexOutOfRangeException);
  EXPECT_THROW(NetObject::GetPropertyType(-1), IndexOutOfRangeException);

  // Copies: changing the declaring message later changes nothing.
  msg.mutable_attrtable(1)->set_attrtype(KXEngineProtocol::STRING);
  EXPECT_EQ(NetObject::GetPropertyType(1), KXEngineProtocol::BYTE);

  // A BYTE attribute converts by its declared type.
  EXPECT_EQ(VarListUtil::ToObject(KXEngineProtocol::VarData(), NetObject::GetPropertyType(1)).Kind(), ValueKind::UInt8);

  // A shorter second declaration: the higher indexes fail until declared again.
  NetObject::DeclareProperties(Attrs({{"Name", KXEngineProtocol::STRING}}).attrtable());
  EXPECT_EQ(NetObject::GetPropertyType(0), KXEngineProtocol::STRING);
  EXPECT_THROW(NetObject::GetPropertyType(1), IndexOutOfRangeException);
  EXPECT_EQ(NetObject::PropNameIndexingTable().count("HP"), 0u);
  // The new table has one entry, not the old three with the first replaced.
  EXPECT_EQ(NetObject::PropIndexingTable().size(), 1u);
}

TEST(NetObjectTables, RecordNamedTwiceKeepsBothByPositionAndTheLastByName) {
  NetObject::DeclareRecords(
      Recs({{"Bag", 2, {KXEngineProtocol::DWORD, KXEngineProtocol::STRING}},
            {"Skills", 1, {KXEngineProtocol::QWORD}},
            {"Bag", 3, {KXEngineProtocol::BYTE, KXEngineProtocol::WORD, KXEngineProtocol::FLOAT}}})
          .recdict());
  EXPECT_EQ(NetObject::GetRecordColumnNum(0), 2);
  EXPECT_EQ(NetObject::GetRecordColumnNum(2), 3);
  EXPECT_EQ(NetObject::GetRecordColType(0, 1), KXEngineProtocol::STRING);
  EXPECT_EQ(NetObject::GetRecordColType(2, 2), KXEngineProtocol::FLOAT);
  NetObject any;
  // The name finds the last Bag, at position 2 with three columns, while position 0 still answers
  // 2.
  EXPECT_EQ(any.GetRecordColumnNum(std::string("Bag")), 3);
  EXPECT_EQ(any.GetRecordColumnNum(std::string("Skills")), 1);
  EXPECT_THROW((void)any.GetRecordColumnNum(std::string("Missing")), KeyNotFoundException);
  EXPECT_THROW(NetObject::GetRecordColumnNum(3), IndexOutOfRangeException);
  EXPECT_THROW(NetObject::GetRecordColumnNum(-1), IndexOutOfRangeException);
}

TEST(NetObjectTables, ShortColumnTypeListAnswersUnknownAndCellsFailToConvert) {
  NetObject::DeclareRecords(Recs({{"Short", 4, {KXEngineProtocol::DWORD}}}).recdict());
  EXPECT_EQ(NetObject::GetRecordColumnNum(0), 4);  // stored as sent, not checked
  // Columns 1 and 3 are within the declared count of 4 but past the single type given; the other
  // pairs name a negative column or a record that is not there. These answer UNKNOWN, whereas
  // GetRecordColumnNum throws for a bad record index.
  const std::pair<int, int> unknown[] = {{0, 1}, {0, 3}, {0, -1}, {1, 0}, {-1, 0}};
  for (auto [rec, col] : unknown) {
    SCOPED_TRACE(testing::Message() << rec << "," << col);
    EXPECT_EQ(NetObject::GetRecordColType(rec, col), KXEngineProtocol::UNKNOWN);
  }
  EXPECT_EQ(NetObject::GetRecordColType(0, 0), KXEngineProtocol::DWORD);
  // Written as try and catch because the message text is checked as well as the type. Column 2 has
  // no declared type, so the conversion receives UNKNOWN and must throw before the failure line is
  // reached.
  try {
    (void)VarListUtil::ToObject(KXEngineProtocol::VarData(), NetObject::GetRecordColType(0, 2));
    ADD_FAILURE() << "no exception";
  } catch (const NotSupportedException& e) {
    EXPECT_STREQ(e.what(), "Specified method is not supported.");
  }
}

}  // namespace
}  // namespace kx

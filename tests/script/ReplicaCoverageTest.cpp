// The replica's script-visible members: the object facade and the objects, views and registry it
// hands to scripts.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;

// Pins the names and kinds of members that Lua scripts reach on the replica. Each row gives a
// script class, a member name and a kind constant, and the single test at the end passes the whole
// table to ExpectExposed. Rows for NetObjectRow, NetObject and NetView are instance members, while
// those for NetObjectManager and LuaVoManager are static and need no object. Lua finds members by
// exact string, so a name and its twin ending in 2 are separate rows, and renaming a binding means
// changing its row here too.
const kxtest::Exposed kRows[] = {
    {"NetObjectRow", "Count", kProp},
    {"NetObjectRow", "get_Item", kMethod},
    {"NetObject", "ID", kProp},
    {"NetObject", "ConfigID", kProp},
    {"NetObject", "GetProperty", kMethod},
    {"NetObject", "HasProperty", kMethod},
    {"NetObject", "GetRecordValue", kMethod},
    {"NetObject", "GetRecordRowNum", kMethod},
    {"NetObject", "GetRecordColumnNum", kMethod},
    {"NetView", "Capacity", kProp},
    {"NetView", "GetViewObject", kMethod},
    {"NetView", "CountViewObject", kMethod},
    {"NetView", "CountViewObjectConfigID", kMethod},
    {"NetObjectManager", "MainPlayer", kStaticProp},
    {"NetObjectManager", "MainPlayerID", kStaticProp},
    {"NetObjectManager", "GetView", kStatic},
    {"NetObjectManager", "GetSceneObject", kStatic},
    {"LuaVoManager", "CreateMainPlayerCallBack", kStaticProp},
    {"LuaVoManager", "OnViewAddValueCallback", kStaticProp},
    {"LuaVoManager", "OnViewRemoveValueCallback", kStaticProp},
    {"LuaVoManager", "OnViewUpdateValueCallback", kStaticProp},
    {"LuaVoManager", "OnAddViewCallback", kStaticProp},
    {"LuaVoManager", "CreateEntity", kStatic},
    {"LuaVoManager", "RemoveEntity", kStatic},
    {"LuaVoManager", "Destory", kStatic},
    {"LuaVoManager", "GetMainPlayerID", kStatic},
    {"LuaVoManager", "GetMainPlayerProperty", kStatic},
    {"LuaVoManager", "GetProperty", kStatic},
    {"LuaVoManager", "GetID", kStatic},
    {"LuaVoManager", "GetConfigID", kStatic},
    {"LuaVoManager", "RegisterMainPlayerPropertyChange", kStatic},
    {"LuaVoManager", "UnregisterMainPlayerPropertyChange", kStatic},
    {"LuaVoManager", "RegisterPropertyChange", kStatic},
    {"LuaVoManager", "UnregisterPropertyChange", kStatic},
    {"LuaVoManager", "GetMainPlayerView", kStatic},
    {"LuaVoManager", "AddView", kStatic},
    {"LuaVoManager", "EnumerateAll", kStatic},
    {"LuaVoManager", "EnumerateOcuppied", kStatic},
    {"LuaVoManager", "GetViewCapacity", kStatic},
    {"LuaVoManager", "CountViewObject", kStatic},
    {"LuaVoManager", "GetViewObject", kStatic},
    {"LuaVoManager", "RegisterViewChange", kStatic},
    {"LuaVoManager", "ViewObjectUpdate", kStatic},
    {"LuaVoManager", "RegisterRecordChangeCallBack", kStatic},
    {"LuaVoManager", "RegisterRecordChangeCallBack2", kStatic},
    {"LuaVoManager", "SetRecordValue", kStatic},
    {"LuaVoManager", "SetRecordValue2", kStatic},
    {"LuaVoManager", "GetRecordColumnNum", kStatic},
    {"LuaVoManager", "GetRecordColumnNum2", kStatic},
    {"LuaVoManager", "GetRecordRowNum", kStatic},
    {"LuaVoManager", "GetRecordRowNum2", kStatic},
    {"LuaVoManager", "GetRecordColumnNumAndRowNum", kStatic},
    {"LuaVoManager", "GetRecordColumnNumAndRowNum2", kStatic},
    {"LuaVoManager", "GetRecordValue", kStatic},
    {"LuaVoManager", "GetRecordValue2", kStatic},
};

}  // namespace

// The array goes over without a separate length, so a new row is checked with no other edit. The
// table sits in an unnamed namespace, which keeps its name local to this source file; other
// coverage tests can define a kRows of their own and still link into the same program. The test
// needs no fixture, as it loads no package and runs no script of its own.
TEST(ReplicaCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

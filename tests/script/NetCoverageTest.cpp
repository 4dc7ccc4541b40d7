// The network layer's script-visible members: the network facade, the custom message builder it
// sends, the login flow and the server clock's readings.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;

// Holds a table of the class, member name and kind of each network member that scripts rely on,
// and one test hands the whole table to the shared exposure check. Nothing is connected, sent or
// logged in here: only the presence and kind of members is at stake, not their behaviour. The kind
// matters as much as the name, since LuaNetworkManager is reached through its class (kStatic),
// while QuickListSend and LoginLogic are created with New (kCtor) and then used as instances.
// Names are plain strings, so the compiler cannot tie a row to a binding; renaming a binding needs
// the same edit here, letter for letter.
const kxtest::Exposed kRows[] = {
    {"LuaNetworkManager", "NoBoxing", kStaticProp},
    {"LuaNetworkManager", "SetServerCustomCallBack", kStatic},
    {"LuaNetworkManager", "RegisterServerCustom", kStatic},
    {"LuaNetworkManager", "UnregisterServerCustom", kStatic},
    {"LuaNetworkManager", "ClearServerCustom", kStatic},
    {"LuaNetworkManager", "RegisterConnectedToServer", kStatic},
    {"LuaNetworkManager", "UnregisterConnectedToServer", kStatic},
    {"LuaNetworkManager", "RegisterDisconnectedFromServer", kStatic},
    {"LuaNetworkManager", "UnregisterDisconnectedFromServer", kStatic},
    {"LuaNetworkManager", "RegisterServerErrorCode", kStatic},
    {"LuaNetworkManager", "UnregisterServerErrorCode", kStatic},
    {"LuaNetworkManager", "SendCustom", kStatic},
    {"LuaNetworkManager", "SendGMCommand", kStatic},
    {"LuaNetworkManager", "Disconnect", kStatic},
    {"LuaNetworkManager", "GetConnected", kStatic},
    {"LuaNetworkManager", "GetNetworkReachability", kStatic},
    {"QuickListSend", "New", kCtor},
    {"QuickListSend", "GetCustomMsg", kMethod},
    {"QuickListSend", "ClearVarListItemList", kMethod},
    {"QuickListSend", "WriteCommandID", kMethod},
    {"QuickListSend", "WriteInt32", kMethod},
    {"QuickListSend", "WriteDouble", kMethod},
    {"QuickListSend", "WriteInt64", kMethod},
    {"QuickListSend", "WriteFloat", kMethod},
    {"QuickListSend", "WriteBool", kMethod},
    {"QuickListSend", "WriteString", kMethod},
    {"QuickListSend", "CommandID", kProp},
    {"LoginLogic", "New", kCtor},
    {"LoginLogic", "Register", kMethod},
    {"LoginLogic", "UnResgister", kMethod},
    {"LoginLogic", "Connect", kMethod},
    {"LoginLogic", "ReConnect", kMethod},
    {"LoginLogic", "Disconnect", kMethod},
    {"LoginLogic", "Login", kMethod},
    {"LoginLogic", "SendLoginRequestWithSession", kMethod},
    {"LoginLogic", "ReLogin", kMethod},
    {"LoginLogic", "CreateRole", kMethod},
    {"LoginLogic", "ChooseRole", kMethod},
    {"LoginLogic", "DeleteRole", kMethod},
    {"LoginLogic", "socketConnected", kProp},
    {"LoginLogic", "socketFailed", kProp},
    {"LoginLogic", "loginFailed", kProp},
    {"LoginLogic", "exitLoginScene", kProp},
    {"LoginLogic", "createRoleAct", kProp},
    {"LoginLogic", "gameReset", kProp},
    {"ServerTimeManager", "GetServerTime", kStatic},
    {"ServerTimeManager", "GetClientTime", kStatic},
};

// One test covers every row, so a new member needs only a new line in the table; there is no count
// or end marker to keep in step.
TEST(NetCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace

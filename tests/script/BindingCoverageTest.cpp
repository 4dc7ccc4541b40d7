// The members of core, the engine and the script host that scripts see. Other areas keep their rows
// in their own *CoverageTest.cpp (see BindingCoverage.h).

#include <gtest/gtest.h>

#include "BindingCoverage.h"
#include "script/binding/Bind.h"

namespace {

using kx::lua::Binder;

using namespace kxtest::coverage;
using kxtest::Exposed;

// Each row claims a class, a name and a kind together. Vector3.Normalize is listed both as kMethod
// and as kStatic, and both must hold. The fresh-state pass asks more of some kinds than of others:
// for Space.World it wants an integer, so a float would fail, and for CRC32.New a function, while
// for CRC32.Reset it wants just the CRC32 table. A renamed or dropped binding fails here, but a
// new binding goes unnoticed until it gets a row. Row order has no meaning, and members repeated
// under another class, such as Transform.gameObject, are looked up under that class too.
const Exposed kExposed[] = {
    // core: Logger (the log calls; LogException takes a C++ exception and is not for scripts)
    {"Logger", "LogDebug", kStatic}, {"Logger", "LogDebugFormat", kStatic},
    {"Logger", "Log", kStatic}, {"Logger", "LogFormat", kStatic},
    {"Logger", "LogWarning", kStatic}, {"Logger", "LogWarningFormat", kStatic},
    {"Logger", "LogError", kStatic}, {"Logger", "LogErrorFormat", kStatic},
    // core: GameConvert
    {"GameConvert", "StringConvert", kStatic}, {"GameConvert", "BoolConvert", kStatic},
    {"GameConvert", "IntConvert", kStatic}, {"GameConvert", "LongConvert", kStatic},
    {"GameConvert", "FloatConvert", kStatic}, {"GameConvert", "DoubleConvert", kStatic},
    {"GameConvert", "Vector3Convert", kStatic}, {"GameConvert", "ColorConvert", kStatic},
    {"GameConvert", "ColorConvertFor16", kStatic}, {"GameConvert", "StringSplit", kStatic},
    // core: checksums, digests, time
    {"CRC32", "New", kCtor}, {"CRC32", "Reset", kMethod}, {"CRC32", "Update", kMethod},
    {"CRC32", "Final", kMethod}, {"CRC32", "GetCRC32", kStatic},
    {"MD5", "MD5UTF8String", kStatic},
    {"DateTime", "New", kCtor}, {"DateTime", "milliseconds", kField}, {"DateTime", "isUtc", kField},
    {"TimeUtil", "GetCurUnixTime", kStatic}, {"TimeUtil", "ToUnixTime", kStatic},
    {"TimeUtil", "FromUnixTime", kStatic}, {"TimeUtil", "Double2Time", kStatic},
    {"TimeUtil", "GetCurrentMillSecondTime", kStatic}, {"TimeUtil", "Now", kStatic}, {"TimeUtil", "UtcNow", kStatic},

    // engine: objects
    {"Object", "name", kProp}, {"Object", "GetInstanceID", kMethod}, {"Object", "IsNull", kMethod},
    {"Object", "Destroy", kStatic}, {"Object", "DestroyImmediate", kStatic},
    {"Object", "DontDestroyOnLoad", kStatic}, {"Object", "Instantiate", kStatic},
    {"Component", "gameObject", kProp}, {"Component", "transform", kProp}, {"Component", "enabled", kProp},
    {"Component", "isActiveAndEnabled", kProp}, {"Component", "GetComponent", kMethod},
    {"Component", "IsNull", kMethod},  // inherited: every engine object has it
    {"GameObject", "New", kStatic}, {"GameObject", "Find", kStatic}, {"GameObject", "FindWithTag", kStatic},
    {"GameObject", "transform", kProp}, {"GameObject", "activeSelf", kProp},
    {"GameObject", "activeInHierarchy", kProp}, {"GameObject", "layer", kProp}, {"GameObject", "tag", kProp},
    {"GameObject", "SetActive", kMethod}, {"GameObject", "CompareTag", kMethod},
    {"GameObject", "GetComponent", kMethod}, {"GameObject", "GetComponents", kMethod},
    {"GameObject", "AddComponent", kMethod}, {"GameObject", "IsNull", kMethod}, {"GameObject", "name", kProp},
    {"Transform", "position", kProp}, {"Transform", "localPosition", kProp}, {"Transform", "rotation", kProp},
    {"Transform", "localRotation", kProp}, {"Transform", "eulerAngles", kProp},
    {"Transform", "localEulerAngles", kProp}, {"Transform", "localScale", kProp},
    {"Transform", "lossyScale", kProp}, {"Transform", "forward", kProp}, {"Transform", "right", kProp},
    {"Transform", "up", kProp}, {"Transform", "parent", kProp}, {"Transform", "root", kProp},
    {"Transform", "childCount", kProp}, {"Transform", "SetParent", kMethod}, {"Transform", "GetChild", kMethod},
    {"Transform", "Find", kMethod}, {"Transform", "GetSiblingIndex", kMethod},
    {"Transform", "SetSiblingIndex", kMethod}, {"Transform", "SetAsFirstSibling", kMethod},
    {"Transform", "SetAsLastSibling", kMethod}, {"Transform", "DetachChildren", kMethod},
    {"Transform", "IsChildOf", kMethod}, {"Transform", "LookAt", kMethod}, {"Transform", "Translate", kMethod},
    {"Transform", "Rotate", kMethod}, {"Transform", "RotateAround", kMethod},
    {"Transform", "TransformPoint", kMethod}, {"Transform", "InverseTransformPoint", kMethod},
    {"Transform", "TransformDirection", kMethod}, {"Transform", "InverseTransformDirection", kMethod},
    {"Transform", "TransformVector", kMethod}, {"Transform", "InverseTransformVector", kMethod},
    {"Transform", "gameObject", kProp}, {"Transform", "IsNull", kMethod},
    {"Space", "World", kEnum}, {"Space", "Self", kEnum},

    // engine: values
    {"Vector2", "New", kCtor}, {"Vector2", "x", kField}, {"Vector2", "y", kField},
    {"Vector2", "magnitude", kProp}, {"Vector2", "normalized", kProp}, {"Vector2", "Normalize", kMethod},
    {"Vector2", "zero", kStaticProp}, {"Vector2", "Lerp", kStatic}, {"Vector2", "Distance", kStatic},
    {"Vector3", "New", kCtor}, {"Vector3", "x", kField}, {"Vector3", "y", kField}, {"Vector3", "z", kField},
    {"Vector3", "magnitude", kProp}, {"Vector3", "sqrMagnitude", kProp}, {"Vector3", "normalized", kProp},
    {"Vector3", "Set", kMethod}, {"Vector3", "Normalize", kMethod}, {"Vector3", "__add", kMethod},
    {"Vector3", "__mul", kMethod}, {"Vector3", "__eq", kMethod},
    {"Vector3", "zero", kStaticProp}, {"Vector3", "one", kStaticProp}, {"Vector3", "up", kStaticProp},
    {"Vector3", "forward", kStaticProp}, {"Vector3", "Dot", kStatic}, {"Vector3", "Cross", kStatic},
    {"Vector3", "Distance", kStatic}, {"Vector3", "Lerp", kStatic}, {"Vector3", "MoveTowards", kStatic},
    {"Vector3", "Angle", kStatic}, {"Vector3", "SmoothDamp", kStatic}, {"Vector3", "Normalize", kStatic},
    {"Vector4", "New", kCtor}, {"Vector4", "w", kField}, {"Vector4", "Dot", kStatic},
    {"Quaternion", "New", kCtor}, {"Quaternion", "w", kField}, {"Quaternion", "eulerAngles", kProp},
    {"Quaternion", "ToAngleAxis", kMethod}, {"Quaternion", "__mul", kMethod}, {"Quaternion", "identity", kStaticProp},
    {"Quaternion", "Euler", kStatic}, {"Quaternion", "AngleAxis", kStatic}, {"Quaternion", "LookRotation", kStatic},
    {"Quaternion", "Slerp", kStatic}, {"Quaternion", "Lerp", kStatic}, {"Quaternion", "Inverse", kStatic},
    {"Quaternion", "FromToRotation", kStatic}, {"Quaternion", "RotateTowards", kStatic},
    {"Color", "New", kCtor}, {"Color", "r", kField}, {"Color", "a", kField}, {"Color", "grayscale", kProp},
    {"Color", "white", kStaticProp}, {"Color", "clear", kStaticProp}, {"Color", "Lerp", kStatic},

    // engine: services
    {"Time", "deltaTime", kStaticProp}, {"Time", "unscaledDeltaTime", kStaticProp},
    {"Time", "smoothDeltaTime", kStaticProp}, {"Time", "timeScale", kStaticProp},
    {"Time", "frameCount", kStaticProp}, {"Time", "time", kStaticProp}, {"Time", "unscaledTime", kStaticProp},
    {"Time", "realtimeSinceStartup", kStaticProp},
    {"Application", "platform", kStaticProp}, {"Application", "isMobilePlatform", kStaticProp},
    {"Application", "targetFrameRate", kStaticProp}, {"Application", "sleepTimeout", kStaticProp},
    {"Application", "persistentDataPath", kStaticProp}, {"Application", "temporaryCachePath", kStaticProp},
    {"Application", "dataPath", kStaticProp}, {"Application", "version", kStaticProp},
    {"Application", "NeverSleep", kStaticProp}, {"Application", "Quit", kStatic},
    {"Application", "internetReachability", kStaticProp},
    {"RuntimePlatform", "Android", kEnum}, {"RuntimePlatform", "LinuxPlayer", kEnum},

    // script host
    {"LuaManager", "Initialize", kStatic}, {"LuaManager", "InitLuaFramework", kStatic},
    {"LuaManager", "Deinitialize", kStatic}, {"LuaManager", "Reset", kStatic},
    {"LuaManager", "AddLoader", kStatic}, {"LuaManager", "LuaEnv", kStaticProp},
    {"LuaManager", "instance", kStaticProp}, {"LuaManager", "defaultLuaPath", kStaticField},
    {"LuaManager", "update", kEvent}, {"LuaManager", "IsNull", kMethod},
    {"LuaEnvEx", "TryDispose", kMethod}, {"LuaEnvEx", "Tick", kMethod}, {"LuaEnvEx", "FullGc", kMethod},
    {"LuaConfigManager", "LoadLuaCode", kStatic}, {"LuaConfigManager", "LoadLuaTable", kStatic},
    {"LuaExtension", "IsNull", kStatic}, {"LuaExtension", "YieldAndCallback", kStatic},
    {"LuaExtension", "LoadFileFromVFS", kStatic},
    {"Component", "YieldAndCallback", kMethod}, {"Transform", "YieldAndCallback", kMethod},
    {"WaitInstruction", "New", kCtor}, {"WaitForNextFrame", "New", kCtor}, {"WaitForSeconds", "New", kCtor},
    {"WaitForSecondsRealtime", "New", kCtor}, {"WaitForEndOfFrame", "New", kCtor},
    // script host: behaviours
    {"LuaBehaviour", "ClearCachedChunks", kStatic}, {"LuaBehaviour", "OnClick", kMethod},
    {"LuaBehaviour", "CallLuaFunc", kMethod}, {"LuaBehaviour", "bindScript", kProp},
    {"LuaBehaviour", "bindVariables", kField}, {"LuaBehaviour", "scriptData", kField},
    {"LuaBehaviour", "YieldAndCallback", kMethod}, {"LuaBehaviour", "IsNull", kMethod},
    {"Variable", "New", kCtor}, {"Variable", "name", kField}, {"Variable", "value", kField},
    {"LuaBehaviourEx", "UpdateLuaPropertys", kMethod}, {"LuaBehaviourEx", "CallLuaFunc", kMethod},
    {"LuaBehaviourEx", "LuaScript", kProp}, {"LuaBehaviourEx", "LuaPropertys", kProp},
    {"LuaBehaviourEx", "YieldAndCallback", kMethod},
    {"LuaProperty", "New", kCtor}, {"LuaProperty", "propertyName", kField},
    {"LuaProperty", "luaPropertyType", kField}, {"LuaProperty", "str", kField}, {"LuaProperty", "num", kField},
    {"LuaProperty", "isDefault", kField},
    {"LuaPropertyType", "Float", kEnum}, {"LuaPropertyType", "String", kEnum},
    {"LuaBind", "bindVariables", kField},
    {"BindVariable", "New", kCtor}, {"BindVariable", "name", kField}, {"BindVariable", "value", kField},
    {"BindVariable", "objType", kField},
};

// The array converts to a span that carries its length, so adding a row needs no other change. One
// test covers the whole table and still tells rows apart, because each failure message gives the
// class, the member and the kind name.
TEST(BindingCoverageTest, CoreEngineAndHostMembersAreExposed) { kxtest::ExpectExposed(kExposed); }

// Shows that the binder's lookups can answer no. If they answered yes to everything, the binder
// pass of every table test would succeed without proving anything. The binder is asked directly
// instead of through ExpectExposed, because a missing row there records a failure in the running
// test, and this test would then fail for doing its job. The script that inspects a fresh state is
// not exercised here.
TEST(BindingCoverageTest, AMissingMemberIsReported) {
  // This is the same default binder that ExpectExposed consults, so the answers below speak for
  // the lookup the tables depend on. A separately built binder could lack these names simply
  // because nothing had been registered in it.
  const Binder& binder = Binder::Default();
  // The class is real and the member is not: the table lists x, y and z for Vector3, while w has
  // rows under Vector4 and Quaternion. A lookup that searched by member name and ignored the class
  // would find one of those and wrongly answer true. Only the member is off here, since kField is
  // the kind that x, y and z have.
  EXPECT_FALSE(binder.HasMember("Vector3", "w", kField));
  // Class and member both exist, but the table lists Vector3.x as a field and this asks for a
  // property. If the kind were ignored, a member that changed from field to property, or from
  // static to instance, would still satisfy its old row. The two Vector3.Normalize rows would also
  // become one and the same question, and losing either overload would go unseen.
  EXPECT_FALSE(binder.HasMember("Vector3", "x", kProp));  // the kind matters
  // An unknown class must give a plain false, not an exception or a match found elsewhere. The
  // member name is deliberately a common one: x is a field of both Vector2 and Vector3, so the
  // class name is the only thing that can make this answer false.
  EXPECT_FALSE(binder.HasMember("Nowhere", "x", kField));
  // Enum values go through their own lookup, so the three checks above say nothing about it. Space
  // is a listed enum with World and Self, which leaves the value name as the one wrong part. An
  // answer based on the enum's existence alone would be true and fail here.
  EXPECT_FALSE(binder.HasEnumValue("Space", "Galaxy"));
}

}  // namespace

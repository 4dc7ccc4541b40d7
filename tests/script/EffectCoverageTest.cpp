// The effects that scripts see: the effect and warning managers' statics, every effect object
// member, the warning markers and their template table.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// The same name can stand under several classes and is checked for each: ShowWarning is a static
// of EffectWarningManager and an instance method of EffectWarningObject, and ENTITY_POOL_SIZE
// belongs to both managers. WarningSourceMap reaches scripts as a class of its own, with get_Item
// and set_Item listed as plain methods and Count as a property, so scripts read Count without
// calling it.
const Exposed kRows[] = {
    {"EffectManager", "GetEffectObject", kStatic},
    {"EffectManager", "ENTITY_POOL_SIZE", kStaticField},
    {"EffectManager", "OnEffectComplete", kStaticProp},
    {"EffectManager", "OnEffectPrepare", kStaticProp},
    {"EffectManager", "OnEffectProcess", kStaticProp},
    {"EffectObject", "Expired", kProp},
    {"EffectObject", "OwnerID", kProp},
    {"EffectObject", "EffectID", kProp},
    {"EffectObject", "SetModel", kMethod},
    {"EffectObject", "SetPosition", kMethod},
    {"EffectObject", "GetPosition", kMethod},
    {"EffectObject", "SetAngle", kMethod},
    {"EffectObject", "SetScale", kMethod},
    {"EffectObject", "SetParentAndXyz", kMethod},
    {"EffectObject", "GetContainer", kMethod},
    {"EffectObject", "SetLifeTime", kMethod},
    {"EffectObject", "SetProcessTime", kMethod},
    {"EffectObject", "SetPrepareTime", kMethod},
    {"EffectObject", "IsPrepare", kMethod},
    {"EffectObject", "IsProcess", kMethod},
    {"EffectObject", "IsComplete", kMethod},
    {"EffectObject", "MovePath", kMethod},
    {"EffectObject", "SetStartAndTarget", kMethod},
    {"EffectObject", "Update", kMethod},
    {"EffectObject", "Reset", kMethod},
    {"EffectWarningManager", "ShowWarning", kStatic},
    {"EffectWarningManager", "ClearAll", kStatic},
    {"EffectWarningManager", "ENTITY_POOL_SIZE", kStaticField},
    {"EffectWarningObject", "ShowWarning", kMethod},
    {"EffectWarningObject", "Update", kMethod},
    {"EffectWarningObject", "Complete", kMethod},
    {"EffectWarningObject", "IsComplete", kMethod},
    {"EffectWarningObject", "Reset", kMethod},
    {"EffectWarningObject", "Destory", kMethod},
    {"EffectWarningObject", "ShapeType", kProp},
    {"EffectWarningObject", "WarningObject_Sources", kStaticProp},
    {"WarningSourceMap", "New", kCtor},
    {"WarningSourceMap", "get_Item", kMethod},
    {"WarningSourceMap", "set_Item", kMethod},
    {"WarningSourceMap", "ContainsKey", kMethod},
    {"WarningSourceMap", "Remove", kMethod},
    {"WarningSourceMap", "Clear", kMethod},
    {"WarningSourceMap", "Count", kProp},
};

// In the fresh state only four of these rows must show a function: GetEffectObject, the manager's
// ShowWarning, ClearAll and WarningSourceMap.New. The others need just their class table there, so
// the binder pass is what catches a lost EffectObject method.
TEST(EffectCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace

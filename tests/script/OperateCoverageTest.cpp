// The operation marks that scripts see: the operate manager's class-wide operations, its shapes and
// the skill mark it hands out.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// Lists the operate members that scripts use and passes them to the exposure check in a single
// test, without drawing or moving a mark. The manager's own rows are all class-wide, split into
// calls (kStatic), properties (kStaticProp) and one plain field (kStaticField). The nested shape
// enum and mark object are named with a dot after the outer class. ShowMarkEffect and SetIsValid
// occur twice, as kStatic on the manager and as kMethod on the mark object, so a row is identified
// by its class as well as its member name.
const Exposed kRows[] = {
    {"OperateManager", "InitArea", kStatic},
    {"OperateManager", "SetOperateAreaPosition", kStatic},
    {"OperateManager", "ShowArea", kStatic},
    {"OperateManager", "HideArea", kStatic},
    {"OperateManager", "PlayAreaAni", kStatic},
    {"OperateManager", "DestroyArea", kStatic},
    {"OperateManager", "Destory", kStatic},
    {"OperateManager", "GetClickGround", kStatic},
    {"OperateManager", "SetPosition", kStatic},
    {"OperateManager", "SetVisible", kStatic},
    {"OperateManager", "HideMark", kStatic},
    {"OperateManager", "GetValidMinSreenY", kStatic},
    {"OperateManager", "WorldToScreenPoint", kStatic},
    {"OperateManager", "ShowMarkEffect", kStatic},
    {"OperateManager", "FetchMarkObject", kStatic},
    {"OperateManager", "SetIsValid", kStatic},
    {"OperateManager", "SkillMarkDestroy", kStatic},
    {"OperateManager", "ShowTransfer", kStatic},
    {"OperateManager", "GetTransferStartPostion", kStatic},
    {"OperateManager", "SetTransferTargetPosition", kStatic},
    {"OperateManager", "GetTransferTargetPosition", kStatic},
    {"OperateManager", "ShowPathMark", kStatic},
    {"OperateManager", "GetPaths", kStatic},
    {"OperateManager", "SetSkillEffectVisile", kStatic},
    {"OperateManager", "AreaScaleX", kStaticProp},
    {"OperateManager", "AreaSubType", kStaticProp},
    {"OperateManager", "LineMaterial", kStaticField},
    {"OperateManager.ShapeType", "Point", kEnum},
    {"OperateManager.ShapeType", "Circle", kEnum},
    {"OperateManager.ShapeType", "Sector", kEnum},
    {"OperateManager.ShapeType", "Rectangle", kEnum},
    {"OperateManager.ShapeType", "Line", kEnum},
    {"OperateManager.ShapeType", "Rectangle_Vertical", kEnum},
    {"OperateManager.MarkEffectObject", "ShowMarkEffect", kMethod},
    {"OperateManager.MarkEffectObject", "SetIsValid", kMethod},
    {"OperateManager.MarkEffectObject", "Destroy", kMethod},
};

// The table sits in an unnamed namespace, as in the other coverage tests, so each file can call
// its own table kRows without clashing when they are linked into one program.
TEST(OperateCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace

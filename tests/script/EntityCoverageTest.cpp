// The entities that scripts see: the manager's statics and every entity member.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// Lists the entity manager and entity object members that scripts use and checks that the bindings
// expose them. A row holds the script class name, the member name and the kind of access, which
// keeps properties, fields, methods and statics apart. The test passes the whole table to
// kxtest::ExpectExposed, so covering a new member takes one more row. Names are plain strings that
// the compiler cannot check against the bound classes: they have to match the script-side spelling
// letter for letter, StopAnimatior included.
const Exposed kRows[] = {
    {"EntityManager", "Get", kStatic},
    {"EntityManager", "DeadComplete", kStatic},
    {"EntityManager", "DeadActionOverCallBack", kStaticProp},
    {"EntityManager", "ENTITY_POOL_SIZE", kStaticField},
    {"EntityManager", "ENTITY_SHADOW", kStaticField},
    {"EntityObject", "ID", kProp},
    {"EntityObject", "Expired", kProp},
    {"EntityObject", "Position", kProp},
    {"EntityObject", "GizmosColor", kProp},
    {"EntityObject", "Radius", kProp},
    {"EntityObject", "TerrainType", kProp},
    {"EntityObject", "MoveSpeed", kProp},
    {"EntityObject", "MoveSpeedAdd", kProp},
    {"EntityObject", "JumpSpeedAdd", kProp},
    {"EntityObject", "m_jumpSpeedAdd", kField},
    {"EntityObject", "SetEntityType", kMethod},
    {"EntityObject", "Reset", kMethod},
    {"EntityObject", "Update", kMethod},
    {"EntityObject", "SetEntityModel", kMethod},
    {"EntityObject", "GetContainer", kMethod},
    {"EntityObject", "SetDirection", kMethod},
    {"EntityObject", "SetAnimator", kMethod},
    {"EntityObject", "StopAnimatior", kMethod},
    {"EntityObject", "ContinueAnimatior", kMethod},
    {"EntityObject", "UpdateAnimatorSpeed", kMethod},
    {"EntityObject", "ResetAnimationSpeed", kMethod},
    {"EntityObject", "ResetAnimatior", kMethod},
    {"EntityObject", "PlayAppear", kMethod},
    {"EntityObject", "PlayIdle", kMethod},
    {"EntityObject", "PlayIdleAction", kMethod},
    {"EntityObject", "PlayMoveAction", kMethod},
    {"EntityObject", "PlayAttackAction", kMethod},
    {"EntityObject", "PlayHurtAction", kMethod},
    {"EntityObject", "PlayLoseAction", kMethod},
    {"EntityObject", "PlayDeadAction", kMethod},
    {"EntityObject", "GetXYZ", kMethod},
    {"EntityObject", "GetNodeXZ", kMethod},
    {"EntityObject", "SetPosition", kMethod},
    {"EntityObject", "SetY", kMethod},
    {"EntityObject", "Teleport", kMethod},
    {"EntityObject", "SetOrient", kMethod},
    {"EntityObject", "SetAttackDir", kMethod},
    {"EntityObject", "GetRotationY", kMethod},
    {"EntityObject", "SetRotationY", kMethod},
    {"EntityObject", "StartRunMovement", kMethod},
    {"EntityObject", "StartRushMovement", kMethod},
    {"EntityObject", "StartPullBackMovement", kMethod},
    {"EntityObject", "StartPullWalkMovement", kMethod},
    {"EntityObject", "MoveTo", kMethod},
    {"EntityObject", "MoveToEx", kMethod},
    {"EntityObject", "StopMove", kMethod},
    {"EntityObject", "StopMoveEx", kMethod},
    {"EntityObject", "UpdateMove", kMethod},
    {"EntityObject", "SetLocalScale", kMethod},
    {"EntityObject", "Hurt", kMethod},
    {"EntityObject", "UpdateHurt", kMethod},
    {"EntityObject", "UpdateMaterial", kMethod},
    {"EntityObject", "UpdateBuildingDeadMaterial", kMethod},
    {"EntityObject", "GetBindPoint", kMethod},
    {"EntityObject", "GetBindPointByIndex", kMethod},
    {"EntityObject", "GetBindPointXYZ", kMethod},
    {"EntityObject", "GetBindPointXYZByIndex", kMethod},
    {"EntityObject", "GetBindPointAndXYZ", kMethod},
    {"EntityObject", "GetBindPointAndXYZByIndex", kMethod},
    {"EntityObject", "SetMoveAudioCfg", kMethod},
    {"EntityObject", "PlayMoveAudio", kMethod},
};

// The array goes in by name without a count, so the number of rows is free to change. Rows state
// presence and kind, not behaviour: no entity is created in this test. JumpSpeedAdd and
// m_jumpSpeedAdd are separate rows because one is a property and the other a field, so both names
// have to stay bound.
TEST(EntityCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace

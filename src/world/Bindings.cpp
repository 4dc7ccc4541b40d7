// The world presentation that scripts reach: the entities, the material variants, the grid map's
// class-wide operations, the operation marks, the trajectories, the effects and the warning markers,
// the camera manager, shakes and the chapter carousel, and the timeline callbacks of animators' and
// legacy animations' clips; the content classes (the trajectory preview, the overhead bars' and the
// damage numbers' assets, the shake presets) are registered here too.

#include "script/binding/Bind.h"
#include "script/binding/Registrations.h"
#include "world/AnimationEventReceiver.h"
#include "world/AnimationExtensions.h"
#include "world/AnimatorExtensions.h"
#include "world/CameraAroundBall.h"
#include "world/CameraManager.h"
#include "world/CameraShake.h"
#include "world/ColorCorrectionCurves.h"
#include "world/DamageAsset.h"
#include "world/DamageManager.h"
#include "world/DisableImageEffect.h"
#include "world/EffectColor.h"
#include "world/EffectManager.h"
#include "world/EffectObject.h"
#include "world/EffectWarningManager.h"
#include "world/EffectWarningObject.h"
#include "world/EntityAnimationEventReceiver.h"
#include "world/EntityManager.h"
#include "world/EntityObject.h"
#include "world/FXRectMask.h"
#include "world/FastBloom.h"
#include "world/FastVignette.h"
#include "world/HLightning.h"
#include "world/KXEffectBase.h"
#include "world/KXEffectBillboard.h"
#include "world/KXEffectRester.h"
#include "world/KXWeaponTrail.h"
#include "world/MapManager.h"
#include "world/MaterialManager.h"
#include "world/MaterialObject.h"
#include "world/ModelProcessAsset.h"
#include "world/MUDAsset.h"
#include "world/MUDManager.h"
#include "world/OperateManager.h"
#include "world/PostEffectAsset.h"
#include "world/SkillCircleAlert.h"
#include "world/SkyBoxUtil.h"
#include "world/TrajectoryManager.h"
#include "world/TrajectoryObject.h"
#include "world/TrajectoryPreview.h"
#include "world/TranformContraint.h"
#include "world/UVLightmapRoot.h"

namespace kx {

namespace {

using lua::InOut;
using lua::Out;
using lua::Pick;

// Exposes the entity manager and the entity class to scripts. C++ methods with out parameters are
// wrapped in lambdas that begin with self, and the numbers in Out are zero-based parameter
// positions with self at 0. For GetXYZ, Out<1, 2, 3> marks x, y and z, so a script passes none of
// them and writes x, y, z = entity:GetXYZ().
void BindEntities(lua::Binder& binder) {
  using E = EntityObject;
  using engine::GameObject;
  using engine::Transform;
  using engine::Vector3;
  // The lambda around DeadComplete fixes the script's call to one argument, the shared entity
  // handle. DeadActionOverCallBack goes through a getter and a setter, while the two ENTITY_
  // values are bound by the address of the static variable itself.
  binder.Class<EntityManager>("EntityManager")
      .Base<engine::Component>()
      .StaticMethod("Get", &EntityManager::Get)
      .StaticMethod("DeadComplete", [](const std::shared_ptr<E>& entity) { EntityManager::DeadComplete(entity); })
      .StaticProperty("DeadActionOverCallBack", &EntityManager::GetDeadActionOverCallBack,
                      &EntityManager::SetDeadActionOverCallBack)
      .StaticField("ENTITY_POOL_SIZE", &EntityManager::ENTITY_POOL_SIZE)
      .StaticField("ENTITY_SHADOW", &EntityManager::ENTITY_SHADOW);

  // An Overload adds a further C++ signature to the Method named just before it, so the two must
  // stay together when entries are moved. Pick chooses one member out of an overloaded set by its
  // exact signature. The quoted names are what scripts call, so a name such as StopAnimatior has
  // to keep its spelling here even if the C++ method is renamed. Position has a getter only and is
  // changed through SetPosition. A write to the field m_jumpSpeedAdd does not pass through
  // SetJumpSpeedAdd, as one to the property JumpSpeedAdd does.
  binder.Class<E>("EntityObject")
      // identity and life
      .Property("ID", &E::GetID, &E::SetID)
      .Property("Expired", &E::GetExpired, &E::SetExpired)
      .Method("SetEntityType", &E::SetEntityType)
      .Method("Reset", &E::Reset)
      .Method("Update", &E::Update)
      // model
      .Method("SetEntityModel", &E::SetEntityModel)
      .Method("GetContainer", &E::GetContainer)
      .Method("SetDirection", &E::SetDirection)
      // animation
      .Method("SetAnimator", &E::SetAnimator)
      .Method("StopAnimatior", &E::StopAnimatior)
      .Method("ContinueAnimatior", &E::ContinueAnimatior)
      .Method("UpdateAnimatorSpeed", &E::UpdateAnimatorSpeed)
      .Method("ResetAnimationSpeed", &E::ResetAnimationSpeed)
      .Method("ResetAnimatior", &E::ResetAnimatior)
      .Method("PlayAppear", &E::PlayAppear)
      .Method("PlayIdle", &E::PlayIdle)
      .Method("PlayIdleAction", &E::PlayIdleAction)
      .Method("PlayMoveAction", &E::PlayMoveAction)
      .Method("PlayAttackAction", Pick<void()>(&E::PlayAttackAction))
      .Overload(Pick<void(int)>(&E::PlayAttackAction))
      .Overload(Pick<void(const std::string&)>(&E::PlayAttackAction))
      .Method("PlayHurtAction", &E::PlayHurtAction)
      .Method("PlayLoseAction", &E::PlayLoseAction)
      .Method("PlayDeadAction", &E::PlayDeadAction)
      // position and facing
      .Property("Position", &E::GetPosition)
      .Method("GetXYZ", [](E& self, float& x, float& y, float& z) { self.GetXYZ(x, y, z); }, Out<1, 2, 3>{})
      .Method("GetNodeXZ", [](E& self, int& x, int& z) { self.GetNodeXZ(x, z); }, Out<1, 2>{})
      .Method("SetPosition", Pick<void(const Vector3&)>(&E::SetPosition))
      .Overload(Pick<void(float, float)>(&E::SetPosition))
      .Overload(Pick<void(float, float, float)>(&E::SetPosition))
      .Method("SetY", &E::SetY)
      .Method("Teleport", &E::Teleport)
      .Method("SetOrient", &E::SetOrient)
      .Method("SetAttackDir", Pick<void(const Vector3&)>(&E::SetAttackDir))
      .Overload(Pick<void(float, float)>(&E::SetAttackDir))
      .Method("GetRotationY", &E::GetRotationY)
      .Method("SetRotationY", &E::SetRotationY)
      // movement
      .Method("StartRunMovement", &E::StartRunMovement)
      .Method("StartRushMovement", &E::StartRushMovement)
      .Method("StartPullBackMovement", &E::StartPullBackMovement)
      .Method("StartPullWalkMovement", &E::StartPullWalkMovement)
      .Method("MoveTo", Pick<void(float, float, float, int)>(&E::MoveTo))
      .Overload(Pick<void(float, float, int)>(&E::MoveTo))
      .Overload(Pick<void(const Vector3&, int)>(&E::MoveTo))
      .Overload(Pick<void(const Vector3&)>(&E::MoveTo))
      .Method("MoveToEx", &E::MoveToEx)
      .Method("StopMove", &E::StopMove)
      .Method("StopMoveEx", &E::StopMoveEx)
      .Method("UpdateMove", &E::UpdateMove)
      // scale, hurt, material
      .Method("SetLocalScale", &E::SetLocalScale)
      .Method("Hurt", &E::Hurt)
      .Method("UpdateHurt", &E::UpdateHurt)
      .Method("UpdateMaterial", &E::UpdateMaterial)
      .Method("UpdateBuildingDeadMaterial", &E::UpdateBuildingDeadMaterial)
      // bind points
      .Method("GetBindPoint", &E::GetBindPoint)
      .Method("GetBindPointByIndex", &E::GetBindPointByIndex)
      .Method("GetBindPointXYZ",
              [](E& self, const std::string& name, GameObject* target, float& x, float& y, float& z) {
                // The script supplies name and target, at positions 1 and 2; the call fills 3 to
                // 5, which come back as the results.
                self.GetBindPointXYZ(name, target, x, y, z);
              },
              Out<3, 4, 5>{})
      .Method("GetBindPointXYZByIndex",
              [](E& self, int index, GameObject* target, float& x, float& y, float& z) {
                // An index replaces the name at position 1, so the out positions are the same as
                // in the form by name.
                self.GetBindPointXYZByIndex(index, target, x, y, z);
              },
              Out<3, 4, 5>{})
      .Method("GetBindPointAndXYZ",
              [](E& self, const std::string& name, GameObject* target, Transform*& t, float& x, float& y, float& z) {
                // The transform is an out value too, so the marked range starts at 3 and covers
                // four results: t, x, y, z = entity:GetBindPointAndXYZ(name, target).
                self.GetBindPointAndXYZ(name, target, t, x, y, z);
              },
              Out<3, 4, 5, 6>{})
      .Method("GetBindPointAndXYZByIndex",
              [](E& self, int index, GameObject* target, Transform*& t, float& x, float& y, float& z) {
                // As in the form by name, t comes first among the results and the coordinates
                // follow it.
                self.GetBindPointAndXYZByIndex(index, target, t, x, y, z);
              },
              Out<3, 4, 5, 6>{})
      // sound
      .Method("SetMoveAudioCfg", &E::SetMoveAudioCfg)
      .Method("PlayMoveAudio", &E::PlayMoveAudio)
      // stored values
      .Property("GizmosColor", &E::GetGizmosColor)
      .Property("Radius", &E::GetRadius, &E::SetRadius)
      .Property("TerrainType", &E::GetTerrainType, &E::SetTerrainType)
      .Property("MoveSpeed", &E::GetMoveSpeed, &E::SetMoveSpeed)
      .Property("MoveSpeedAdd", &E::GetMoveSpeedAdd, &E::SetMoveSpeedAdd)
      .Property("JumpSpeedAdd", &E::GetJumpSpeedAdd, &E::SetJumpSpeedAdd)
      .Field("m_jumpSpeedAdd", &E::m_jumpSpeedAdd);
}

// Everything bound here is static, so a script calls it on the class and needs no MaterialManager
// instance. The string "Destory" is the name scripts have to use, whatever the C++ side is called.
void BindMaterials(lua::Binder& binder) {
  using M = MaterialManager;
  binder.Class<M>("MaterialManager")
      .Base<engine::Component>()
      .StaticMethod("SetCampColor", &M::SetCampColor)
      .StaticMethod("SetModelColor", &M::SetModelColor)
      .StaticMethod("UpdateMonsterMaterial", &M::UpdateMonsterMaterial)
      .StaticMethod("UpdateBuildingMaterial", &M::UpdateBuildingMaterial)
      .StaticMethod("UpdateBuildingDeadMaterial", &M::UpdateBuildingDeadMaterial)
      .StaticMethod("Destory", &M::Destory);
}

void BindMaps(lua::Binder& binder) {
  using M = MapManager;
  using Path = std::vector<engine::Vector3>;
  // The two CalculatePath signatures differ only in the type of the four coordinates, so the kind
  // of number a script passes decides what they mean: (1.5, 2.5, 8.5, 9.5, path) are world points
  // and (3, 4, 16, 19, path) are cells. The path is InOut, so it is passed in and also returned;
  // the count is Out and is only returned. A call thus has five arguments and three results, with
  // the bool first.
  binder.Class<M>("MapManager")
      .Base<engine::Component>()
      .StaticMethod("OpenMapData", &M::OpenMapData)
      .StaticMethod("ClearUserdata", &M::ClearUserdata)
      // ok, path, count = CalculatePath(sx, sz, dx, dz, path): floats are world points, integers cells.
      .StaticMethod("CalculatePath", Pick<bool(float, float, float, float, Path&, std::int32_t&)>(&M::CalculatePath),
                    InOut<4>{}, Out<5>{})
      .Overload(Pick<bool(std::int32_t, std::int32_t, std::int32_t, std::int32_t, Path&, std::int32_t&)>(&M::CalculatePath),
                InOut<4>{}, Out<5>{})
      .StaticMethod("SetCellsFlag", &M::SetCellsFlag)
      .StaticMethod("GetCellXZ", &M::GetCellXZ, Out<2, 3>{})  // x, z = GetCellXZ(wx, wz)
      .StaticMethod("GetXZ", &M::GetXZ, Out<2, 3>{});         // x, z = GetXZ(cx, cz)
}

// Binds the manager, then its nested shape enum and mark class under dotted names that follow
// their nesting in C++.
void BindOperateMarks(lua::Binder& binder) {
  using O = OperateManager;
  using Mark = O::MarkEffectObject;
  // These are static functions without a self, so the Out numbers start at the first real
  // parameter: GetTransferStartPostion has only its two results, at 0 and 1, while GetClickGround
  // has sx, sy and camera at 0 to 2 and its results at 3 and 4. SetSkillEffectVisile takes a bool
  // alone or an int followed by a bool, and the number of arguments tells the two apart.
  binder.Class<O>("OperateManager")
      .Base<engine::Component>()
      // skill area
      .StaticMethod("InitArea", &O::InitArea)
      .StaticMethod("SetOperateAreaPosition", &O::SetOperateAreaPosition)
      .StaticMethod("ShowArea", &O::ShowArea)
      .StaticMethod("HideArea", &O::HideArea)
      .StaticMethod("PlayAreaAni", &O::PlayAreaAni)
      .StaticMethod("DestroyArea", &O::DestroyArea)
      .StaticProperty("AreaScaleX", &O::GetAreaScaleX, &O::SetAreaScaleX)
      .StaticProperty("AreaSubType", &O::GetAreaSubType, &O::SetAreaSubType)
      // skill marks
      .StaticMethod("ShowMarkEffect", &O::ShowMarkEffect)
      .StaticMethod("FetchMarkObject", &O::FetchMarkObject)
      .StaticMethod("SetIsValid", &O::SetIsValid)
      .StaticMethod("SkillMarkDestroy", &O::SkillMarkDestroy)
      // indexed: above 0 a skill mark, -2 transfer, -1 path
      .StaticMethod("SetPosition", &O::SetPosition)
      .StaticMethod("SetVisible", &O::SetVisible)
      .StaticMethod("HideMark", &O::HideMark)
      // transfer and path marks
      .StaticMethod("ShowTransfer", &O::ShowTransfer)
      .StaticMethod("ShowPathMark", &O::ShowPathMark)
      .StaticMethod("GetTransferStartPostion", &O::GetTransferStartPostion, Out<0, 1>{})    // x, z
      .StaticMethod("SetTransferTargetPosition", &O::SetTransferTargetPosition)
      .StaticMethod("GetTransferTargetPosition", &O::GetTransferTargetPosition, Out<0, 1>{})  // x, z
      .StaticMethod("GetPaths", &O::GetPaths)
      .StaticMethod("SetSkillEffectVisile", Pick<void(bool)>(&O::SetSkillEffectVisile))
      .Overload(Pick<void(int, bool)>(&O::SetSkillEffectVisile))
      .StaticMethod("Destory", &O::Destory)
      // screen and ground: ok, x, z = GetClickGround(sx, sy, camera); sx, sy = WorldToScreenPoint(x, z)
      .StaticMethod("GetClickGround", &O::GetClickGround, Out<3, 4>{})
      .StaticMethod("GetValidMinSreenY", &O::GetValidMinSreenY)
      .StaticMethod("WorldToScreenPoint", &O::WorldToScreenPoint, Out<2, 3>{})
      .StaticField("LineMaterial", &O::LineMaterial);
  // Names and values are paired by hand, so a new ShapeType stays unknown to scripts until it gets
  // a line here.
  binder.Enum<O::ShapeType>("OperateManager.ShapeType")
      .Value("Point", O::ShapeType::Point)
      .Value("Circle", O::ShapeType::Circle)
      .Value("Sector", O::ShapeType::Sector)
      .Value("Rectangle", O::ShapeType::Rectangle)
      .Value("Line", O::ShapeType::Line)
      .Value("Rectangle_Vertical", O::ShapeType::Rectangle_Vertical);
  // ShowMarkEffect and SetIsValid also exist as static calls on the manager; the ones here act on
  // the single mark they are called on.
  binder.Class<Mark>("OperateManager.MarkEffectObject")
      .Method("ShowMarkEffect", &Mark::ShowMarkEffect)
      .Method("SetIsValid", &Mark::SetIsValid)
      .Method("Destroy", &Mark::Destroy);
}

// Binds the manager that starts trajectories and the object that stands for one of them. Play
// returns a shared_ptr, so a script that keeps the handle shares ownership of the trajectory, and
// the object stays valid for as long as the handle is held.
void BindTrajectories(lua::Binder& binder) {
  using M = TrajectoryManager;
  using T = TrajectoryObject;
  using engine::GameObject;
  using engine::Transform;
  using engine::Vector3;
  using Handle = std::shared_ptr<T>;
  // The Play forms agree in their first four parameters and differ in what follows: three floats,
  // a Vector3 or a Transform. Each Pick must repeat the full signature, return type included, or
  // it matches no member.
  binder.Class<M>("TrajectoryManager")
      .Base<engine::Component>()
      .StaticMethod("Play", Pick<Handle(int, int, GameObject*, int, float, float, float)>(&M::Play))
      .Overload(Pick<Handle(int, int, GameObject*, int, const Vector3&)>(&M::Play))
      .Overload(Pick<Handle(int, int, GameObject*, int, Transform*)>(&M::Play))
      .StaticProperty("OnTrajectoryComplete", [] { return M::Callback(); }, &M::SetOnTrajectoryComplete)
      .StaticField("TRAJECTORY_POOL_SIZE", &M::TRAJECTORY_POOL_SIZE);

  // The two Start forms differ in the fourth parameter, a fixed Vector3 or a Transform. Scripts
  // can set Expired, but TimeRemain, Finished, Position, Rotation and Transform have no setter
  // here.
  binder.Class<T>("TrajectoryObject")
      .Method("SetMovingObject", &T::SetMovingObject)
      .Method("SetConfig", &T::SetConfig)
      .Method("Start", Pick<void(int, int, const Vector3&, const Vector3&, T::ReachCallback)>(&T::Start))
      .Overload(Pick<void(int, int, const Vector3&, Transform*, T::ReachCallback)>(&T::Start))
      .Method("UpdateTotleTime", &T::UpdateTotleTime)
      .Method("Stop", &T::Stop)
      .Method("AlignTransform", &T::AlignTransform)
      .Method("Update", &T::Update)
      .Method("Reset", &T::Reset)
      .Method("Destroy", &T::Destroy)
      .Property("TimeRemain", &T::GetTimeRemain)
      .Property("Expired", &T::GetExpired, &T::SetExpired)
      .Property("Finished", &T::GetFinished)
      .Property("Position", &T::GetPosition)
      .Property("Rotation", &T::GetRotation)
      .Property("Transform", &T::GetTransform);
}

void BindEffects(lua::Binder& binder) {
  using E = EffectObject;
  using engine::GameObject;
  using engine::Transform;
  using engine::Vector3;
  // The callbacks for prepare, process and complete are class-wide properties, so one assignment
  // serves the whole manager and replaces what was assigned before; they are not set per effect.
  binder.Class<EffectManager>("EffectManager")
      .Base<engine::Component>()
      .StaticMethod("GetEffectObject", &EffectManager::GetEffectObject)
      .StaticField("ENTITY_POOL_SIZE", &EffectManager::ENTITY_POOL_SIZE)
      .StaticProperty("OnEffectComplete", &EffectManager::GetOnEffectComplete, &EffectManager::SetOnEffectComplete)
      .StaticProperty("OnEffectPrepare", &EffectManager::GetOnEffectPrepare, &EffectManager::SetOnEffectPrepare)
      .StaticProperty("OnEffectProcess", &EffectManager::GetOnEffectProcess, &EffectManager::SetOnEffectProcess);

  // GetPosition has a form that returns a Vector3 and one that fills three floats. The second is
  // marked InOut rather than Out so that the script passes three placeholder numbers; with Out
  // both forms would be called without arguments and could not be told apart. The const inside
  // Pick<Vector3() const> is part of the signature and is needed to match the const member.
  // SetPosition is chosen by the arguments too: two floats, three floats or a Vector3.
  binder.Class<E>("EffectObject")
      .Property("Expired", &E::GetExpired, &E::SetExpired)
      .Property("OwnerID", &E::GetOwnerID, &E::SetOwnerID)
      .Property("EffectID", &E::GetEffectID, &E::SetEffectID)
      .Method("SetModel", &E::SetModel)
      .Method("SetPosition", Pick<void(float, float, float)>(&E::SetPosition))
      .Overload(Pick<void(const Vector3&)>(&E::SetPosition))
      .Overload(Pick<void(float, float)>(&E::SetPosition))
      .Method("GetPosition", Pick<Vector3() const>(&E::GetPosition))
      // x, y, z = effect:GetPosition(0, 0, 0): the out form.
      .Overload([](E& self, float& x, float& y, float& z) { self.GetPosition(x, y, z); }, InOut<1, 2, 3>{})
      .Method("SetAngle", Pick<void(int)>(&E::SetAngle))
      .Overload(Pick<void(const engine::Quaternion&)>(&E::SetAngle))
      .Method("SetScale", &E::SetScale)
      .Method("SetParentAndXyz", Pick<void(float, float, float)>(&E::SetParentAndXyz))
      .Overload(Pick<void(float, float, float, Transform*)>(&E::SetParentAndXyz))
      .Overload(Pick<void(float, float, float, GameObject*)>(&E::SetParentAndXyz))
      .Method("GetContainer", &E::GetContainer)
      .Method("SetLifeTime", &E::SetLifeTime)
      .Method("SetProcessTime", &E::SetProcessTime)
      .Method("SetPrepareTime", &E::SetPrepareTime)
      .Method("IsPrepare", &E::IsPrepare)
      .Method("IsProcess", &E::IsProcess)
      .Method("IsComplete", &E::IsComplete)
      .Method("MovePath", &E::MovePath)
      .Method("SetStartAndTarget", Pick<void(Transform*, Transform*)>(&E::SetStartAndTarget))
      .Overload(Pick<void(GameObject*, GameObject*)>(&E::SetStartAndTarget))
      .Method("Update", &E::Update)
      .Method("Reset", &E::Reset);
}

// Binds the warning manager, the table type for the templates and the single warning object. The
// table has a constructor, so a script can create one and fill it with set_Item.
void BindWarnings(lua::Binder& binder) {
  using W = EffectWarningObject;
  binder.Class<EffectWarningManager>("EffectWarningManager")
      .Base<engine::Component>()
      .StaticMethod("ShowWarning", &EffectWarningManager::ShowWarning)
      .StaticMethod("ClearAll", &EffectWarningManager::ClearAll)
      .StaticField("ENTITY_POOL_SIZE", &EffectWarningManager::ENTITY_POOL_SIZE);

  // The templates by shape type, as an int-keyed table.
  binder.Class<WarningSourceMap>("WarningSourceMap")
      .Ctor<>()
      .Method("get_Item", &WarningSourceMap::get_Item)
      .Method("set_Item", &WarningSourceMap::set_Item)
      .Method("ContainsKey", &WarningSourceMap::ContainsKey)
      .Method("Remove", &WarningSourceMap::Remove)
      .Method("Clear", &WarningSourceMap::Clear)
      .Property("Count", &WarningSourceMap::GetCount);

  // ShapeType belongs to one warning object, whereas WarningObject_Sources is static: assigning it
  // changes the templates for every warning object, not just for one.
  binder.Class<W>("EffectWarningObject")
      .Method("ShowWarning", &W::ShowWarning)
      .Method("Update", &W::Update)
      .Method("Complete", &W::Complete)
      .Method("IsComplete", &W::IsComplete)
      .Method("Reset", &W::Reset)
      .Method("Destory", &W::Destory)
      .Property("ShapeType", &W::GetShapeType, &W::SetShapeType)
      .StaticProperty("WarningObject_Sources", &W::GetWarningObject_Sources, &W::SetWarningObject_Sources);
}

// The overhead bars and the flying damage numbers serve components rather than scripts; the least
// a script-led battle needs is bound: follow a unit (again to change its bar), stop following it,
// and show a number.
void BindOverheads(lua::Binder& binder) {
  // Both AddFollow calls have the same counterpart, RemoveFollow, so a script need not remember
  // which of them it used for a unit.
  binder.Class<MUDManager>("MUDManager")
      .Base<engine::Component>()
      .StaticMethod("AddFollowMonster", &MUDManager::AddFollowMonster)
      .StaticMethod("AddFollowBuilding", &MUDManager::AddFollowBuilding)
      .StaticMethod("RemoveFollow", &MUDManager::RemoveFollow);
  binder.Class<DamageManager>("DamageManager")
      .Base<engine::Component>()
      .StaticMethod("ShowDamage", &DamageManager::ShowDamage);
}

// Binds three classes of different kinds: CameraManager is reached through static calls only,
// while CameraShake and CameraAroundBall are components whose methods need an instance.
void BindCamera(lua::Binder& binder) {
  using M = CameraManager;
  using B = CameraAroundBall;
  // Spellings such as SetAnimatoinName and PlayResuleAnimation are part of the interface that
  // scripts use, so they must be kept as they stand.
  binder.Class<M>("CameraManager")
      .Base<engine::Component>()
      .StaticMethod("HideCamera", &M::HideCamera)
      .StaticMethod("ShowCamera", &M::ShowCamera)
      .StaticMethod("SetQuality", &M::SetQuality)
      .StaticMethod("UpdatePostEffectID", &M::UpdatePostEffectID)
      .StaticMethod("SwitchReady", &M::SwitchReady)
      .StaticMethod("SwitchComplete", &M::SwitchComplete)
      .StaticMethod("OpenLayer", &M::OpenLayer)
      .StaticMethod("HideLayer", &M::HideLayer)
      .StaticMethod("SetAnimatoinName", &M::SetAnimatoinName)
      .StaticMethod("PlayEnterAnimaton", &M::PlayEnterAnimaton)
      .StaticMethod("PlayResuleAnimation", &M::PlayResuleAnimation)
      .StaticMethod("Shake", &M::Shake)
      .StaticMethod("ShakeUI", &M::ShakeUI);
  // As with the shape types, a quality level added in C++ has to be added here by hand before
  // scripts can name it.
  binder.Enum<M::QualityTypes>("CameraManager.QualityTypes")
      .Value("Low", M::QualityTypes::Low)
      .Value("Medium", M::QualityTypes::Medium)
      .Value("High", M::QualityTypes::High);

  // Shake here works on one component; the manager's static Shake is a separate entry with its own
  // parameters.
  binder.Class<CameraShake>("CameraShake")
      .Base<engine::Component>()
      .Method("Shake", &CameraShake::Shake)
      .Method("UpdateShakeTwo", &CameraShake::UpdateShakeTwo);

  // The three values at the end are bound as plain fields, so a script's write changes the member
  // directly and no code runs in response.
  binder.Class<B>("CameraAroundBall")
      .Base<engine::Component>()
      .Method("RegisterRotateComplete",
              [](B& self, B::CameraRotateComplete::Function callBack, B::CameraRotateHalf::Function halfCallBack) {
                // Both callbacks arrive by value and are moved on, which spares a second copy of
                // each.
                self.RegisterRotateComplete(std::move(callBack), std::move(halfCallBack));
              })
      .Method("Init", &B::Init)
      .Method("SetPointerUpValue", &B::SetPointerUpValue)
      .Method("SetDragLength", &B::SetDragLength)
      .Field("speed", &B::speed)
      .Field("onechapterAngle", &B::onechapterAngle)
      .Field("m_oneChapterTime", &B::m_oneChapterTime);
}

// A script function as a timeline callback, known by the function itself so that the function that
// was bound unbinds it; nil is no callback (the extensions warn about it).
AnimationTimelineCallback TimelineCallback(const lua::LuaRef& function) {
  // The empty delegate travels down to BindOrUnbindCallback, which logs a warning and changes
  // nothing, so the script gets no error.
  if (function.IsEmpty()) return {};
  // Any other value that is not a function, a number for instance, is refused with an exception
  // instead of a warning.
  if (!function.IsFunction()) throw ArgumentException("a timeline callback is a function", "callback");
  using Caller = lua::detail::LuaCaller<void>;
  // Each call makes a new caller object, so comparing callers by address would never match a bind
  // with its unbind. The function's own identity is the key instead: binding f and later unbinding
  // f builds two callers with one identity, and the delegates compare equal. A script must
  // therefore keep the function it bound, since a similar function created later has another
  // identity and is not found.
  return AnimationTimelineCallback::FromShared(std::make_shared<Caller>(Caller{function.Counted()}), function.Identity());
}

// The extensions, each as a static member of its class and as a method of the animated component.
namespace animator_ext {
using A = AnimatorExtensions;
using engine::Animator;
using Fn = const lua::LuaRef&;
// The component is the first parameter of every wrapper in this namespace, which lets one function
// serve both as a static member, where the script passes the animator, and as a method, where it
// is the object before the colon.
engine::AnimationClip* GetAnimationClip(const Animator& a, int layer, const std::string& name) {
  return A::GetAnimationClip(a, layer, name);
}
// The script function is converted before the extension is entered, so an argument of the wrong
// type throws before any clip is looked up or changed.
void AddClipCallback(Animator& a, int layer, const std::string& name, float at, Fn f) {
  A::AddClipCallback(a, layer, name, at, TimelineCallback(f));
}
// Relies on the identity of f and on an equal position. A script number such as 0.1 is narrowed to
// the same float on both calls, so passing the same number again finds the callback.
void RemoveClipCallback(Animator& a, int layer, const std::string& name, float at, Fn f) {
  A::RemoveClipCallback(a, layer, name, at, TimelineCallback(f));
}
void AddClipStartCallback(Animator& a, int layer, const std::string& name, Fn f) {
  A::AddClipStartCallback(a, layer, name, TimelineCallback(f));
}
// Looks under position 0, so it also removes the same function when that was bound with
// AddClipCallback at 0.
void RemoveClipStartCallback(Animator& a, int layer, const std::string& name, Fn f) {
  A::RemoveClipStartCallback(a, layer, name, TimelineCallback(f));
}
void AddClipEndCallback(Animator& a, int layer, const std::string& name, Fn f) {
  A::AddClipEndCallback(a, layer, name, TimelineCallback(f));
}
// The clip must be among the layer's current clips when this runs; otherwise there are only
// warnings and the callback stays bound.
void RemoveClipEndCallback(Animator& a, int layer, const std::string& name, Fn f) {
  A::RemoveClipEndCallback(a, layer, name, TimelineCallback(f));
}
// Takes no layer, so it can bind to a clip that is not playing yet. In a script only the capital B
// and the argument list tell it from the layer form.
void AddClipEndCallBack(Animator& a, const std::string& name, Fn f) { A::AddClipEndCallBack(a, name, TimelineCallback(f)); }
// Undoes an end callback of either kind when both searches lead to the same clip, because what is
// stored does not record how the clip was found.
void RemoveClipEndCallBack(Animator& a, const std::string& name, Fn f) {
  A::RemoveClipEndCallBack(a, name, TimelineCallback(f));
}
// Binds at the given position in a clip found through the controller; the position is checked
// against the clip's length further down.
void AddClipCallBackWithLength(Animator& a, const std::string& name, float at, Fn f) {
  A::AddClipCallBackWithLength(a, name, at, TimelineCallback(f));
}
}  // namespace animator_ext

namespace animation_ext {
using A = AnimationExtensions;
using engine::Animation;
using Fn = const lua::LuaRef&;
// The legacy component is searched by clip name alone, so these wrappers have neither a layer
// parameter nor a second set that goes through a controller.
void AddClipCallback(Animation& a, const std::string& name, float at, Fn f) {
  A::AddClipCallback(a, name, at, TimelineCallback(f));
}
// As for animators, the same function and the same position are needed to find the registration.
void RemoveClipCallback(Animation& a, const std::string& name, float at, Fn f) {
  A::RemoveClipCallback(a, name, at, TimelineCallback(f));
}
void AddClipStartCallback(Animation& a, const std::string& name, Fn f) { A::AddClipStartCallback(a, name, TimelineCallback(f)); }
void RemoveClipStartCallback(Animation& a, const std::string& name, Fn f) {
  A::RemoveClipStartCallback(a, name, TimelineCallback(f));
}
void AddClipEndCallback(Animation& a, const std::string& name, Fn f) { A::AddClipEndCallback(a, name, TimelineCallback(f)); }
// The end position is worked out again from the clip and is not remembered from the add.
void RemoveClipEndCallback(Animation& a, const std::string& name, Fn f) {
  A::RemoveClipEndCallback(a, name, TimelineCallback(f));
}
}  // namespace animation_ext

// Registers each wrapper twice, so that AnimatorExtensions.AddClipCallback(animator, 0, name, 0.5,
// f) and animator:AddClipCallback(0, name, 0.5, f) run the same code. A new wrapper has to be
// entered in both lists, or it will work in one style of call only.
void BindAnimationCallbacks(lua::Binder& binder) {
  namespace ar = animator_ext;
  binder.StaticClass("AnimatorExtensions")
      .StaticMethod("GetAnimationClip", &ar::GetAnimationClip)
      .StaticMethod("AddClipCallback", &ar::AddClipCallback)
      .StaticMethod("RemoveClipCallback", &ar::RemoveClipCallback)
      .StaticMethod("AddClipStartCallback", &ar::AddClipStartCallback)
      .StaticMethod("RemoveClipStartCallback", &ar::RemoveClipStartCallback)
      .StaticMethod("AddClipEndCallback", &ar::AddClipEndCallback)
      .StaticMethod("RemoveClipEndCallback", &ar::RemoveClipEndCallback)
      .StaticMethod("AddClipEndCallBack", &ar::AddClipEndCallBack)
      .StaticMethod("RemoveClipEndCallBack", &ar::RemoveClipEndCallBack)
      .StaticMethod("AddClipCallBackWithLength", &ar::AddClipCallBackWithLength);
  // The same ten functions as in the static list above; the animator parameter is now filled by
  // the object the method is called on.
  binder.Class<engine::Animator>("Animator")
      .Method("GetAnimationClip", &ar::GetAnimationClip)
      .Method("AddClipCallback", &ar::AddClipCallback)
      .Method("RemoveClipCallback", &ar::RemoveClipCallback)
      .Method("AddClipStartCallback", &ar::AddClipStartCallback)
      .Method("RemoveClipStartCallback", &ar::RemoveClipStartCallback)
      .Method("AddClipEndCallback", &ar::AddClipEndCallback)
      .Method("RemoveClipEndCallback", &ar::RemoveClipEndCallback)
      .Method("AddClipEndCallBack", &ar::AddClipEndCallBack)
      .Method("RemoveClipEndCallBack", &ar::RemoveClipEndCallBack)
      .Method("AddClipCallBackWithLength", &ar::AddClipCallBackWithLength);

  namespace an = animation_ext;
  // The legacy extensions follow the same pattern, with six functions in the static list and the
  // same six on the component.
  binder.StaticClass("AnimationExtensions")
      .StaticMethod("AddClipCallback", &an::AddClipCallback)
      .StaticMethod("RemoveClipCallback", &an::RemoveClipCallback)
      .StaticMethod("AddClipStartCallback", &an::AddClipStartCallback)
      .StaticMethod("RemoveClipStartCallback", &an::RemoveClipStartCallback)
      .StaticMethod("AddClipEndCallback", &an::AddClipEndCallback)
      .StaticMethod("RemoveClipEndCallback", &an::RemoveClipEndCallback);
  binder.Class<engine::Animation>("Animation")
      .Method("AddClipCallback", &an::AddClipCallback)
      .Method("RemoveClipCallback", &an::RemoveClipCallback)
      .Method("AddClipStartCallback", &an::AddClipStartCallback)
      .Method("RemoveClipStartCallback", &an::RemoveClipStartCallback)
      .Method("AddClipEndCallback", &an::AddClipEndCallback)
      .Method("RemoveClipEndCallback", &an::RemoveClipEndCallback);
}

// Gives scripts the one method they need on a lightmap root; the class itself is entered in the
// component registry by RegisterWorldBindings.
void BindPostEffects(lua::Binder& binder) {
  binder.Class<UVLightmapRoot>("UVLightmapRoot")
      .Base<engine::Component>()
      .Method("LoadLightMap", &UVLightmapRoot::LoadLightMap);
}

}  // namespace

// Mixes two kinds of step. A Register call enters a class in the component registry, and a Bind
// function describes classes to scripts. Some classes get both, such as CameraShake, and some only
// the first, such as FastBloom, which content can place but which gets no script methods here. A
// new component that content names needs its own Register call in this list, even when no script
// touches it.
void RegisterWorldBindings(lua::Binder& binder) {
  // Content places these by class name, so the component registry must know them.
  MaterialObject::Register();
  // Not a repeat of the line before: this is a second class of the same name in another namespace,
  // and each has to be registered.
  Kestrix::MaterialObject::Register();
  ModelProcessAsset::Register();
  // A different class from the AnimationEventReceiver registered near the end; neither call stands
  // in for the other.
  EntityAnimationEventReceiver::Register();
  Kestrix::TranformContraint::Register();
  BindEntities(binder);
  BindMaterials(binder);
  BindMaps(binder);
  BindOperateMarks(binder);
  TrajectoryPreview::Register();
  // The two asset classes are registered for content only. What scripts get of the overhead bars
  // and damage numbers comes from BindOverheads, which binds their managers.
  MUDAsset::Register();
  DamageAsset::Register();
  BindOverheads(binder);
  BindTrajectories(binder);
  // From here to DisableImageEffect the classes are registered for content. Of these, only
  // UVLightmapRoot is also given to scripts in this function, by BindPostEffects at the end.
  HLightning::Register();
  SkillCircleAlert::Register();
  Kestrix::KXEffectBase::Register();
  Kestrix::KXWeaponTrail::Register();
  Kestrix::KXWeaponTrailController::Register();
  Kestrix::KXEffectBillboard::Register();
  Kestrix::KXEffectRester::Register();
  EffectColor::Register();
  Kestrix::FXRectMask::Register();
  SkyBoxUtil::Register();
  ShaderCongregation::Register();
  PostEffectAsset::Register();
  FastBloom::Register();
  FastVignette::Register();
  ColorCorrectionCurves::Register();
  UVLightmapRoot::Register();
  DisableImageEffect::Register();
  BindEffects(binder);
  BindWarnings(binder);
  // These two are components that content places and that scripts also call, so they are
  // registered here and bound by BindCamera just below.
  CameraShake::Register();
  CameraAroundBall::Register();
  BindCamera(binder);
  // Scripts get no binding for this class and reach it through the extensions bound next, which
  // add it to an animated object on the first bind.
  AnimationEventReceiver::Register();
  BindAnimationCallbacks(binder);
  BindPostEffects(binder);
}

}  // namespace kx

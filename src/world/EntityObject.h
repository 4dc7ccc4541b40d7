#pragma once
// One entity of the battle: a container object under the entity manager's object, holding the
// model the scripts pass in, a shadow, an animation front over the model's animator, a target
// rotation and scale it eases towards, a hurt flash, bind-point look-ups, a move request for its
// movement controller and a move sound fired by an event on the walk clip.
//
// Held through std::shared_ptr: the manager's lists and every script handle share it, so an
// entity dropped by a full pool stays valid memory while a script still holds it. Engine objects
// are held by Ref, so a model the scripts destroyed reads as none.

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "world/EntityMovementController.h"

namespace kx {

class EntityAnimationEventReceiver;

enum class EntityTypes : int { Default = 0, Building = 1, Monster = 2 };

class EntityObject : public std::enable_shared_from_this<EntityObject> {
 public:
  static constexpr std::string_view AppearAction = "appear";
  static constexpr std::string_view IdleAction = "idle";
  static constexpr std::string_view MoveAction = "walk";
  static constexpr std::string_view AttackAction = "attack";
  static constexpr std::string_view HurtAction = "hurt";
  static constexpr std::string_view DeadAction = "dead";
  static constexpr std::string_view LoseAction = "lose";
  static constexpr int Layer_Npc = 9;
  static constexpr int Layer_Hide = 15;
  static constexpr int Layer_Shadow = 19;
  static constexpr float HurtDuration = 0.1f;
  static constexpr std::array<std::string_view, 9> AttackActions = {
      "attack", "attack_2", "attack_3", "attack_4", "attack_5", "attack_6", "attack_7", "attack_8", "attack_9"};
  static constexpr std::array<std::string_view, 8> BindPoints = {
      "eff_01", "eff_body", "eff_buff", "eff_hurt", "eff_wand", "eff_handr", "eff_handl", "eff_relic"};
  // Requests waiting for a usable animator; beyond this many the oldest are dropped, so a script
  // that keeps asking without ever giving an animator cannot grow the queue without end.
  static constexpr std::size_t kMaxDelayedAnimatorOps = 256;

  // The move sound goes to SoundKitManager::PlayAudio(audioID, container) unless another player is
  // installed; an empty one puts the sound manager back.
  using MoveAudioPlayer = std::function<void(int audioID, engine::GameObject* object)>;
  static void SetMoveAudioPlayer(MoveAudioPlayer player) { s_moveAudioPlayer = std::move(player); }
  // The cell of a world (x, z) is the level map's (MapManager::GetCellXZ) unless another locator
  // is installed; an empty one puts the map back.
  using CellLocator = std::function<void(float x, float z, int& cellX, int& cellZ)>;
  static void SetCellLocator(CellLocator locator) { s_cellLocator = std::move(locator); }

  // Builds the container, the controller and the shadow under `root`.
  explicit EntityObject(engine::Transform* root);
  ~EntityObject();
  EntityObject(const EntityObject&) = delete;
  EntityObject& operator=(const EntityObject&) = delete;

  // identity and life
  int GetID() const { return m_id; }
  void SetID(int id) { m_id = id; }
  bool GetExpired() const { return m_expired; }
  void SetExpired(bool expired) { m_expired = expired; }
  void SetEntityType(int type) { m_entityType = type; }
  int GetEntityType() const { return m_entityType; }
  void Reset();
  void Update();

  // model
  void SetEntityModel(engine::GameObject* model, const std::string& assetname, int drection);
  engine::Transform* GetContainer() const { return m_transform.Get(); }
  void SetDirection(int direction);
  engine::GameObject* GetModel() const { return m_model.Get(); }
  engine::GameObject* GetShadow() const { return m_shadow.Get(); }
  int GetDirection() const { return m_direction; }
  const std::string& GetAssetName() const { return m_assetname; }

  // animation
  void SetAnimator(engine::GameObject* obj);
  void StopAnimatior();
  void ContinueAnimatior();
  void UpdateAnimatorSpeed(float speed);
  void ResetAnimationSpeed();
  void ResetAnimatior();
  void PlayAppear();
  void PlayIdle();
  void PlayIdleAction();
  void PlayMoveAction();
  void PlayAttackAction();
  void PlayAttackAction(int attackIndex);
  void PlayAttackAction(const std::string& action);
  void PlayHurtAction();
  void PlayLoseAction();
  void PlayDeadAction();
  bool IsAnimatorValid() const;
  engine::Animator* GetAnimator() const { return m_animator.Get(); }
  float GetAnimatorSpeed() const { return m_animatorSpeed; }
  std::size_t DelayedAnimatorOpCount() const { return delayedAnimatorOps.size(); }
  const std::string& GetAttackAction() const { return m_attackAction; }
  bool IsDead() const { return m_isDead; }

  // position and facing
  engine::Vector3 GetPosition() const;
  void GetXYZ(float& x, float& y, float& z) const;
  void GetNodeXZ(int& cellX, int& cellZ) const;
  void SetPosition(const engine::Vector3& position);
  void SetPosition(float x, float z);
  void SetPosition(float x, float y, float z) { SetPosition(engine::Vector3(x, y, z)); }
  void SetY(float y);
  void Teleport(float x, float z) { SetPosition(x, z); }
  void SetOrient(const engine::Vector3& forwardDir, bool atonce);
  void SetAttackDir(const engine::Vector3& target);
  void SetAttackDir(float x, float z) { SetAttackDir(engine::Vector3(x, 0.0f, z)); }
  float GetRotationY() const;
  void SetRotationY(float y);
  bool IsRotating() const { return m_isRotate; }
  const engine::Quaternion& GetTargetRotation() const { return m_targetRotation; }

  // movement
  void StartRunMovement() { m_movementController.SetMode(MovementMode::Run); }
  void StartRushMovement() { m_movementController.SetMode(MovementMode::Rush); }
  void StartPullBackMovement() { m_movementController.SetMode(MovementMode::PullBack); }
  void StartPullWalkMovement() { m_movementController.SetMode(MovementMode::PullWalk); }
  void MoveTo(float x, float y, float z, int moveTime) { MoveTo(engine::Vector3(x, y, z), moveTime); }
  void MoveTo(float x, float z, int moveTime);
  void MoveToEx(float x, float z, int moveTime) { MoveTo(x, z, moveTime); }
  void MoveTo(const engine::Vector3& dest, int time);
  void MoveTo(const engine::Vector3& dest);
  void StopMove();
  void StopMoveEx();
  void UpdateMove();
  EntityMovementController& GetMovementController() { return m_movementController; }
  bool HasMoveRequest() const { return m_isStartMove; }

  // scale, hurt, material
  void SetLocalScale(float localScale, bool is_default);
  void Hurt();
  void UpdateHurt();
  void ResetHurt();
  void UpdateMaterial(int stateColor, int type);
  void UpdateBuildingDeadMaterial(engine::GameObject* obj);
  int GetMaterialType() const { return m_type; }
  int GetStateColor() const { return m_stateColor; }
  bool IsHurt() const { return m_hurt; }

  // bind points
  engine::Transform* GetBindPoint(const std::string& name, engine::GameObject* target) const;
  engine::Transform* GetBindPointByIndex(int index, engine::GameObject* target) const;
  void GetBindPointXYZ(const std::string& name, engine::GameObject* target, float& x, float& y, float& z) const;
  void GetBindPointXYZByIndex(int index, engine::GameObject* target, float& x, float& y, float& z) const;
  void GetBindPointAndXYZ(const std::string& name, engine::GameObject* target, engine::Transform*& transform,
                          float& x, float& y, float& z) const;
  void GetBindPointAndXYZByIndex(int index, engine::GameObject* target, engine::Transform*& transform, float& x,
                                 float& y, float& z) const;

  // sound
  void SetMoveAudioCfg(int audioID, float atPosition);
  void PlayMoveAudio();
  EntityAnimationEventReceiver* GetReceiver() const;

  // stored values
  const engine::Color& GetGizmosColor() const { return GizmosColor; }
  float GetRadius() const { return Radius; }
  void SetRadius(float value) { Radius = value; }
  int GetTerrainType() const { return TerrainType; }
  void SetTerrainType(int value) { TerrainType = value; }
  float GetMoveSpeed() const { return m_moveSpeed; }
  void SetMoveSpeed(float value) { m_moveSpeed = value; }
  float GetMoveSpeedAdd() const { return m_moveSpeedAdd; }
  void SetMoveSpeedAdd(float value) { m_moveSpeedAdd = value; }
  float GetJumpSpeedAdd() const { return m_jumpSpeedAdd; }
  void SetJumpSpeedAdd(float value) { m_jumpSpeedAdd = value; }

  // Unbound: an object and its direct children shown (layer 9) or hidden (layer 15).
  static void Show(engine::GameObject* obj);
  static void Hide(engine::GameObject* obj);
  // The object and its direct children (one level) on the layer; nothing when the object is
  // missing or already there.
  static void ChangeLayer(engine::GameObject* obj, int layer);

  float m_jumpSpeedAdd = 5.0f;

 private:
  void UpdateAnimatior();
  void UpdateRotate();
  void UpdateScale();
  void StopRotate();
  void ResetScale();
  void Delay(std::function<void()> op);
  void CreateShadow();
  // The bind point of a name (null: not found, so the model's transform).
  engine::Transform* FindBindPoint(const std::string* name, engine::GameObject* target) const;
  void BindPointXYZ(const std::string* name, engine::GameObject* target, float& x, float& y, float& z) const;
  void BindPointAndXYZ(const std::string* name, engine::GameObject* target, engine::Transform*& transform, float& x,
                       float& y, float& z) const;
  bool IsBuilding() const { return m_entityType == static_cast<int>(EntityTypes::Building); }

  static inline MoveAudioPlayer s_moveAudioPlayer;
  static inline CellLocator s_cellLocator;

  bool m_isDead = false;
  std::string m_attackAction;
  std::deque<std::function<void()>> delayedAnimatorOps;
  engine::Ref<engine::Animator> m_animator;
  engine::AnimatorStateInfo m_animatorInfo;
  float m_animatorSpeed = 1.0f;
  bool isAppear = false;
  int m_id = 0;
  bool m_expired = false;
  int m_entityType = 0;
  engine::Ref<engine::GameObject> m_container;
  engine::Ref<engine::Transform> m_transform;
  engine::Ref<engine::GameObject> m_model;
  engine::Ref<engine::Transform> m_modelTransform;
  bool m_modelEverSet = false;
  int m_direction = -1;
  std::string m_assetname;
  engine::Ref<engine::GameObject> m_shadow;
  engine::Vector3 m_defaultScale = engine::Vector3::One();
  int m_stateColor = 0;
  int m_type = 0;
  engine::Color GizmosColor;
  float Radius = 0.0f;
  bool m_hurt = false;
  float m_hurtDuration = 0.0f;
  EntityMovementController m_movementController;
  float m_moveSpeed = 4.0f;
  engine::Quaternion m_targetRotation = engine::Quaternion::Identity();
  bool m_isRotate = false;
  bool m_isStartMove = false;
  int TerrainType = 0;
  float m_moveSpeedAdd = 0.0f;
  engine::Vector3 m_moveToPoint;
  int m_moveTime = 0;
  bool m_isScale = false;
  engine::Vector3 m_scale = engine::Vector3::One();
  int m_moveAuidoID = 0;
  float m_moveAtPosition = 0.0f;
  engine::Ref<EntityAnimationEventReceiver> m_receiver;
  bool m_inUpdate = false;
};

}  // namespace kx

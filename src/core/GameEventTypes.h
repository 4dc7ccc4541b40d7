#pragma once
// The events of the bus. The values are fixed and shared by every subsystem.

#include <cstdint>

namespace kx {

enum class GameEventTypes : std::int32_t {
  Inavlid = 0,  // never raised; the type of a reset record
  ConnectedToServer = 1,
  DisconnectedFromServer = 2,
  ConnectServerFailed = 3,
  EngineLoginSuccess = 4,
  EngineDeclarePropertyTable = 5,
  EngineDeclareRecordTable = 6,
  EngineEnterScene = 7,
  EngineLeaveScene = 8,
  EngineAddSceneObject = 9,
  EngineRemoveSceneObject = 10,
  EngineSetSceneProperty = 11,
  EngineSetObjectProperty = 12,
  EngineCreateView = 13,
  EngineDeleteView = 14,
  EngineSetViewPropery = 15,
  EngineViewAdd = 16,
  EngineViewRemove = 17,
  EngineViewChange = 18,
  EngineRecordAddRow = 19,
  EngineRecordRemoveRow = 20,
  EngineRecordSetValue = 21,
  EngineRecordClear = 22,
  EngineServerCustom = 23,
  EngineBatchServerCustom = 24,
  EngineRelocate = 25,
  EngineMove = 26,
  EngineMultiMove = 27,
  EngineSetMultiObjectProp = 28,
  EngineAddMultiSceneObject = 29,
  EngineRemoveMultiSceneObject = 30,
  EngineServerErrorCode = 31,
  EngineIdle = 32,
  EngineLoginQueue = 33,
  EngineSetLoginString = 34,
  EnterScene = 35,
  ExitScene = 36,
  AddNetScene = 37,
  RemoveNetScene = 38,
  AddSceneObject = 39,
  RemoveSceneObject = 40,
  EntityCreated = 41,
  EntityDestroyed = 42,
  FakeRuleComplete = 43,
  SkillDamage = 44,
  SkillMiss = 45,
};

// Number of values of GameEventTypes (0 to 45).
inline constexpr int GameEventTypeCount = 46;

}  // namespace kx

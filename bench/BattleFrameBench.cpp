// The whole battle frame, headless on one core: the game scene's start creates every manager in its
// order on the demo content, then each frame has
//   500 entities (the demo's soldier and archer models) walking paths the level map finds, each sent
//       to a new walkable cell when it arrives;
//   500 live effects (hit sparks placed at entities, blade trails carried by walking entities,
//       lightnings linking two entities), each given a life and handed out again when it ends;
//   200 overhead bars following walking entities, their health changing;
//   100 damage numbers in flight, new ones shown as old ones land;
//   20 panels of tabs with a script following their toggle groups, tapped by a script's taps;
//   the replica receiving 1,000 attribute updates a second (33 or 34 a frame at 30 fps): decoded
//       messages queued on the bus as the socket's thread queues them, dispatched by the frame
//       through the network manager into the replica objects, a Lua listener on every fourth.
// What a frame costs the framework is the time of the calls the scripts would make (moves, effects,
// bars, numbers, the finger) and of the engine frame; building and queueing the decoded messages is
// the socket thread's work and stays outside. Reports the mean, the 99th percentile and the worst
// frame against the 33.3 ms budget of 30 fps, and the process's peak resident memory.
//
// The process is held to the core it starts on, threads it makes later included. The demo content
// package is the one the build packs; its bar asset allows 100 monster bars, so the bench raises
// that limit to 200 as a battle's own asset would.

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/GameEventManager.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/InputSource.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransform.h"
#include "audio/SoundKitAPIExport.h"
#include "audio/SoundKitManager.h"
#include "launch/GameLauncher.h"
#include "native/sound/SoundEngine.h"
#include "net/ProtobufAdapter.h"
#include "protocol/OpcodeTable.h"
#include "protocol/ProtocolMessages.h"
#include "protocol/VarListTypes.h"
#include "replica/LuaVoManager.h"
#include "replica/NetObjectManager.h"
#include "resources/ResourceManager.h"
#include "script/LuaManager.h"
#include "ui/CustomInputModule.h"
#include "ui/ScriptedInput.h"
#include "ui/UIManager.h"
#include "world/DamageAsset.h"
#include "world/DamageManager.h"
#include "world/EffectManager.h"
#include "world/EntityManager.h"
#include "world/EntityMovementController.h"
#include "world/EntityMovementModes.h"
#include "world/EntityObject.h"
#include "world/MUDAsset.h"
#include "world/MUDManager.h"
#include "world/MapManager.h"
#include "world/MaterialManager.h"

#include "ReplicaSessionStart.h"

namespace {

namespace pb = KXEngineProtocol;
using Clock = std::chrono::steady_clock;
using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

constexpr int kEntities = 500;
constexpr int kEffects = 500;
constexpr int kSparks = 350, kTrails = 100;  // the rest are lightnings
constexpr int kBars = 200;
constexpr int kNumbers = 100;
constexpr int kPanels = 20;
constexpr int kUpdatesPerSecond = 1000;
constexpr int kReplicaObjects = 100;
constexpr int kFps = 30;
constexpr float kDt = 1.0f / kFps;
constexpr double kBudgetMs = 1000.0 / kFps;
constexpr int kWarmupFrames = 150;  // everything at its full count before the timing starts
constexpr int kFramesPerIteration = 300;
constexpr float kWalkSpeed = 2.5f;  // units per second
constexpr const char* kLevel = "training";

using kxbench::DeclaredAttr;
using kxbench::kPlayerID;
using kxbench::ObjectID;
using kxbench::ValueFor;

constexpr DeclaredAttr kAttrs[] = {
    {"HP", pb::DWORD},   {"MaxHP", pb::DWORD}, {"MP", pb::DWORD},     {"Level", pb::WORD},
    {"Exp", pb::QWORD},  {"Name", pb::STRING}, {"State", pb::DWORD},  {"Speed", pb::FLOAT},
    {"PosX", pb::FLOAT}, {"PosZ", pb::FLOAT},  {"Camp", pb::BYTE},    {"Power", pb::QWORD},
};
constexpr int kAttrCount = static_cast<int>(std::size(kAttrs));

// The battle's scripts: the replica's listener on every fourth object the scene hands over, and the
// panels' tab callbacks.
constexpr const char* kReplicaScript = R"(
updates = 0
local function OnPropertyChange(obj, name, old, new)
  updates = updates + 1
end
LuaVoManager.CreateMainPlayerCallBack = function(id, configId, obj)
  if id % 4 == 0 then LuaVoManager.RegisterPropertyChange(obj, OnPropertyChange) end
end
)";
constexpr const char* kPanelScript = R"(
taps = 0
for i = 1, PanelCount do
  local panel = GameObject.Find("BattlePanel" .. i).transform
  local tabs = panel:Find("Tabs"):GetComponent("UIToggleGroup")
  tabs:RegisterToggleGroupCallBack(function(index) taps = taps + 1 end)
end
)";

std::int64_t LuaNumber(const char* global) {
  return kx::LuaManager::GetLuaEnv()->Load(std::string("return ") + global, "count").Call<std::int64_t>();
}

std::int64_t CurrentRssKiB() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::int64_t PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The application root of the run, removed at the end.
std::filesystem::path g_root;

enum class Kind { Spark, Trail, Lightning };

struct Battle {
  std::string problem;  // empty when the set-up holds
  std::filesystem::path root;
  std::mt19937 rng{20261227};
  std::vector<Vector3> walkable;  // cell centres
  std::vector<std::shared_ptr<kx::EntityObject>> entities;
  std::vector<int> barHealth;  // per bar, in hundredths
  // Effect models by kind, free ones handed out again; the effect id is the model's index.
  std::vector<GameObject*> models;
  std::vector<Kind> kinds;
  std::vector<int> freeModels[3];
  int liveEffects = 0;
  std::vector<Vector2> tabCentres;  // screen points of every panel's tabs
  std::size_t tapsQueued = 0;
  kx::ProtobufAdapter codec;
  std::int64_t step = 1000;
  std::int64_t updatesSent = 0;
  std::int64_t pathsAsked = 0;
  int frame = 0;

  int Random(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  Vector3 AnyCell() { return walkable[static_cast<std::size_t>(Random(static_cast<int>(walkable.size())))]; }
  kx::EntityObject& AnyEntity() { return *entities[static_cast<std::size_t>(Random(kEntities))]; }
};

GameObject* Child(GameObject* parent, const std::string& name, bool rect) {
  GameObject* go = GameObject::Create(name);
  if (rect) {
    go->AddComponent<engine::RectTransform>()->SetParent(parent->GetTransform(), false);
  } else {
    go->GetTransform()->SetParent(parent->GetTransform(), false);
  }
  return go;
}

// The start scene's fixed objects: the main camera, the interface root with its cameras and
// canvases, and the event system on the game's input module fed by scripted taps.
void BuildScene(Battle& b) {
  GameObject* main = GameObject::Create("Main Camera");
  main->SetTag("MainCamera");
  main->AddComponent<engine::Camera>();
  main->GetTransform()->SetPosition({0, 20, -14});
  main->GetTransform()->SetLocalEulerAngles({55, 0, 0});
  GameObject* root = GameObject::Create("UIRoot");
  Child(root, "UICamera", false)->AddComponent<engine::Camera>();
  Child(root, "TopCamera", false)->AddComponent<engine::Camera>();
  GameObject* battle = Child(root, "BattleCanvas", true);
  GameObject* function = Child(root, "FunctionCanvas", true);
  GameObject* top = Child(root, "TopCanvas", true);
  for (GameObject* canvas : {battle, function, top}) canvas->AddComponent<engine::Canvas>();
  battle->AddComponent<engine::GraphicRaycaster>();
  Child(function, "img_mask", true)->AddComponent<engine::Canvas>();

  kx::ScriptedInput::Install();
  GameObject* system = GameObject::Create("EventSystem");
  system->AddComponent<engine::EventSystem>();
  system->AddComponent<kx::CustomInputModule>();
}

bool AllManagersThere() {
  for (const auto* list : {&kx::GameLauncher::EarlyManagers(), &kx::GameLauncher::WorldManagers()}) {
    for (std::string_view name : *list) {
      if (GameObject::Find("_" + std::string(name)) == nullptr) return false;
    }
  }
  return true;
}

void PlaceEntities(Battle& b) {
  kx::MaterialManager::SetCampColor(1, 255, 0, 0);
  kx::MaterialManager::SetCampColor(2, 0, 0, 255);
  const char* names[] = {"soldier", "archer"};
  GameObject* templates[2];
  for (int k = 0; k < 2; ++k) {
    templates[k] = kx::ResourceManager::LoadAsset<GameObject>("entities.bundle",
                                                              std::string("entities/") + names[k] + ".template");
    if (templates[k] == nullptr) {
      b.problem = std::string("no entity template ") + names[k];
      return;
    }
  }
  for (int i = 0; i < kEntities; ++i) {
    auto e = kx::EntityManager::Get(i + 1);
    GameObject* model = engine::Object::Instantiate(templates[i % 2]);
    e->SetEntityModel(model, names[i % 2], 1 + i % 2);
    e->SetAnimator(model);
    e->SetPosition(b.AnyCell());
    e->StartRunMovement();
    b.entities.push_back(std::move(e));
  }
}

void LoadEffectModels(Battle& b) {
  struct Source {
    const char* name;
    Kind kind;
    int count;
  };
  const Source sources[] = {{"hit_spark", Kind::Spark, kSparks},
                            {"blade_trail", Kind::Trail, kTrails},
                            {"lightning", Kind::Lightning, kEffects - kSparks - kTrails}};
  for (const Source& s : sources) {
    auto* templ = kx::ResourceManager::LoadAsset<GameObject>(std::string("effects/") + s.name + ".bundle", s.name);
    if (templ == nullptr) {
      b.problem = std::string("no effect model ") + s.name;
      return;
    }
    for (int i = 0; i < s.count; ++i) {
      GameObject* model = engine::Object::Instantiate(templ);
      model->SetActive(false);
      b.freeModels[static_cast<int>(s.kind)].push_back(static_cast<int>(b.models.size()));
      b.models.push_back(model);
      b.kinds.push_back(s.kind);
    }
  }
  kx::EffectManager::SetOnEffectComplete([&b](int, int effectID) {
    const auto index = static_cast<std::size_t>(effectID);
    b.models[index]->SetActive(false);
    b.freeModels[static_cast<int>(b.kinds[index])].push_back(effectID);
    --b.liveEffects;
  });
}

void PlaceBars(Battle& b) {
  // The battle's bar asset: the demo's, allowing every bar of the field.
  auto* asset = kx::ResourceManager::LoadAsset<GameObject>(kx::MUDManager::BundleName, kx::MUDManager::AssetName);
  kx::MUDAsset* bars = asset != nullptr ? asset->GetComponent<kx::MUDAsset>() : nullptr;
  if (bars == nullptr) {
    b.problem = "no bar asset";
    return;
  }
  bars->maxMonsterMUDCount = std::max(bars->maxMonsterMUDCount, kBars);
  for (int i = 0; i < kBars; ++i) {
    b.barHealth.push_back(100);
    kx::MUDManager::AddFollowMonster(b.entities[static_cast<std::size_t>(i)]->GetModel()->GetTransform(), 2.2f,
                                     1 + i % 2, 1.0f, 0.5f, 1.0f, 1 + i % 30, 0, i % 2);
  }
  if (static_cast<int>(kx::MUDManager::UsedMonsters().size()) != kBars) b.problem = "not every bar was placed";
}

void PlacePanels(Battle& b) {
  // A 5 x 4 grid of battle panels at a third of their size; a finger taps their tabs in turn.
  constexpr float kScale = 0.35f;
  for (int p = 0; p < kPanels; ++p) {
    GameObject* panel = nullptr;
    std::shared_ptr<kx::LuaUIBehaviour> behaviour;
    kx::UIManager::CreateUI(100 + p, "ui.bundle", "ui/widgets.template", kx::UIManager::BattlePanel, 0, 0, p + 1,
                            false, panel, behaviour);
    if (panel == nullptr) {
      b.problem = "a panel was not created";
      return;
    }
    panel->SetName("BattlePanel" + std::to_string(p + 1));
    const Vector2 origin{static_cast<float>(p % 5) * 227.0f, static_cast<float>(p / 5) * 160.0f};
    engine::RectTransform* rt = engine::RectTransform::Require(panel);
    rt->SetAnchoredPosition(origin);
    rt->SetLocalScale({kScale, kScale, 1});
    for (int tab = 0; tab < 3; ++tab) {
      b.tabCentres.push_back(origin + Vector2{40.0f + 100.0f * static_cast<float>(tab), 140.0f} * kScale);
    }
  }
  kx::LuaEnvEx* env = kx::LuaManager::GetLuaEnv();
  env->DoString("PanelCount = " + std::to_string(kPanels), "battle");
  env->DoString(kPanelScript, "battle");
}

void StartReplica(Battle& b) {
  kx::LuaVoManager::Instance();
  kx::LuaManager::GetLuaEnv()->DoString(kReplicaScript, "battle");
  if (!kxbench::FeedSessionStart(b.codec, kxbench::SessionStartFrames(kAttrs, kReplicaObjects))) {
    b.problem = "the session's start was refused";
    return;
  }
  engine::Engine::RunFrame(kDt);
  if (kx::NetObjectManager::MainPlayerID() != kPlayerID) b.problem = "no main player";
}

// What the socket's thread hands the main thread for one frame: 1,000 a second, spread evenly.
void QueueAttributeUpdates(Battle& b) {
  const std::int64_t due = static_cast<std::int64_t>(b.frame + 1) * kUpdatesPerSecond / kFps;
  const kx::ReceiveRoute* route = kx::OpcodeTable::FindReceiveRoute(pb::STOC_OBJ_ATTR);
  kx::GameEventManager::SetEnableEventFiring(false);
  for (; b.updatesSent < due; ++b.updatesSent) {
    auto msg = std::make_shared<pb::SetObjectAttrMsg>();
    msg->set_syncdatadomaintype(0);
    msg->set_objidtype(pb::SceneObject);
    msg->mutable_setattrinfo()->set_objid(ObjectID(b.Random(kReplicaObjects)));
    const int index = b.Random(kAttrCount);
    pb::SetAttrEntry* entry = msg->mutable_setattrinfo()->add_objattrs();
    entry->set_attridx(index);
    *entry->mutable_attrdata() = ValueFor(kAttrs[index].type, ++b.step);
    kx::GameEventManager::RaiseEvent(kx::GameEventTypes::EngineSetObjectProperty,
                                     {route->box(kx::MessagePtr(std::move(msg)))});
  }
  kx::GameEventManager::SetEnableEventFiring(true);
}

// The calls the battle's scripts make in a frame.
void Script(Battle& b) {
  // Arrived entities walk on to another cell.
  for (auto& e : b.entities) {
    auto* run = static_cast<kx::EntityRunMovement*>(e->GetMovementController().Current());
    if (run != nullptr && run->IsIdle() && !e->HasMoveRequest()) {
      const Vector3 to = b.AnyCell();
      const float distance = Vector3::Distance(e->GetPosition(), to);
      e->MoveTo(to, static_cast<int>(distance / kWalkSpeed * 1000.0f) + 100);
      ++b.pathsAsked;
    }
  }
  // Ended effects come back, 40 a frame at most, their lives a little apart so they stay spread out.
  for (int n = 0; n < 40 && b.liveEffects < kEffects; ++n) {
    int kind = b.Random(3);
    while (b.freeModels[kind].empty()) kind = (kind + 1) % 3;
    const int index = b.freeModels[kind].back();
    b.freeModels[kind].pop_back();
    auto effect = kx::EffectManager::GetEffectObject(b.Random(kEntities) + 1, index);
    effect->SetModel(b.models[static_cast<std::size_t>(index)], b.Random(360));
    kx::EntityObject& at = b.AnyEntity();
    switch (static_cast<Kind>(kind)) {
      case Kind::Spark:
        effect->SetPosition(at.GetPosition() + Vector3{0, 1, 0});
        effect->SetLifeTime(500 + b.Random(200));
        break;
      case Kind::Trail:
        effect->SetParentAndXyz(0, 1, 0, at.GetModel()->GetTransform());
        effect->SetLifeTime(1300 + b.Random(400));
        break;
      case Kind::Lightning:
        effect->SetStartAndTarget(at.GetModel(), b.AnyEntity().GetModel());
        effect->SetLifeTime(800 + b.Random(400));
        break;
    }
    ++b.liveEffects;
  }
  // A few bars lose health each frame; a bar at nothing is full again.
  for (int n = 0; n < 10; ++n) {
    const int i = b.Random(kBars);
    int& health = b.barHealth[static_cast<std::size_t>(i)];
    health = health <= 5 ? 100 : health - 5;
    kx::MUDManager::AddFollowMonster(b.entities[static_cast<std::size_t>(i)]->GetModel()->GetTransform(), 2.2f,
                                     1 + i % 2, static_cast<float>(health) / 100.0f, 0.5f, 1.0f, 1 + i % 30, 0, i % 2);
  }
  // Numbers land after two seconds; new hits keep a hundred in the air (at most 4 a frame).
  for (int n = 0; n < 4 && kx::DamageManager::FlyList().size() < static_cast<std::size_t>(kNumbers); ++n) {
    const Vector3 p = b.AnyEntity().GetPosition();
    kx::DamageManager::ShowDamage(100 + b.Random(99000), p.x, 2.0f, p.z, 1.0f, b.Random(2) == 0 ? 1 : -1,
                                  b.Random(2), 1.0f);
  }
  // The finger taps the tabs in turn as a script does (down, up on the next frame, a frame away).
  if (kx::ScriptedInput::GetPendingTaps() == 0) {
    const Vector2 at = b.tabCentres[b.tapsQueued++ % b.tabCentres.size()];
    kx::ScriptedInput::Tap(at.x, at.y);
  }
}

double Frame(Battle& b) {
  QueueAttributeUpdates(b);
  const auto start = Clock::now();
  Script(b);
  engine::Engine::RunFrame(kDt);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  ++b.frame;
  return ms;
}

Battle& Build() {
  static Battle* battle = [] {
    auto* b = new Battle;
    engine::Log::SetConsoleEnabled(false);
    engine::Engine::Reset();
    engine::Screen::Reset();
    b->root = std::filesystem::temp_directory_path() / ("kxrt-battle-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(b->root);
    std::filesystem::create_directories(b->root);
    g_root = b->root;
    engine::Application::SetRootPath(b->root.string());
    if (!std::filesystem::is_regular_file(KX_DEMO_CONTENT_ZIP)) {
      b->problem = "no demo content package";
      return b;
    }
    kx::ResourceManager::SetPackagePath(std::string(KX_DEMO_CONTENT_ZIP));
    kx::ResourceManager::Initialize();
    kx::LuaManager::Initialize();
    kx::MUDAsset::Register();
    kx::DamageAsset::Register();
    kx::SoundKitAPIExport::Engine().Init(native::sound::EngineSettings{});
    BuildScene(*b);

    GameObject::Create("GameLauncher")->AddComponent<kx::GameLauncher>();
    for (int i = 0; i < 200 && !AllManagersThere(); ++i) engine::Engine::RunFrame(kDt);
    if (!AllManagersThere()) {
      b->problem = "the game scene's start did not create every manager";
      return b;
    }
    kx::SoundKitManager::AudioEnable(true);
    kx::MapManager::OpenMapData(kLevel);
    kx::RtsMap* map = kx::MapManager::CurrentMap();
    if (map == nullptr) {
      b->problem = "the level map did not open";
      return b;
    }
    for (int z = 0; z < map->Height(); ++z) {
      for (int x = 0; x < map->Width(); ++x) {
        if (!map->GetCell(x, z).GetFlag(kx::MapManager::TERRAIN_LAYER_NORMAL)) continue;
        float wx = 0, wz = 0;
        kx::MapManager::GetXZ(x, z, wx, wz);
        b->walkable.push_back({wx + 0.5f * map->Resolution(), 0, wz + 0.5f * map->Resolution()});
      }
    }
    for (auto* step : {&PlaceEntities, &LoadEffectModels, &PlaceBars, &PlacePanels, &StartReplica}) {
      step(*b);
      if (!b->problem.empty()) return b;
    }
    for (int i = 0; i < kWarmupFrames; ++i) Frame(*b);
    return b;
  }();
  return *battle;
}

// Empty when the frame does all it should, else what it misses.
std::string Check(Battle& b, std::int64_t tapsBefore, std::int64_t updatesBefore) {
  int walking = 0;
  for (auto& e : b.entities) {
    auto* run = static_cast<kx::EntityRunMovement*>(e->GetMovementController().Current());
    if (run != nullptr && !run->IsIdle()) ++walking;
  }
  if (walking < kEntities * 9 / 10) return "fewer than nine in ten entities walking: " + std::to_string(walking);
  if (const auto live = kx::EffectManager::ActiveEffects().size(); static_cast<int>(live) < kEffects * 9 / 10) {
    return "effects missing: " + std::to_string(live) + " live";
  }
  if (static_cast<int>(kx::MUDManager::UsedMonsters().size()) != kBars) return "bars missing";
  if (kx::DamageManager::FlyList().size() < static_cast<std::size_t>(kNumbers * 9 / 10)) return "numbers missing";
  if (LuaNumber("taps") <= tapsBefore) return "no tap reached a panel's script";
  if (LuaNumber("updates") <= updatesBefore) return "no attribute update reached the script";
  if (kx::GameEventManager::QueuedEventCount() != 0) return "updates left on the bus";
  return {};
}

void BM_BattleFrame(benchmark::State& state) {
  Battle& b = Build();
  if (!b.problem.empty()) {
    state.SkipWithError(b.problem.c_str());
    return;
  }
  std::vector<double> frames;
  const std::int64_t rssBefore = CurrentRssKiB();
  const std::int64_t pathsBefore = b.pathsAsked;
  const std::int64_t updatesBefore = LuaNumber("updates");
  for (auto _ : state) {
    const std::int64_t taps = LuaNumber("taps");
    const std::int64_t updates = LuaNumber("updates");
    double total = 0;
    for (int f = 0; f < kFramesPerIteration; ++f) {
      const double ms = Frame(b);
      frames.push_back(ms);
      total += ms;
    }
    if (const std::string problem = Check(b, taps, updates); !problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
    state.SetIterationTime(total / 1000.0);
  }
  std::vector<double> sorted = frames;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0;
  for (double ms : frames) sum += ms;
  const double mean = sum / static_cast<double>(frames.size());
  const double p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
  state.counters["frame_ms"] = benchmark::Counter(mean);
  state.counters["frame_p99_ms"] = benchmark::Counter(p99);
  state.counters["frame_max_ms"] = benchmark::Counter(sorted.back());
  // The share of the 30 fps frame the framework takes.
  state.counters["frame_over_budget"] = benchmark::Counter(mean / kBudgetMs);
  state.counters["peak_rss_MiB"] = benchmark::Counter(static_cast<double>(PeakRssKiB()) / 1024.0);
  state.counters["rss_growth_MiB"] = benchmark::Counter(static_cast<double>(CurrentRssKiB() - rssBefore) / 1024.0);
  const auto count = static_cast<double>(frames.size());
  state.counters["paths_per_frame"] = benchmark::Counter(static_cast<double>(b.pathsAsked - pathsBefore) / count);
  state.counters["script_updates_per_frame"] =
      benchmark::Counter(static_cast<double>(LuaNumber("updates") - updatesBefore) / count);
}

BENCHMARK(BM_BattleFrame)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // One core: the one the process starts on, for every thread it makes.
  const int cpu = sched_getcpu();
  if (cpu >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof(set), &set);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ec);
  return 0;
}

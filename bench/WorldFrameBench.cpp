// One battle frame of the world's presentation, through the engine's frame: 500 live effects
// (hit sparks facing the camera, sparks flying along paths, weapon trails swinging, lightning
// between two points; each recycled with its model when its life ends, so 500 stay live), 200
// overhead bars over units that walk while the camera pans (every bar projected again each
// frame, a tenth of them taking a new health fraction), 100 damage numbers in flight (topped up
// as they land) and 50 trajectories (re-launched on arrival). The scripts' calls are made from
// C++ here, so the figure is the framework's time without the Lua VM's.
//
// Against it, a bare loop over plain arrays doing the arithmetic such a frame cannot avoid: the
// effects' timers and path steps, each bar's projection and its 8 quads written, each number's
// curve, fade and quads, each flight's step. Reports milliseconds per frame, the frame's share of
// the 33 ms frame budget and its cost over the bare loop's; the two alternate which runs first.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/TrajectoryCfgLoader.h"
#include "core/UtilManager.h"
#include "engine/animation/ParticleSystem.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector3.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "native/zip/ZipWriter.h"
#include "resources/ResourceManager.h"
#include "world/DamageAsset.h"
#include "world/DamageManager.h"
#include "world/EffectManager.h"
#include "world/HLightning.h"
#include "world/KXEffectBillboard.h"
#include "world/KXEffectRester.h"
#include "world/KXWeaponTrail.h"
#include "world/MUDAsset.h"
#include "world/MUDManager.h"
#include "world/TrajectoryManager.h"

#include "support/MudAssets.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::GameObject;
using engine::Vector3;

constexpr int kEffects = 500;
constexpr int kBars = 200;
constexpr int kNumbers = 100;
constexpr int kFlights = 50;
// At kDt per frame, 300 frames are ten seconds of engine time, long enough for effects, numbers
// and flights to be recycled several times within one benchmark iteration.
constexpr int kFrames = 300;
constexpr float kDt = 1.0f / 30;
constexpr double kBudgetSeconds = 1.0 / 30;

// Effect kinds by index: most are sparks, then flying sparks, trails and lightning.
enum class Kind { Spark, Flying, Trail, Lightning };
// The bands hold 300, 120, 60 and 20 slots and add up to kEffects. Drive repeats the trail band as
// the literals 420 and 480, so the two must change together.
Kind KindOf(int i) {
  if (i < 300) return Kind::Spark;
  if (i < 420) return Kind::Flying;
  if (i < 480) return Kind::Trail;
  return Kind::Lightning;
}

// A fixed pseudo-random sequence, so every run does the same work.
struct Lcg {
  std::uint32_t state = 12345;
  // The state wraps modulo 2^32, which unsigned arithmetic defines. Unit drops the low 8 bits so
  // that the remaining 24 fit a float exactly, giving values from 0 up to but not including 1.
  // Range excludes hi and needs hi greater than lo: Range(0, 3) yields 0, 1 or 2.
  std::uint32_t Next() { return state = state * 1664525u + 1013904223u; }
  float Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f; }
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint32_t>(hi - lo)); }
};

// ---- content: the bar and damage assets in a package of their own ----

// The bars' sprites: ten digits, then the bar's parts.
engine::Rect BarSpriteRect(int i) {
  // Digits sit 16 apart in the top row and grow wider with their index, so number layout has to
  // deal with uneven widths: digit 9 starts at x 144 and is 14 wide. Index 12 is the third bar
  // part, at x 40 in the row at y 16.
  return i < 10 ? engine::Rect(static_cast<float>(i * 16), 0, static_cast<float>(5 + i), 12)
                : engine::Rect(static_cast<float>((i - 10) * 20), 16, 18, 8);
}

engine::Rect DigitRect(int digit, int valueType) {
  // Each value type has a row of its own: digit 3 of type 2 is at (60, 48). Cells are 20 by 24 and
  // the sprites 18 by 22, which leaves a gap between neighbours.
  return engine::Rect(static_cast<float>(digit * 20), static_cast<float>(valueType * 24), 18, 22);
}

std::string WritePackage(const std::filesystem::path& root) {
  engine::AssetBundleBuilder bars("mud/mud");
  kxtest::AddBarAssets(bars, BarSpriteRect, 256, 8);
  engine::AssetBundleBuilder damage("mud/damage");
  kxtest::AddDamageAssets(damage, {.digitRect = DigitRect,
                                   .numberDigit = 6,
                                   .maxDamageCount = 128,
                                   .curvesPosition = "[[[0, 0, 0, 0], [2, 40, 20, 20]], [[0, 0, 100, 100], [2, 200, 100, 100]]]"});
  engine::AssetBundleBuilder manifest("main");
  manifest.AddManifestEntry("mud/mud", {});
  manifest.AddManifestEntry("mud/damage", {});
  // The entry names must equal the names the bundles and the manifest were given above. All three
  // entries are stored without compression.
  native::zip::ZipWriter zip;
  zip.AddStored("mud/mud", bars.Build());
  zip.AddStored("mud/damage", damage.Build());
  zip.AddStored("main", manifest.Build());
  const std::vector<std::uint8_t> bytes = zip.Finish();
  const std::filesystem::path path = root / "main.zip";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream is a local, so it is flushed and closed before the caller can use the returned
  // path.
  return path.string();
}

// ---- the scene ----

void BuildCameras() { kxtest::BuildMudCameras({0, 30, -30})->GetTransform()->SetEulerAngles({45, 0, 0}); }

// Builds the object tree one slot keeps for the whole run. StartEffect hands the same model to
// each new effect of the slot, so models are created once here, outside the timed frames.
GameObject* MakeModel(Kind kind, int i) {
  GameObject* model = GameObject::Create("effect" + std::to_string(i));
  auto* rester = model->AddComponent<kx::Kestrix::KXEffectRester>();
  rester->endAction = kx::Kestrix::KXEffectRester::ENDACTION::HIDE;
  switch (kind) {
    case Kind::Spark:
    case Kind::Flying: {
      rester->duration = 0.6f;
      GameObject* spark = GameObject::Create("spark");
      spark->GetTransform()->SetParent(model->GetTransform(), false);
      spark->AddComponent<engine::ParticleSystem>();
      spark->AddComponent<kx::Kestrix::KXEffectBillboard>();
      break;
    }
    case Kind::Trail: {
      rester->duration = 1.5f;
      GameObject* trail = GameObject::Create("trail");
      trail->GetTransform()->SetParent(model->GetTransform(), false);
      trail->AddComponent<engine::MeshFilter>();
      trail->AddComponent<engine::MeshRenderer>();
      auto* ribbon = trail->AddComponent<kx::Kestrix::KXWeaponTrail>();
      ribbon->height = 0.8f;
      ribbon->minDistance = 0.05f;
      auto* controller = trail->AddComponent<kx::Kestrix::KXWeaponTrailController>();
      controller->desiredTime = 0.3f;
      controller->fadeInTime = 0.2f;
      break;
    }
    case Kind::Lightning: {
      rester->duration = -1.0f;
      auto* line = model->AddComponent<engine::LineRenderer>();
      // The line starts without points, so it has nothing to draw until positions are given to it.
      line->SetPositionCount(0);
      auto* bolt = model->AddComponent<kx::HLightning>();
      bolt->yOffset = 1.5f;
      break;
    }
  }
  // The model starts inactive, the same state in which the completion callback leaves it between
  // two effects.
  model->SetActive(false);
  return model;
}

// Lives for the whole process and carries its state from one benchmark iteration to the next. The
// engine's callbacks write to ended and arrived, and Drive empties both at its next call.
struct World {
  std::filesystem::path root;
  kx::TrajectoryCfgLoader trajectories;
  Lcg random;
  // Effects: one model per slot, the slot's current effect, and the slots whose effect ended.
  std::vector<GameObject*> models;
  std::vector<std::shared_ptr<kx::EffectObject>> effects;
  std::vector<int> ended;
  GameObject* modelShelf = nullptr;
  std::vector<GameObject*> boltEnds;
  // Bars: the followed units and their walk.
  std::vector<GameObject*> units;
  // Trajectories: the flying objects and the ones that arrived.
  std::vector<GameObject*> shots;
  std::vector<std::shared_ptr<kx::TrajectoryObject>> flights;
  std::vector<int> arrived;
  // Counts the calls of Drive only, not the warm-up frames. It is never reset, so the motion
  // derived from it continues smoothly across iterations.
  int frame = 0;
  // Includes the first 500 effects that Build starts.
  std::uint64_t spawns = 0;
};

// The slot doubles as the effect's id: the completion callback gets it back and uses it to find
// the model and to queue the slot for a restart.
void StartEffect(World& w, int slot) {
  GameObject* model = w.models[static_cast<std::size_t>(slot)];
  auto effect = kx::EffectManager::GetEffectObject(1, slot);
  effect->SetModel(model, w.random.Range(0, 360));
  const float x = w.random.Unit() * 60.0f - 30.0f;
  const float z = w.random.Unit() * 60.0f - 30.0f;
  effect->SetPosition(x, 0.5f, z);
  switch (KindOf(slot)) {
    case Kind::Spark:
      effect->SetLifeTime(w.random.Range(500, 1500));
      break;
    case Kind::Flying: {
      // The path takes whole numbers, and the cast truncates toward zero: x = -12.7 starts the
      // path at -12, less than one unit from the position set above. The offset runs from -20 to
      // 19.
      const int tx = static_cast<int>(x) + w.random.Range(-20, 20);
      const int tz = static_cast<int>(z) + w.random.Range(-20, 20);
      effect->MovePath({static_cast<int>(x), static_cast<int>(z), tx, tz}, 15.0f);
      effect->SetLifeTime(3000);
      break;
    }
    case Kind::Trail:
      effect->SetLifeTime(1400);
      break;
    case Kind::Lightning: {
      // The twenty lightning slots share ten pairs of end points: slots 483 and 493 both get k = 6
      // and so run between ends 6 and 7.
      const std::size_t k = static_cast<std::size_t>(slot % 10) * 2;
      effect->SetStartAndTarget(w.boltEnds[k], w.boltEnds[k + 1]);
      effect->SetLifeTime(w.random.Range(800, 2000));
      break;
    }
  }
  // Overwriting the entry drops this program's reference to the slot's previous effect.
  w.effects[static_cast<std::size_t>(slot)] = std::move(effect);
  ++w.spawns;
}

// The start point depends only on i, on a circle of radius 25, so a shot leaves from the same
// place at each launch while its target is drawn anew. Even indices use configuration 1, the line,
// and odd ones configuration 2, the curve. Both the shot and the flights entry must exist before
// the call.
void LaunchShot(World& w, int i) {
  GameObject* shot = w.shots[static_cast<std::size_t>(i)];
  const float a = static_cast<float>(i) * 0.7f;
  const Vector3 from{std::cos(a) * 25.0f, 1.0f, std::sin(a) * 25.0f};
  shot->GetTransform()->SetPosition(from);
  auto flight = kx::TrajectoryManager::Play(2, i, shot, 1 + i % 2, w.random.Unit() * 20.0f - 10.0f, 1.0f,
                                            w.random.Unit() * 20.0f - 10.0f);
  // Play may give no flight. The null is stored all the same, which is why the arrival callback
  // tests the pointer before marking it expired.
  if (flight) flight->UpdateTotleTime(from.x, from.y, from.z);
  w.flights[static_cast<std::size_t>(i)] = std::move(flight);
}

// The first call does all the setup and later calls return the same world. RunFrames calls it
// before its clock starts, so setup and warm-up stay out of the figures. The world is never
// deleted, which keeps the pointer captured by the callbacks valid until the process ends.
World& Build() {
  static World* world = [] {
    auto* w = new World;
    engine::Log::SetConsoleEnabled(false);
    engine::Engine::Reset();
    // The process id keeps benchmarks running side by side out of each other's directory. Removing
    // it first clears what an earlier process with the same id may have left.
    w->root = std::filesystem::temp_directory_path() / ("kxrt-worldbench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(w->root);
    std::filesystem::create_directories(w->root);
    engine::Application::SetRootPath(w->root.string());
    // The asset classes are registered before the package holding their records is opened, and the
    // package path is set before the resource manager is initialized.
    kx::MUDAsset::Register();
    kx::DamageAsset::Register();
    kx::ResourceManager::SetPackagePath(WritePackage(w->root));
    kx::ResourceManager::Initialize();
    BuildCameras();
    kx::UtilManager::Instance();
    kx::EffectManager::Instance();
    kx::MUDManager::CreateInstance();
    kx::DamageManager::CreateInstance();
    kx::TrajectoryManager::CreateInstance();

    // Effects.
    w->modelShelf = GameObject::Create("shelf");
    for (int i = 0; i < 20; ++i) {
      GameObject* end = GameObject::Create("end");
      // Even ends lie at z 0 and odd ones at z 10, so each pair spans 3 units in x and 10 in z:
      // the first runs from (-30, 1, 0) to (-27, 1, 10).
      end->GetTransform()->SetPosition({static_cast<float>(i * 3 - 30), 1.0f, static_cast<float>((i % 2) * 10)});
      w->boltEnds.push_back(end);
    }
    // StartEffect indexes both models and effects, so the models are made and the effects vector
    // is sized before the first effect starts.
    for (int i = 0; i < kEffects; ++i) w->models.push_back(MakeModel(KindOf(i), i));
    w->effects.resize(kEffects);
    kx::EffectManager::SetOnEffectComplete([w](int, int slot) {
      // What a script does with an ended effect: its model back on the shelf, a new effect later.
      GameObject* model = w->models[static_cast<std::size_t>(slot)];
      model->GetTransform()->SetParent(w->modelShelf->GetTransform(), false);
      model->SetActive(false);
      // The slot is only queued here. Drive starts the replacement later, so no new effect begins
      // inside the manager's own callback.
      w->ended.push_back(slot);
    });
    for (int i = 0; i < kEffects; ++i) StartEffect(*w, i);

    // Bars.
    for (int i = 0; i < kBars; ++i) {
      GameObject* unit = GameObject::Create("unit");
      // The units form a grid of 20 columns and 10 rows, the row coming from integer division:
      // unit 47 is in column 7 of row 2, at (-9, 0, -18).
      unit->GetTransform()->SetPosition({static_cast<float>(i % 20) * 3 - 30, 0, static_cast<float>(i / 20) * 6 - 30});
      kx::MUDManager::AddFollowMonster(unit->GetTransform(), 2.0f, 1 + i % 2, 1.0f, i % 3 == 0 ? 0.5f : -1.0f, 1.0f,
                                       1 + i % 60, 0, i % 2);
      w->units.push_back(unit);
    }

    // Trajectories: straight lines and Bezier curves.
    kx::TrajectoryManager::SetConfigLoader(&w->trajectories);
    auto line = std::make_shared<kx::TrajectoryCfg>();
    line->ID = 1;
    line->Type = 1;
    line->Data = R"({"Speed": 20})";
    w->trajectories.SetTempConfig(1, line);
    auto curve = std::make_shared<kx::TrajectoryCfg>();
    curve->ID = 2;
    curve->Type = 3;
    // Read as a cubic Bezier, these points arch up and forward: halfway the curve is at (0, 3, 5),
    // since y is (0 + 3*4 + 3*4 + 0) / 8 and z is (0 + 3*2 + 3*8 + 10) / 8.
    curve->Data = R"({"Speed": 15, "p0": {"x": 0, "y": 0, "z": 0}, "p1": {"x": 0, "y": 4, "z": 2},
                      "p2": {"x": 0, "y": 4, "z": 8}, "p3": {"x": 0, "y": 0, "z": 10}})";
    w->trajectories.SetTempConfig(2, curve);
    // An arrived flight is marked expired, as the scripts do, and launched again later.
    kx::TrajectoryManager::SetOnTrajectoryComplete([w](int, int id) {
      if (const auto& flight = w->flights[static_cast<std::size_t>(id)]) flight->SetExpired(true);
      w->arrived.push_back(id);
    });
    // LaunchShot writes flights by index and reads shots by index, so the vector is sized first
    // and each shot is added just before its launch.
    w->flights.resize(kFlights);
    for (int i = 0; i < kFlights; ++i) {
      w->shots.push_back(GameObject::Create("shot"));
      LaunchShot(*w, i);
    }

    // Warm up: numbers fill their flights, trails their sections.
    for (int n = 0; n < 90; ++n) {
      for (int k = 0; k < 2 && static_cast<int>(kx::DamageManager::FlyList().size()) < kNumbers; ++k) {
        kx::DamageManager::ShowDamage(w->random.Range(1, 99999), 0, 1, 0, 2.0f, w->random.Range(0, 3), k, 1.0f);
      }
      // Drive does not run during the warm-up, so slots and flights that end here wait in their
      // queues until its first call.
      engine::Engine::RunFrame(kDt);
    }
    return w;
  }();
  return *world;
}

// What the game's scripts do in a frame: units walk, the camera pans, some bars change, ended
// effects and flights start again, numbers are topped up.
void Drive(World& w) {
  // Time comes from the frame count and not from a clock, so a given frame has the same motion
  // however fast the machine is.
  const float t = static_cast<float>(w.frame) * kDt;
  for (int i = 0; i < kBars; ++i) {
    engine::Transform* unit = w.units[static_cast<std::size_t>(i)]->GetTransform();
    const Vector3 p = unit->GetPosition();
    // The step is 0.1 long and its direction turns by 1/30 radian per frame, so a unit walks a
    // circle of radius about 3 and stays near its grid place. Adding i to the angle keeps the
    // units out of step.
    unit->SetPosition({p.x + std::sin(t + static_cast<float>(i)) * 0.1f, 0, p.z + std::cos(t + static_cast<float>(i)) * 0.1f});
    // Selects 20 of the 200 bars per frame and reaches each bar once in ten frames: in frame 3
    // these are units 7, 17, 27 and so on up to 197.
    if ((i + w.frame) % 10 == 0) {
      // Repeats the call from Build with the same values for the unit, apart from the fraction,
      // which is drawn between 0.2 and 1. The other arguments must stay equal to those in Build if
      // only the health is to change.
      kx::MUDManager::AddFollowMonster(unit, 2.0f, 1 + i % 2, 0.2f + 0.8f * w.random.Unit(),
                                       i % 3 == 0 ? 0.5f : -1.0f, 1.0f, 1 + i % 60, 0, i % 2);
    }
  }
  engine::Transform* camera = kx::UtilManager::GetMainCamera()->GetTransform();
  // The camera moves on an ellipse, x within 10 of the centre and z between -35 and -25, and takes
  // about 377 frames for one round, so it moves in each frame of an iteration.
  camera->SetPosition({std::sin(t * 0.5f) * 10.0f, 30, -30 + std::cos(t * 0.5f) * 5.0f});
  // A completion callback must not fire while this loop runs: it would append to the vector being
  // walked, which can invalidate the iteration, and the clear below would lose the slot. The same
  // holds for arrived.
  for (int slot : w.ended) StartEffect(w, slot);
  w.ended.clear();
  for (int id : w.arrived) LaunchShot(w, id);
  w.arrived.clear();
  // Trails swing their models.
  for (int i = 420; i < 480; ++i) {
    engine::Transform* m = w.models[static_cast<std::size_t>(i)]->GetTransform();
    // This comes after the restarts, so a trail begun in this frame swings as well. A model moves
    // about 0.53 units per frame on a circle of radius 2, well above the ribbon's minDistance of
    // 0.05.
    m->SetLocalPosition({std::sin(t * 8 + static_cast<float>(i)) * 2.0f, 1.0f, std::cos(t * 8 + static_cast<float>(i)) * 2.0f});
  }
  // Fills up all that landed since the last call. The loop ends only because ShowDamage adds to
  // FlyList; the asset's maxDamageCount of 128 leaves room above the 100 wanted here.
  while (static_cast<int>(kx::DamageManager::FlyList().size()) < kNumbers) {
    kx::DamageManager::ShowDamage(w.random.Range(1, 99999), w.random.Unit() * 40 - 20, 1, w.random.Unit() * 40 - 20,
                                  2.0f, w.random.Range(0, 3), w.random.Range(0, 2), 1.0f);
  }
  ++w.frame;
}

// Returns the seconds spent in kFrames frames. Drive comes before RunFrame so that the engine
// presents this frame's moves and restarts, and both are inside the measured span.
double RunFrames() {
  World& w = Build();
  double seconds = 0;
  for (int n = 0; n < kFrames; ++n) {
    const auto start = Clock::now();
    Drive(w);
    engine::Engine::RunFrame(kDt);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  return seconds;
}

// ---- the bare loop ----

struct Bare {
  // Holds each quantity in a flat array and keeps it between calls. Vertices are grouped by owner:
  // 32 in a row for a bar and 24 for a number.
  std::vector<int> clocks, lifes;
  std::vector<Vector3> effectPos, effectTargets;
  std::vector<Vector3> barPos, barVerts, barOffsets;
  std::vector<float> numberTimes;
  std::vector<Vector3> numberOrigins, numberVerts, numberOffsets;
  std::vector<float> numberAlphas;
  std::vector<Vector3> flightFrom, flightTo, flightPos;
  std::vector<float> flightTimes;
  engine::Matrix4x4 project = engine::Matrix4x4::Identity();
  Lcg random;
};

double RunBare(Bare& b, double& checksum) {
  // Empty clocks mark the first call. The arrays are filled once, before any timing, and later
  // calls go on from where the last one stopped.
  if (b.clocks.empty()) {
    for (int i = 0; i < kEffects; ++i) {
      b.clocks.push_back(0);
      b.lifes.push_back(b.random.Range(500, 1500));
      b.effectPos.push_back({b.random.Unit() * 60 - 30, 0.5f, b.random.Unit() * 60 - 30});
      b.effectTargets.push_back({b.random.Unit() * 60 - 30, 0.5f, b.random.Unit() * 60 - 30});
    }
    for (int i = 0; i < kBars; ++i) b.barPos.push_back({static_cast<float>(i % 20) * 3 - 30, 2, static_cast<float>(i / 20) * 6 - 30});
    b.barVerts.assign(kBars * 8 * 4, Vector3());
    b.barOffsets.assign(kBars * 8 * 4, Vector3(1, 1, 0));
    for (int i = 0; i < kNumbers; ++i) {
      // Start times run from 0 to 1.98, all below the wrap at 2, so the numbers are spread over
      // the whole curve from the first frame.
      b.numberTimes.push_back(static_cast<float>(i) * 0.02f);
      b.numberOrigins.push_back({b.random.Unit() * 40 - 20, 1, b.random.Unit() * 40 - 20});
    }
    b.numberVerts.assign(kNumbers * 6 * 4, Vector3());
    b.numberOffsets.assign(kNumbers * 6 * 4, Vector3(1, 1, 0));
    b.numberAlphas.assign(kNumbers * 6 * 4, 1.0f);
    for (int i = 0; i < kFlights; ++i) {
      b.flightFrom.push_back({static_cast<float>(i), 1, 0});
      b.flightTo.push_back({0, 1, static_cast<float>(i)});
      b.flightPos.push_back(b.flightFrom.back());
      b.flightTimes.push_back(0);
    }
    b.project = engine::Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.3f, 1000.0f);
  }
  double seconds = 0;
  for (int n = 0; n < kFrames; ++n) {
    const auto start = Clock::now();
    // The cast drops the fraction, leaving 33 ms per frame. A life of 500 therefore ends at the
    // 16th step, when the clock shows 528.
    const int ms = static_cast<int>(kDt * 1000.0f);
    for (std::size_t i = 0; i < b.clocks.size(); ++i) {
      b.clocks[i] += ms;
      if (b.clocks[i] > b.lifes[i]) b.clocks[i] = 0;
      Vector3 d = b.effectTargets[i] - b.effectPos[i];
      const float length = d.Magnitude();
      // The guard avoids dividing by zero at the target. The step is half a unit, so an effect
      // closer than that passes the target and turns back in the next frame.
      if (length > 0.01f) b.effectPos[i] = b.effectPos[i] + d / length * (15.0f * kDt);
    }
    for (std::size_t i = 0; i < b.barPos.size(); ++i) {
      const Vector3 ui = b.project.MultiplyPoint(b.barPos[i]);
      for (std::size_t v = i * 32; v < i * 32 + 32; ++v) {
        // Only x and y are written; z keeps the zero it was assigned at the start.
        b.barVerts[v].x = ui.x + b.barOffsets[v].x;
        b.barVerts[v].y = ui.y + b.barOffsets[v].y;
      }
    }
    for (std::size_t i = 0; i < b.numberTimes.size(); ++i) {
      float& time = b.numberTimes[i];
      // Time restarts at 0 on reaching 2 seconds, so alpha below stays above 0. At time 1 the
      // offset is (20, 90), which is scaled to (0.2, 0.9) when the vertices are written, and alpha
      // is 0.5.
      time = time + kDt >= 2.0f ? 0.0f : time + kDt;
      const Vector3 offset{time * 20.0f, time * 100.0f - time * time * 10.0f, 0};
      const float alpha = 1.0f - time * 0.5f;
      for (std::size_t v = i * 24; v < i * 24 + 24; ++v) {
        b.numberVerts[v] = b.numberOffsets[v] + b.numberOrigins[i] + offset * 0.01f;
        b.numberAlphas[v] = alpha;
      }
    }
    for (std::size_t i = 0; i < b.flightTimes.size(); ++i) {
      float& time = b.flightTimes[i];
      time = time + kDt >= 1.0f ? 0.0f : time + kDt;
      b.flightPos[i] = Vector3::Lerp(b.flightFrom[i], b.flightTo[i], time);
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    // Reads one value of each result array outside the measured span. Together with DoNotOptimize
    // in the benchmark, this keeps the compiler from dropping the loops as unused work.
    checksum += b.barVerts[7].x + b.numberVerts[5].y + b.effectPos[3].z + b.flightPos[2].x + b.numberAlphas[9];
  }
  return seconds;
}

void BM_WorldFrame(benchmark::State& state) {
  Bare bare;
  double checksum = 0;
  double frameSeconds = 0;
  double bareSeconds = 0;
  bool worldFirst = true;
  // Swapping the order each time spreads the effect of warm caches over both sides; with four
  // iterations each side goes first twice.
  for (auto _ : state) {
    double f;
    if (worldFirst) {
      f = RunFrames();
      bareSeconds += RunBare(bare, checksum);
    } else {
      bareSeconds += RunBare(bare, checksum);
      f = RunFrames();
    }
    worldFirst = !worldFirst;
    frameSeconds += f;
    // Only the world's time is reported as the iteration time. The bare loop shows up in the
    // counters alone.
    state.SetIterationTime(f);
  }
  benchmark::DoNotOptimize(checksum);
  World& w = Build();
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["frame_ms"] = benchmark::Counter(frameSeconds / frames * 1e3);
  state.counters["bare_ms"] = benchmark::Counter(bareSeconds / frames * 1e3);
  // A share of the budget: 0.5 means half of the 33 ms is used, and above 1 the frame no longer
  // fits.
  state.counters["frame_over_budget"] = benchmark::Counter(frameSeconds / frames / kBudgetSeconds);
  state.counters["frame_over_bare"] = benchmark::Counter(frameSeconds / bareSeconds);
  state.counters["effects"] = benchmark::Counter(static_cast<double>(kx::EffectManager::ActiveEffects().size()));
  state.counters["bars"] = benchmark::Counter(static_cast<double>(kx::MUDManager::UsedMonsters().size()));
  state.counters["numbers"] = benchmark::Counter(static_cast<double>(kx::DamageManager::FlyList().size()));
  state.counters["flights"] = benchmark::Counter(static_cast<double>(kx::TrajectoryManager::ActiveTrajectories().size()));
  // The count began in Build, so the warm-up's frames are added to the divisor. The 90 repeats the
  // loop count there and must change with it.
  state.counters["spawns_per_frame"] = benchmark::Counter(static_cast<double>(w.spawns) / (frames + 90));
}

// Manual time makes the library use the value given to SetIterationTime. The count is fixed and
// even so that both orders occur equally often. The printed time covers 300 frames; frame_ms is
// the value for one.
BENCHMARK(BM_WorldFrame)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

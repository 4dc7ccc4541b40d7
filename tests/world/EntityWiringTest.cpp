// The entity's roads into the other managers with nothing installed in between: a run walks the
// path the level's map finds, the entity's cell is the map's, and its move sound is posted to the
// sound engine through the sound manager.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EntityTestSupport.h"
#include "audio/AudioManager.h"
#include "audio/SoundKitAPIExport.h"
#include "audio/SoundKitManager.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/core/Engine.h"
#include "native/rtsmap/MapFile.h"
#include "native/sound/ShortIDGenerator.h"
#include "native/sound/SoundEngine.h"
#include "native/sound/SoundEngineBinding.h"
#include "resources/ResourceTestSupport.h"
#include "world/MapManager.h"

namespace {

using engine::Vector3;
using kx::MapManager;

// Rows of '.' (ground) and '#' (no ground), z = 0 first; the origin's height is 3.
std::vector<std::uint8_t> MapBytes(const std::vector<std::string>& rows, float originX, float originZ,
                                   float resolution) {
  // Cells are laid out row after row, x running fastest, so the cell (x, z) is at z * width + x.
  std::vector<std::int32_t> cells;
  for (const std::string& row : rows) {
    for (char c : row) cells.push_back(c == '.' ? MapManager::TERRAIN_LAYER_NORMAL : 0);
  }
  // The width is read from the first row, so there must be at least one row and the rows must be
  // equally long, or the cell count would not match the size.
  const RtsMapMetadata meta{1, originX, 3.0f, originZ, resolution, static_cast<std::int32_t>(rows[0].size()),
                            static_cast<std::int32_t>(rows.size())};
  return native::rtsmap::MapFile::Encode(meta, cells);
}

class EntityWiringTest : public kxtest::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    // A wall in column 1 but for its far end: from (0, 0) to (2, 0) the road goes round by z = 2.
    AddLevel("wall", MapBytes({".#.", ".#.", "..."}, 0, 0, 1));
    AddLevel("offset", MapBytes({"....", "....", "....", "....", "...."}, 10.0f, -4.0f, 2.0f));
    // The level bundles are added before Start, so both levels are in place when the resources
    // come up.
    Start();
    MapManager::Instance();
    kx::EntityManager::Clear();
    kx::EntityManager::ENTITY_SHADOW = false;
    kx::MaterialManager::Destory();
    kx::MaterialManager::SetCampColor(1, 255, 0, 0);
    // Empty functions take out hooks that another test may have installed, which leaves the entity
    // on its own roads to the map and the sound manager.
    kx::EntityMovementController::SetPathFinder({});
    kx::EntityObject::SetMoveAudioPlayer({});
    kx::EntityObject::SetCellLocator({});
    controller = entitytest::MakeUnitController();
  }
  void TearDown() override {
    // Entities go first, while the resources and the sound engine they may use are still there;
    // the sound engine is shut down last.
    kx::EntityManager::Clear();
    kx::MaterialManager::Destory();
    ResourceTest::TearDown();
    kx::SoundKitManager::ResetForTests();
    kx::AudioManager::ResetForTests();
    native::sound::SoundEngineBinding::Shutdown();
  }
  void AddLevel(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    engine::AssetBundleBuilder b("levels/" + name + ".bytes");
    b.AddBytes("levels/" + name + ".bytes", bytes, name);
    AddBundle(b);
  }
  std::shared_ptr<kx::EntityObject> Dressed(int id) {
    auto entity = kx::EntityManager::Get(id);
    engine::GameObject* model = entitytest::MakeUnitModel(controller);
    entity->SetEntityModel(model, "unit", 1);
    entity->SetAnimator(model);
    return entity;
  }
  static void Frame(float dt) { engine::Engine::RunFrame(dt); }

  engine::RuntimeAnimatorController* controller = nullptr;
};

TEST_F(EntityWiringTest, RunWalksThePathTheLevelMapFinds) {
  MapManager::OpenMapData("wall");
  std::vector<Vector3> expected;
  std::int32_t count = 0;
  // The map is asked directly for the same trip, so the test compares the entity's path with the
  // map's answer instead of fixed waypoints.
  ASSERT_TRUE(MapManager::CalculatePath(0.5f, 0.5f, 2.5f, 0.5f, expected, count));
  ASSERT_FALSE(expected.empty());
  float farthestZ = 0;
  for (const Vector3& p : expected) farthestZ = std::max(farthestZ, p.z);
  ASSERT_EQ(farthestZ, 2.0f) << "the map's road goes round the wall";

  auto e = Dressed(1);
  e->SetPosition(0.5f, 1.0f, 0.5f);
  e->StartRunMovement();
  e->MoveTo(Vector3(2.5f, 0, 0.5f), 3000);
  Frame(0.1f);
  EXPECT_EQ(e->GetMovementController().PathBuffer(), expected) << "the run walks the map's path";

  float reachedZ = 0;
  // Forty more frames make 4.1 s in all, by which time the entity must stand on the last waypoint.
  for (int i = 0; i < 40; ++i) {
    Frame(0.1f);
    reachedZ = std::max(reachedZ, e->GetPosition().z);
    // The run moves in x and z and keeps the entity's own height of 1: neither the destination's 0
    // nor the map origin's 3 is taken over.
    EXPECT_EQ(e->GetPosition().y, 1.0f);
  }
  // Start and destination both lie at z = 0.5, so a straight walk would not come near 1.5.
  EXPECT_GT(reachedZ, 1.5f) << "it went round, not through the wall";
  EXPECT_EQ(e->GetPosition(), Vector3(expected.back().x, 1.0f, expected.back().z));

  // A destination the map cannot reach: the map's line, and the entity stays.
  const Vector3 before = e->GetPosition();
  // The point (1.5, 0.5) falls in column 1 of the first row, a '#', so no road can end there.
  e->MoveTo(Vector3(1.5f, 0, 0.5f), 1000);
  for (int i = 0; i < 5; ++i) Frame(0.1f);
  EXPECT_EQ(e->GetPosition(), before);
  EXPECT_FALSE(Lines(engine::LogType::Info, "Find path failed").empty());
}

TEST_F(EntityWiringTest, RunWithoutAMapStaysPut) {
  auto e = Dressed(1);
  e->SetPosition(0.5f, 0, 0.5f);
  e->StartRunMovement();
  // No level is opened in this test, so there is no path to walk, and the entity must not fall
  // back to a straight line.
  e->MoveTo(Vector3(2.5f, 0, 0.5f), 1000);
  for (int i = 0; i < 5; ++i) Frame(0.1f);
  EXPECT_EQ(e->GetPosition(), Vector3(0.5f, 0, 0.5f));
}

TEST_F(EntityWiringTest, CellIsTheLevelMapsCell) {
  auto e = Dressed(1);
  e->SetPosition(13.9f, 0, 1.0f);
  // Starting from -1 shows that the call wrote the zeros and did not just leave the outputs alone.
  int cx = -1, cz = -1;
  e->GetNodeXZ(cx, cz);
  EXPECT_EQ(cx, 0) << "no map: every point is cell (0, 0)";
  EXPECT_EQ(cz, 0);

  MapManager::OpenMapData("offset");  // origin (10, -4), 2 units a cell
  const struct {
    float x, z;
    int cx, cz;
  } cases[] = {{13.9f, 1.0f, 1, 2}, {10.0f, -4.0f, 0, 0}, {9.9f, -4.1f, -1, -1}, {17.99f, 5.99f, 3, 4}};
  // The cell is the floor of (x - 10) / 2 and (z + 4) / 2: 13.9 gives 1.95, so 1, and z = 1 gives
  // 2.5, so 2. For 9.9 it is -0.05, which must become -1; truncation would give 0 and merge the
  // outside with the first cell. The result is not clamped to the map. The last case is the far
  // corner of the 4 by 5 cells.
  for (const auto& c : cases) {
    e->SetPosition(c.x, 0, c.z);
    e->GetNodeXZ(cx, cz);
    EXPECT_EQ(cx, c.cx) << c.x << ", " << c.z;
    EXPECT_EQ(cz, c.cz) << c.x << ", " << c.z;
  }
}

TEST_F(EntityWiringTest, MoveSoundIsPostedToTheSoundEngine) {
  native::sound::SoundEngine& sound = kx::SoundKitAPIExport::Engine();
  // Shut down before Init, so the engine starts afresh whatever state it was in.
  native::sound::SoundEngineBinding::Shutdown();
  ASSERT_EQ(sound.Init(native::sound::EngineSettings{}), native::sound::Result::Success);
  sound.ClearCallLog();
  kx::SoundKitManager::ResetForTests();
  kx::SoundKitManager::InitConfig(301, "Play_Footstep");

  auto e = Dressed(1);
  e->SetMoveAudioCfg(301, 100.0f);  // 0.1 s into the walk clip
  e->PlayMoveAction();
  // Six frames are 0.2 s, past the event at 0.1 s, so the silence comes from the switch and not
  // from an event still to come.
  for (int i = 0; i < 6; ++i) Frame(1.0f / 30);
  EXPECT_TRUE(sound.PlayingInstances().empty()) << "the sound effects switch is off";

  // The clip loops, so between 0.2 s and 1.2 s the event comes round again at 0.8 + 0.1 = 0.9 s,
  // now with the switch on.
  kx::SoundKitManager::AudioEnable(true);
  for (int i = 0; i < 30; ++i) Frame(1.0f / 30);  // one more pass of the 0.8 s walk clip
  const auto playing = sound.PlayingInstances();
  // Without this check an empty list would let the loop below pass with nothing compared.
  ASSERT_FALSE(playing.empty());
  const std::uint64_t container =
      native::sound::SoundEngineBinding::GetGameObjectID(e->GetContainer()->GetGameObject());
  for (const auto& [id, instance] : playing) {
    // The sound engine knows an event by the 32-bit hash of its name, so the configured name is
    // hashed for the comparison.
    EXPECT_EQ(instance.eventID, native::sound::ShortIDGenerator::Hash32("Play_Footstep"));
    EXPECT_EQ(instance.gameObject, container) << "played on the entity's container";
  }
}

}  // namespace

// The trajectory table: rows by id with their parameters parsed by type, repairs of bad values,
// and temporary rows.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ConfigTestSupport.h"
#include "config/ConfigManager.h"
#include "config/TrajectoryCfgLoader.h"

namespace {

using kx::TrajectoryCfg;
using kx::TrajectoryCfgLoader;
using kx::TrajectoryTypes;

class TrajectoryCfgLoaderTest : public kxtest::ConfigTest {};

// Exposes the unload step.
struct OpenLoader : TrajectoryCfgLoader {
  using TrajectoryCfgLoader::OnLoad;
  using TrajectoryCfgLoader::OnUnload;
};

TEST_F(TrajectoryCfgLoaderTest, InitRuntimeDataParsesByTypeAndRepairsBadValues) {
  struct Case {
    const char* label;
    std::int32_t type;
    const char* data;
    TrajectoryTypes expected;
    float speed;          // of the parsed parameters
    float acceleration;   // parabola only
    const char* error;    // the one error line, or empty
  };
  // The messages quote the value after the repair, then the row's ID: a speed of -3 is reported as
  // "speed 1 of 5". An absent VAcceleration takes the default -10 silently, whereas one that is
  // zero or positive is replaced by -9.8 with an error, so the two fallbacks differ. An unknown
  // type or empty data gives Invalid without an error; only unparsable data is reported.
  const Case cases[] = {
      {"line", 1, R"({"Speed": 12})", TrajectoryTypes::Line, 12.0f, 0, ""},
      {"line, defaults", 1, "{}", TrajectoryTypes::Line, 1.0f, 0, ""},
      {"line, zero speed", 1, R"({"Speed": 0})", TrajectoryTypes::Line, 1.0f, 0, "Invalid trajectory speed 1 of 5"},
      {"line, negative speed", 1, R"({"Speed": -3})", TrajectoryTypes::Line, 1.0f, 0,
       "Invalid trajectory speed 1 of 5"},
      {"parabola", 2, R"({"Speed": 8, "VAcceleration": -10})", TrajectoryTypes::Parabola, 8.0f, -10.0f, ""},
      {"parabola, defaults", 2, "{}", TrajectoryTypes::Parabola, 1.0f, -10.0f, ""},
      {"parabola, flat", 2, R"({"VAcceleration": 0})", TrajectoryTypes::Parabola, 1.0f, -9.8f,
       "Invalid trajectory acceleration -9.8 of 5"},
      {"parabola, upwards", 2, R"({"Speed": 2, "VAcceleration": 4.5})", TrajectoryTypes::Parabola, 2.0f, -9.8f,
       "Invalid trajectory acceleration -9.8 of 5"},
      {"bezier", 3, R"({"Speed": 4})", TrajectoryTypes::Bezier, 4.0f, 0, ""},
      {"unknown type", 4, R"({"Speed": 4})", TrajectoryTypes::Invalid, 0, 0, ""},
      {"no data", 1, "", TrajectoryTypes::Invalid, 0, 0, ""},
      {"not JSON", 1, "Speed=4", TrajectoryTypes::Invalid, 0, 0, "Invalid trajectory data of 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The error list is compared per row, so lines left by the row before must be gone.
    log.Clear();
    TrajectoryCfg row;
    row.ID = 5;
    row.Type = c.type;
    row.Data = c.data;
    row.trajectoryLineParameters = std::make_shared<kx::TrajectoryLineParams>();  // stale: cleared first
    TrajectoryCfgLoader::InitRuntimeData(row);
    EXPECT_EQ(row.trajectoryType, c.expected);
    // At most one parameter pointer may be set, the one of the parsed type. For the Invalid rows
    // all three must be null, which also proves that the stale line parameters were dropped.
    EXPECT_EQ(row.trajectoryLineParameters != nullptr, c.expected == TrajectoryTypes::Line);
    EXPECT_EQ(row.trajectoryParabolaParameters != nullptr, c.expected == TrajectoryTypes::Parabola);
    EXPECT_EQ(row.trajectoryBezierParameters != nullptr, c.expected == TrajectoryTypes::Bezier);
    if (row.trajectoryLineParameters) {
      EXPECT_EQ(row.trajectoryLineParameters->Speed, c.speed);
    }
    if (row.trajectoryParabolaParameters) {
      EXPECT_EQ(row.trajectoryParabolaParameters->Speed, c.speed);
      EXPECT_EQ(row.trajectoryParabolaParameters->VAcceleration, c.acceleration);
    }
    if (row.trajectoryBezierParameters) {
      EXPECT_EQ(row.trajectoryBezierParameters->Speed, c.speed);
    }
    const std::vector<std::string> errors = Errors();
    // The streamed front() is evaluated only if the expectation fails, that is, when the list has
    // an entry.
    if (*c.error == '\0') {
      EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
      ASSERT_EQ(errors.size(), 1u);
      // rfind with position 0 can match only at the start, so this is a prefix test; whatever
      // detail follows the fixed part of the message may vary.
      EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    }
  }
}

TEST_F(TrajectoryCfgLoaderTest, BezierPointsKeepTheirDefaultsWhereTheDataIsSilent) {
  TrajectoryCfg row;
  row.Type = 3;
  // "p1" gives only z, so x and y stay at 1 and the point becomes (1, 1, 2); "p2" and "Speed" are
  // absent altogether and keep their defaults.
  row.Data = R"({"p0": {"x": 0, "y": 0, "z": 0}, "p1": {"z": 2}, "p3": {"x": 1, "y": 2, "z": 10}})";
  TrajectoryCfgLoader::InitRuntimeData(row);
  ASSERT_NE(row.trajectoryBezierParameters, nullptr);
  const auto& p = *row.trajectoryBezierParameters;
  EXPECT_TRUE(engine::Vector3(p.p1).Equals({1, 1, 2}));  // members absent keep the defaults
  EXPECT_TRUE(engine::Vector3(p.p2).Equals({1, 1, 1}));
  EXPECT_TRUE(engine::Vector3(p.p3).Equals({1, 2, 10}));
  EXPECT_EQ(p.Speed, 1.0f);
}

TEST_F(TrajectoryCfgLoaderTest, TheTableIsReadThroughTheManagerWithTempRowsBeside) {
  // Row 2 spells its attribute names in another case and must still be read, and its unknown
  // Comment is passed over. Row 3 sets trajectoryType, a field filled at run time and not a cell
  // type. The last row repeats ID 1, so four rows make three entries.
  StartWithTables({{"trajectory_cfg", R"(<Table>
  <Row ID="1" Type="1" Data='{"Speed": 12}'/>
  <Row id="2" TYPE="2" data='{"Speed": 8, "VAcceleration": -10}' Comment="ignored"/>
  <Row ID="3" Type="3" Data='{"Speed": 4}' trajectoryType="3"/>
  <Row ID="1" Type="1" Data='{"Speed": 20}'/>
</Table>)"}});
  kx::ConfigManager::RegisterSystemLoaders();
  kx::ConfigManager::LoadAllConfigAsync();
  ASSERT_TRUE(kxtest::FramesUntil([] { return kx::ConfigManager::isDone(); }));
  // A field that is not a cell type is reported, not filled.
  EXPECT_EQ(Errors("Unsupported config type kx::TrajectoryTypes").size(), 1u);

  TrajectoryCfgLoader* loader = kx::ConfigManager::Get<TrajectoryCfgLoader>();
  ASSERT_NE(loader, nullptr);
  EXPECT_FALSE(loader->isLoaded());  // so every Get reads the table again, replacing rows by id
  ASSERT_EQ(loader->Rows().size(), 3u);
  const auto first = loader->GetConfig(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->trajectoryLineParameters->Speed, 20.0f);  // the later row of the same id wins
  EXPECT_EQ(loader->GetConfig(2)->trajectoryType, TrajectoryTypes::Parabola);
  EXPECT_EQ(loader->GetConfig(3)->trajectoryType, TrajectoryTypes::Bezier);
  EXPECT_EQ(loader->GetConfig(99), nullptr);

  // Temporary rows: refused for a table id, replaced for their own.
  log.Clear();
  auto taken = std::make_shared<TrajectoryCfg>();
  // Table ids take precedence: a temporary row cannot hide row 1, and the refusal is both returned
  // and logged.
  EXPECT_FALSE(loader->SetTempConfig(1, taken));
  EXPECT_EQ(Errors(), std::vector<std::string>{"Can not add trajectory config because of duplicated key 1"});
  auto temp = std::make_shared<TrajectoryCfg>();
  temp->Type = 1;
  temp->Data = R"({"Speed": 3})";
  // -1 is not a table id, so the row is accepted; the loader keeps the caller's object itself, as
  // the pointer comparison below shows, and fills in its run-time members.
  EXPECT_TRUE(loader->SetTempConfig(-1, temp));
  EXPECT_EQ(loader->GetConfig(-1), temp);
  EXPECT_EQ(temp->trajectoryType, TrajectoryTypes::Line);  // parsed on the way in
  auto replacement = std::make_shared<TrajectoryCfg>();
  // Unlike a table id, an id held by a temporary row may be taken again; the newer object replaces
  // the older, leaving one temporary row, not two.
  EXPECT_TRUE(loader->SetTempConfig(-1, replacement));
  EXPECT_EQ(loader->GetConfig(-1), replacement);
  EXPECT_EQ(loader->TempRows().size(), 1u);
}

TEST_F(TrajectoryCfgLoaderTest, UnloadOnlyLogsAndKeepsTheRows) {
  StartWithTables({{"trajectory_cfg", R"(<Table><Row ID="1" Type="1" Data='{}'/></Table>)"}});
  // Used without the manager, so the test decides when each step runs and no second read can
  // refill the rows after the unload.
  OpenLoader loader;
  loader.OnLoad();
  loader.OnUnload();
  EXPECT_EQ(log.Count(engine::LogType::Info, "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~弹道OnUnLoad"), 1);
  EXPECT_EQ(loader.Rows().size(), 1u);
}

TEST_F(TrajectoryCfgLoaderTest, AMissingTableLeavesNoRows) {
  StartWithTables({});
  OpenLoader loader;
  loader.OnLoad();
  EXPECT_TRUE(loader.Rows().empty());
  // Comparing the whole list shows that the failed read is reported once and that nothing after it
  // adds a further error.
  EXPECT_EQ(Errors(), std::vector<std::string>{"Failed to load config from Exported/trajectory_cfg.xml"});
}

}  // namespace

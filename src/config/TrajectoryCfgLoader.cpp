/*
 * Reads the trajectory table and turns each row's JSON text into the parameter record its Type
 * selects. Table rows and configs added at run time sit in separate maps, but both pass through
 * InitRuntimeData before they are stored. GetConfig looks in the table first, then among the
 * temporary ones.
 */
#include "config/TrajectoryCfgLoader.h"

#include <fmt/format.h>

#include "engine/core/Exceptions.h"
#include "engine/core/JsonUtility.h"
#include "engine/core/Log.h"

namespace kx {

namespace {

template <class P>
std::shared_ptr<P> ParseParams(const std::string& json) {
  auto params = std::make_shared<P>();
  engine::JsonUtility::FromJsonOverwrite(json, *params);
  return params;
}

// Zero, negative and NaN speeds all fail the comparison and become 1.
void CheckSpeed(float& speed, std::int32_t id) {
  if (speed > 0.0f) return;
  speed = 1.0f;
  engine::Log::Error(fmt::format("Invalid trajectory speed {0} of {1}", speed, id));
}

}  // namespace

void TrajectoryCfgLoader::OnLoad() {
  ReadConfig<TrajectoryCfg>(FileName, [this](TrajectoryCfg row) { OnReadRow(std::move(row)); }, BundleName);
}

void TrajectoryCfgLoader::OnUnload() { engine::Log::Info(UnloadMessage); }

void TrajectoryCfgLoader::OnReadRow(TrajectoryCfg row) {
  InitRuntimeData(row);
  // The id is taken before the row is moved from. A later row with the same ID replaces the
  // earlier one.
  const std::int32_t id = row.ID;
  m_data[id] = std::make_shared<TrajectoryCfg>(std::move(row));
}

std::shared_ptr<TrajectoryCfg> TrajectoryCfgLoader::GetConfig(std::int32_t id) const {
  if (auto it = m_data.find(id); it != m_data.end()) return it->second;
  if (auto it = m_tempData.find(id); it != m_tempData.end()) return it->second;
  return nullptr;
}

bool TrajectoryCfgLoader::SetTempConfig(std::int32_t id, std::shared_ptr<TrajectoryCfg> config) {
  if (m_data.count(id) != 0) {
    engine::Log::Error(fmt::format("Can not add trajectory config because of duplicated key {0}", id));
    return false;
  }
  if (!config) throw engine::ArgumentNullException("config");
  // Works on the caller's own object, rewriting its derived members. An id already among the
  // temporary configs is simply replaced.
  InitRuntimeData(*config);
  m_tempData[id] = std::move(config);
  return true;
}

void TrajectoryCfgLoader::InitRuntimeData(TrajectoryCfg& row) {
  // Cleared first, so a config passed in again keeps no parameters from an earlier Type or Data,
  // and every early return leaves it Invalid.
  row.trajectoryType = TrajectoryTypes::Invalid;
  row.trajectoryLineParameters.reset();
  row.trajectoryParabolaParameters.reset();
  row.trajectoryBezierParameters.reset();
  if (row.Data.empty()) return;
  float* speed = nullptr;
  try {
    switch (row.Type) {
      case 1:
        row.trajectoryLineParameters = ParseParams<TrajectoryLineParams>(row.Data);
        speed = &row.trajectoryLineParameters->Speed;
        break;
      case 2:
        row.trajectoryParabolaParameters = ParseParams<TrajectoryParabolaParams>(row.Data);
        speed = &row.trajectoryParabolaParameters->Speed;
        break;
      case 3:
        row.trajectoryBezierParameters = ParseParams<TrajectoryBezierParams>(row.Data);
        speed = &row.trajectoryBezierParameters->Speed;
        break;
      default:
        return;
    }
  } catch (const engine::ArgumentException& e) {
    // Data that is not a JSON object leaves the row unusable; its flights report it by id.
    engine::Log::Error(fmt::format("Invalid trajectory data of {0}: {1}", row.ID, e.what()));
    return;
  }
  // Reached only for types 1 to 3 with parsed data, so the cast matches an enumerator and speed
  // points into the new record.
  row.trajectoryType = static_cast<TrajectoryTypes>(row.Type);
  CheckSpeed(*speed, row.ID);
  // The negated test also catches NaN; 0 or 5 becomes -9.8, so a parabola always accelerates
  // downwards.
  if (auto& parabola = row.trajectoryParabolaParameters; parabola && !(parabola->VAcceleration < 0.0f)) {
    parabola->VAcceleration = -9.8f;
    engine::Log::Error(fmt::format("Invalid trajectory acceleration {0} of {1}", parabola->VAcceleration, row.ID));
  }
}

}  // namespace kx

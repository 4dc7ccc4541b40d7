#pragma once
// One row of the trajectory table, and the parameter records its JSON "Data" text holds by type:
//
//   <Row ID="3" Type="3" Data='{"Speed": 4, "p1": {"x": 0, "y": 2, "z": 1}}' />
//
// Members absent from the JSON keep the record's defaults. The parsed parameters are set by the
// loader (TrajectoryCfgLoader::InitRuntimeData), not by the table reader: they are listed in the
// field table only so that a cell naming one is reported rather than silently dropped.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/FieldTable.h"
#include "engine/math/Vector3.h"

namespace kx {

enum class TrajectoryTypes : std::int32_t { Invalid = 0, Line = 1, Parabola = 2, Bezier = 3 };

// A point of the parameter JSON: {"x": .., "y": .., "z": ..}; usable as a Vector3.
struct TrajectoryPoint : engine::Vector3 {
  using engine::Vector3::Vector3;
  TrajectoryPoint() = default;
  TrajectoryPoint(const engine::Vector3& v) : engine::Vector3(v) {}  // NOLINT: a point is a vector

  static const engine::FieldTable<TrajectoryPoint>& Fields();
};

struct TrajectoryLineParams {
  float Speed = 1.0f;  // units per second

  static const engine::FieldTable<TrajectoryLineParams>& Fields();
};

struct TrajectoryParabolaParams {
  float Speed = 1.0f;
  float VAcceleration = -10.0f;  // vertical; negative is downwards

  static const engine::FieldTable<TrajectoryParabolaParams>& Fields();
};

// Control points in the curve's local frame; p0 -> p3 is the axis stretched onto the flight.
struct TrajectoryBezierParams {
  float Speed = 1.0f;
  TrajectoryPoint p0;
  TrajectoryPoint p1{1.0f, 1.0f, 1.0f};
  TrajectoryPoint p2{1.0f, 1.0f, 1.0f};
  TrajectoryPoint p3;

  static const engine::FieldTable<TrajectoryBezierParams>& Fields();
};

// No trajectory type uses it yet.
struct TrajectoryCatmullRomParams {
  float Speed = 1.0f;
  TrajectoryPoint p0;
  TrajectoryPoint p1{1.0f, 1.0f, 1.0f};
  TrajectoryPoint p2{1.0f, 1.0f, 1.0f};
  TrajectoryPoint p3;
  float tension = 0.5f;

  static const engine::FieldTable<TrajectoryCatmullRomParams>& Fields();
};

struct TrajectoryCfg {
  std::int32_t ID = 0;
  std::string Data;  // JSON of the parameter record of Type
  std::int32_t Type = 0;  // 1 line, 2 parabola, 3 Bezier
  TrajectoryTypes trajectoryType = TrajectoryTypes::Invalid;  // Invalid when the row is unusable
  std::shared_ptr<TrajectoryLineParams> trajectoryLineParameters;
  std::shared_ptr<TrajectoryParabolaParams> trajectoryParabolaParameters;
  std::shared_ptr<TrajectoryBezierParams> trajectoryBezierParameters;

  static const engine::FieldTable<TrajectoryCfg>& Fields();
};

}  // namespace kx

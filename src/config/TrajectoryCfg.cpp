/*
 * Names the members of the trajectory row and of its parameter records for the engine's readers.
 * Each Fields function builds its table once, on first call, and returns the same one afterwards.
 * The row's table covers the cells, while the parameter tables cover the JSON inside the Data
 * cell, with points nested as records of their own.
 */
#include "config/TrajectoryCfg.h"

namespace kx {

// The coordinates are inherited from Vector3; this table is what lets a point be read as a nested
// record such as p1.
const engine::FieldTable<TrajectoryPoint>& TrajectoryPoint::Fields() {
  static const auto table = engine::FieldTable<TrajectoryPoint>()
                                .Add("x", &TrajectoryPoint::x)
                                .Add("y", &TrajectoryPoint::y)
                                .Add("z", &TrajectoryPoint::z);
  return table;
}

const engine::FieldTable<TrajectoryLineParams>& TrajectoryLineParams::Fields() {
  static const auto table = engine::FieldTable<TrajectoryLineParams>().Add("Speed", &TrajectoryLineParams::Speed);
  return table;
}

// With {"Speed": 5} the acceleration stays at its default of -10.
const engine::FieldTable<TrajectoryParabolaParams>& TrajectoryParabolaParams::Fields() {
  static const auto table = engine::FieldTable<TrajectoryParabolaParams>()
                                .Add("Speed", &TrajectoryParabolaParams::Speed)
                                .Add("VAcceleration", &TrajectoryParabolaParams::VAcceleration);
  return table;
}

// Data of {"Speed": 4, "p1": {"x": 0, "y": 2, "z": 1}} sets the speed and p1, while p2 stays at
// (1, 1, 1).
const engine::FieldTable<TrajectoryBezierParams>& TrajectoryBezierParams::Fields() {
  static const auto table = engine::FieldTable<TrajectoryBezierParams>()
                                .Add("Speed", &TrajectoryBezierParams::Speed)
                                .Add("p0", &TrajectoryBezierParams::p0)
                                .Add("p1", &TrajectoryBezierParams::p1)
                                .Add("p2", &TrajectoryBezierParams::p2)
                                .Add("p3", &TrajectoryBezierParams::p3);
  return table;
}

// Has the Bezier record's members plus tension. TrajectoryCfg has no pointer for this record, so
// no row carries one.
const engine::FieldTable<TrajectoryCatmullRomParams>& TrajectoryCatmullRomParams::Fields() {
  static const auto table = engine::FieldTable<TrajectoryCatmullRomParams>()
                                .Add("Speed", &TrajectoryCatmullRomParams::Speed)
                                .Add("p0", &TrajectoryCatmullRomParams::p0)
                                .Add("p1", &TrajectoryCatmullRomParams::p1)
                                .Add("p2", &TrajectoryCatmullRomParams::p2)
                                .Add("p3", &TrajectoryCatmullRomParams::p3)
                                .Add("tension", &TrajectoryCatmullRomParams::tension);
  return table;
}

// Type is the number read from the cell; trajectoryType is derived from it by the loader and stays
// Invalid if the data cannot be used. A new parameter record needs an opaque entry here beside its
// pointer.
const engine::FieldTable<TrajectoryCfg>& TrajectoryCfg::Fields() {
  static const auto table = engine::FieldTable<TrajectoryCfg>()
                                .Add("ID", &TrajectoryCfg::ID)
                                .Add("Data", &TrajectoryCfg::Data)
                                .Add("Type", &TrajectoryCfg::Type)
                                .AddOpaque("trajectoryType", &TrajectoryCfg::trajectoryType)
                                .AddOpaque("trajectoryLineParameters", &TrajectoryCfg::trajectoryLineParameters)
                                .AddOpaque("trajectoryParabolaParameters", &TrajectoryCfg::trajectoryParabolaParameters)
                                .AddOpaque("trajectoryBezierParameters", &TrajectoryCfg::trajectoryBezierParameters);
  return table;
}

}  // namespace kx

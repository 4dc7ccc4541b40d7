#pragma once
// Rates the device with one integer score from its processor, graphics, memory and screen, using
// built-in tables of known phones, processors and graphics chips and weights from a built-in
// configuration (the JSON text resources "config", "cpu1", "cpu2" and "gpu").
//
// Score = (cpu * w.cpu + gpu * w.gpu + memory * w.memory + screen * w.screen) / 100, each partial
// score an integer:
//   cpu     the first phone whose brand and name the device model contains, else the first
//           processor whose board the processor name contains, else min(processors * 10, 100);
//   gpu     the first chip whose name the graphics device name contains, else
//           min((shader level + graphics MB / 20) / 2, 100);
//   memory  by system MB: above 2048 (m - 2048) / 1000 + 90, above 1024 (m - 1024) / 50 + 70,
//           above 512 (m - 512) / 25 + 50, else m / 10;
//   screen  800 / isqrt(width * height / 1000) of the current resolution (0 for a zero root).
// Matching is a case-sensitive "contains"; an empty table text matches everything.

#include <string>
#include <vector>

#include "engine/core/FieldTable.h"

namespace kx {

struct Android {
  int cpu = 0;
  int gpu = 0;
  int memory = 0;
  int screen = 0;
  static const engine::FieldTable<Android>& Fields();
};

// Per-model scores, kept with the configuration; the scoring does not use them.
struct Ios {
  int ix = 0, i8p = 0, i8 = 0, i7p = 0, i7 = 0, i6p = 0, i6 = 0, i5s = 0, i5 = 0, i5c = 0, se = 0;
  static const engine::FieldTable<Ios>& Fields();
};

struct RateConfig {
  Android android;
  Ios ios;
  std::string version;
  static const engine::FieldTable<RateConfig>& Fields();
};

struct PhoneCpuPerf {
  std::string brand;
  std::string name;
  std::string cpu;
  float avgscore = 0.0f;
  static const engine::FieldTable<PhoneCpuPerf>& Fields();
};

struct CpuCpuPerf {
  std::string cpu;
  std::string board;
  float avgscore = 0.0f;
  static const engine::FieldTable<CpuCpuPerf>& Fields();
};

struct GpuPerf {
  std::string brand;
  std::string name;
  std::string gpu_name;
  float avgscore = 0.0f;
  static const engine::FieldTable<GpuPerf>& Fields();
};

class FQPerf {
 public:
  // Loads the four tables; a missing one logs "no illegal <name>.json" and throws.
  FQPerf();

  int CalcScore() const { return CalcScoreA(); }
  int CalcScoreA() const;
  int CalcScoreI() const { return 10; }
  int CalcCpuScore() const;
  int CalcGpuScore() const;
  int CalcMemoryScore() const;
  int CalcScreenScore() const;

  const RateConfig& GetConfig() const { return m_configData; }

  // Adds the built-in text resources that are not registered yet (the app calls it at start-up).
  static void RegisterBuiltinTables();

 private:
  RateConfig m_configData;
  std::vector<PhoneCpuPerf> m_phoneCpuPerf;
  std::vector<CpuCpuPerf> m_cpuCpuPerf;
  std::vector<GpuPerf> m_gpuPerf;
};

}  // namespace kx

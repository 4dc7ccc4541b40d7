#pragma once
// The trajectory table ("Exported/trajectory_cfg.xml" in "config.bundle"): rows by ID, each with its
// JSON parameters parsed by type, and temporary rows that callers add at run time (a table row's id
// cannot be taken by one). It leaves isLoaded false, as the manager then reads the table again on
// each Get; rows read again replace the rows of the same id.

#include <cstdint>
#include <map>
#include <memory>

#include "config/ConfigLoaderBase.h"
#include "config/TrajectoryCfg.h"

namespace kx {

class TrajectoryCfgLoader : public ConfigLoaderBase {
 public:
  static constexpr std::string_view StaticClassName = "TrajectoryCfgLoader";
  static constexpr const char* FileName = "Exported/trajectory_cfg.xml";
  static constexpr const char* BundleName = "config.bundle";
  static constexpr const char* UnloadMessage = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~弹道OnUnLoad";

  // The table's row first, then the temporary one; null when neither has the id.
  std::shared_ptr<TrajectoryCfg> GetConfig(std::int32_t id) const;
  // False (logged) when the table has the id; otherwise parses the row and keeps it (replacing).
  bool SetTempConfig(std::int32_t id, std::shared_ptr<TrajectoryCfg> config);

  // Parses Data by Type into the row's parameters; repairs a speed <= 0 (to 1) and a parabola's
  // non-negative acceleration (to -9.8), logging each.
  static void InitRuntimeData(TrajectoryCfg& row);

  const std::map<std::int32_t, std::shared_ptr<TrajectoryCfg>>& Rows() const { return m_data; }
  const std::map<std::int32_t, std::shared_ptr<TrajectoryCfg>>& TempRows() const { return m_tempData; }

 protected:
  void OnLoad() override;
  void OnUnload() override;

 private:
  void OnReadRow(TrajectoryCfg row);

  std::map<std::int32_t, std::shared_ptr<TrajectoryCfg>> m_data;
  std::map<std::int32_t, std::shared_ptr<TrajectoryCfg>> m_tempData;
};

}  // namespace kx

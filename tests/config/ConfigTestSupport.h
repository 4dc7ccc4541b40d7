#pragma once
// The configuration tests' fixture: the resource tests' package fixture with a bundle of tables.

#include <map>
#include <string>

#include "engine/assets/AssetBundleBuilder.h"
#include "resources/ResourceTestSupport.h"

namespace kxtest {

class ConfigTest : public ResourceTest {
 protected:
  // Each table is a text asset "config/Exported/<name>.xml" (short name <name>) of "config.bundle";
  // starts the resource manager on the package.
  void StartWithTables(const std::map<std::string, std::string>& tables, const std::string& bundle = "config.bundle") {
    engine::AssetBundleBuilder b(bundle);
    for (const auto& [name, xml] : tables) b.AddText("config/Exported/" + name + ".xml", xml);
    AddBundle(b);
    Start();
  }

  std::vector<std::string> Errors(std::string_view contains = {}) const {
    return Lines(engine::LogType::Error, contains);
  }
};

}  // namespace kxtest

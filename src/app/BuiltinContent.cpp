#include "app/BuiltinContent.h"

#include "config/ExtraConfig.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/DataAsset.h"
#include "engine/assets/TextAsset.h"
#include "vfs/PhysFS.h"

namespace kxapp {

namespace {

// "builtin/vek_us_cn.data" -> "vek_us_cn".
std::string ShortName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.find('.'));
}

}  // namespace

BuiltinContentResult RegisterBuiltinContent(const std::string& packagePath) {
  BuiltinContentResult result;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  const int status = kx::PhysFS::ZIP_get_file_offset_length(packagePath, kBuiltinBundle, offset, length);
  if (status != 0 && length == 0) return result;  // no such entry (the package's own faults are checked later)
  if (status != 0) {
    result.error = std::string("its built-in bundle \"") + kBuiltinBundle + "\" is compressed; it must be stored";
    return result;
  }
  // The classes the records may name.
  kx::ExtraConfig::RegisterClass();
  engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(packagePath, 0, offset);
  if (bundle == nullptr) {
    result.error = std::string("its built-in bundle \"") + kBuiltinBundle + "\" cannot be read";
    return result;
  }
  for (const std::string& path : bundle->GetAllAssetNames()) {
    if (const auto* record =
            dynamic_cast<const engine::DataAsset*>(bundle->LoadAsset(path, engine::AssetType::Of<engine::DataAsset>()))) {
      engine::BuiltinResources::AddData(ShortName(path), std::string(record->GetClassName()), record->GetJson());
      ++result.registered;
    } else if (const auto* text = dynamic_cast<const engine::TextAsset*>(
                   bundle->LoadAsset(path, engine::AssetType::Of<engine::TextAsset>()))) {
      // Texts are copied out: the bundle is unloaded below.
      engine::BuiltinResources::Add(ShortName(path), [content = text->GetText()]() -> engine::Object* {
        return engine::Object::New<engine::TextAsset>(content);
      });
      ++result.registered;
    }
  }
  bundle->Unload(true);
  return result;
}

}  // namespace kxapp

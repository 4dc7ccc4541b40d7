/*
 * Registered loader classes become live instances in one process-wide state, which the two load
 * passes then walk to fill the tables. Registration stores a factory; InitManager turns the stored
 * factories into loaders, and a class registered after that is instantiated on the spot. The XML
 * helpers go from path to asset name to text to parsed document, giving null at the first step
 * that fails.
 */
#include "config/ConfigManager.h"

#include <fmt/format.h>

#include <exception>

#include "config/TrajectoryCfgLoader.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Log.h"
#include "engine/assets/TextAsset.h"
#include "resources/ResourceManager.h"

namespace kx {

namespace {

struct Registration {
  std::type_index type;
  std::string name;
  std::function<std::unique_ptr<ConfigLoaderBase>()> factory;
};

struct State {
  std::vector<Registration> registrations;
  std::vector<ConfigManager::Entry> loaders;
  bool created = false;  // InitManager ran: new registrations get their instance at once
  float progress = 0.0f;
  bool isDone = false;
};

void ResetState();

// Both statics are built on the first call, so registering works however early it happens, and
// ResetState is handed to the registry once.
State& S() {
  static State state;
  static const bool registered = (SingletonRegistry::Register(&ResetState), true);
  (void)registered;
  return state;
}

// Drops registrations as well as instances, so loader classes must be registered again afterwards,
// and loader pointers handed out earlier dangle.
void ResetState() { S() = State{}; }

// Skipping types that already have an instance lets InitManager run again without duplicating or
// replacing loaders.
void AddInstance(State& s, const Registration& r) {
  for (const ConfigManager::Entry& e : s.loaders) {
    if (e.type == r.type) return;
  }
  s.loaders.push_back(ConfigManager::Entry{r.type, r.name, r.factory()});
}

// "Exported/trajectory_cfg.xml" -> "trajectory_cfg".
std::string AssetNameOf(const std::string& path) {
  // The folder goes first, so that a dot in it is not taken for the extension: "v1.2/table" gives
  // "table".
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace

std::string ConfigManager::TypeName(const std::type_info& type) {
  const engine::FieldType described{engine::FieldKind::Opaque, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    &type};
  return described.TypeName();
}

void ConfigManager::RegisterLoader(std::type_index type, std::string name, Factory factory) {
  State& s = S();
  for (const Registration& r : s.registrations) {
    if (r.type == type) return;
  }
  s.registrations.push_back(Registration{type, std::move(name), std::move(factory)});
  // The arguments have been moved from by now, so the stored registration is the one to read.
  if (s.created) AddInstance(s, s.registrations.back());
}

void ConfigManager::RegisterSystemLoaders() { RegisterLoader<TrajectoryCfgLoader>(); }

void ConfigManager::InitManager() {
  State& s = S();
  s.created = true;
  for (const Registration& r : s.registrations) AddInstance(s, r);
}

// The pointer survives later registrations: growing the vector moves the owning unique_ptr, not
// the loader.
ConfigLoaderBase* ConfigManager::Find(std::type_index type) {
  for (const Entry& e : S().loaders) {
    if (e.type == type) return e.loader.get();
  }
  return nullptr;
}

const std::vector<ConfigManager::Entry>& ConfigManager::Loaders() { return S().loaders; }

float ConfigManager::progress() { return S().progress; }
bool ConfigManager::isDone() { return S().isDone; }

engine::Coroutine ConfigManager::LoadAllConfigAsync() {
  ConfigManager* manager = Instance();
  if (manager == nullptr) return {};  // quitting
  return manager->StartCoroutine(LoadAll());
}

// Works on copied pointers and names, because a registration between two frames may reallocate the
// loader vector.
engine::Task ConfigManager::LoadAll() {
  State& s = S();
  s.progress = 0.0f;
  s.isDone = false;
  // Loaders registered while the pass runs wait for the next pass.
  std::vector<ConfigLoaderBase*> loaders;
  std::vector<std::string> names;
  for (const Entry& e : s.loaders) {
    loaders.push_back(e.loader.get());
    names.push_back(e.name);
  }
  const std::size_t total = loaders.size();
  for (std::size_t i = 0; i < total; ++i) {
    // A loader that is already loaded still takes its frame and its share of the progress.
    if (!loaders[i]->isLoaded()) {
      try {
        loaders[i]->OnLoad();
      } catch (const std::exception& e) {
        // Start-up waits for isDone: a broken table must not hold it for ever.
        engine::Log::Error(fmt::format("[ConfigManager] Failed to load {0}: {1}", names[i], e.what()));
      }
    }
    // Four loaders give 0.25, 0.5, 0.75 and 1. With none the loop is skipped, so nothing is
    // divided by zero.
    s.progress = static_cast<float>(i + 1) / static_cast<float>(total);
    co_await engine::WaitForNextFrame();
  }
  s.progress = 1.0f;
  s.isDone = true;
}

void ConfigManager::LoadAllConfigSync() {
  State& s = S();
  s.progress = 0.0f;
  s.isDone = false;
  // Indexed, with the size read each time: a loader registered from within OnLoad is loaded in
  // this same pass, and growth cannot invalidate an iterator.
  for (std::size_t i = 0; i < s.loaders.size(); ++i) {
    ConfigLoaderBase* loader = s.loaders[i].loader.get();
    // An exception leaves here with isDone still false and progress at 0.
    if (!loader->isLoaded()) loader->OnLoad();
  }
  s.progress = 1.0f;
  s.isDone = true;
}

std::unique_ptr<pugi::xml_document> ConfigManager::GetXmlDocument(const std::string& path,
                                                                  const std::string& bundleName) {
  const std::string* const text = GetXmlText(path, bundleName);
  if (text == nullptr) return nullptr;
  auto document = std::make_unique<pugi::xml_document>();
  // load_buffer copies the text, so the document does not depend on the asset. A failed parse can
  // leave a partial tree, which is discarded here.
  if (!ParseXmlDocument(path, *text, *document)) return nullptr;
  return document;
}

const std::string* ConfigManager::GetXmlText(const std::string& path, const std::string& bundleName) {
  // The cast gives null both for no asset and for one of another type, so one check covers both.
  const auto* asset = dynamic_cast<const engine::TextAsset*>(ResourceManager::LoadAsset(
      bundleName, AssetNameOf(path), engine::AssetType::Of<engine::TextAsset>(), true, {}));
  if (asset == nullptr) {
    engine::Log::Error(fmt::format("Failed to load config from {0}", path));
    return nullptr;
  }
  return &asset->GetText();
}

bool ConfigManager::ParseXmlDocument(const std::string& path, const std::string& text, pugi::xml_document& document) {
  const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size());
  if (!result) {
    engine::Log::Error(fmt::format("Failed to read xml from {0}. ({1})", path, result.description()));
    return false;
  }
  return true;
}

}  // namespace kx

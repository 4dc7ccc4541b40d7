#pragma once
// The manager of the configuration-table loaders. Loader classes are registered once at start-up
// (RegisterLoader<T>; RegisterSystemLoaders adds the system's own); creating the manager makes one
// instance of each, and Get<T> hands it out, loading it first when it is not loaded.
//
// At game start LoadAllConfigAsync reads the tables one loader per frame, publishing progress and
// isDone. A loader whose OnLoad throws is logged with its name and counts as done, so isDone always
// turns true after the last loader. LoadAllConfigSync reads them all at once and lets an error pass.
//
// The loaders and the progress are class-wide and last for the process (tests reset them).
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <type_traits>
#include <vector>

#include <pugixml.hpp>

#include "config/ConfigLoaderBase.h"
#include "core/ManagerTemplate.h"
#include "engine/core/Task.h"

namespace kx {

class ConfigManager : public ManagerTemplate<ConfigManager> {
  KX_COMPONENT(ConfigManager)

 public:
  // Adds a loader class (again: nothing). A manager that exists already gets its instance at once.
  template <class T>
  static void RegisterLoader() {
    static_assert(std::is_base_of_v<ConfigLoaderBase, T> && std::is_default_constructible_v<T>);
    RegisterLoader(std::type_index(typeid(T)), LoaderName<T>(),
                   [] { return std::unique_ptr<ConfigLoaderBase>(std::make_unique<T>()); });
  }
  // The system's own loader classes (the trajectory table).
  static void RegisterSystemLoaders();

  // The loader of class T, loaded first when it is not; null when no loader of T exists.
  template <class T>
  static T* Get() {
    ConfigLoaderBase* loader = Find(std::type_index(typeid(T)));
    if (loader == nullptr) return nullptr;
    if (!loader->isLoaded()) loader->Load();
    return static_cast<T*>(loader);
  }

  // Starts the per-frame load of every table on the manager (created when needed). The first
  // loader is read within the call.
  static engine::Coroutine LoadAllConfigAsync();
  static void LoadAllConfigSync();

  // The table text asset named by the path's file name without extension, parsed; null (logged)
  // when it is missing or not XML.
  static std::unique_ptr<pugi::xml_document> GetXmlDocument(const std::string& path, const std::string& bundleName);
  // The two halves of GetXmlDocument, for readers that take the text first: the table's text (null,
  // logged, when the asset is missing), and its parse into `document` (false, logged, when not XML).
  static const std::string* GetXmlText(const std::string& path, const std::string& bundleName);
  static bool ParseXmlDocument(const std::string& path, const std::string& text, pugi::xml_document& document);

  static float progress();
  static bool isDone();

  // The loaders in registration order, with their names.
  struct Entry {
    std::type_index type;
    std::string name;
    std::unique_ptr<ConfigLoaderBase> loader;
  };
  static const std::vector<Entry>& Loaders();

 protected:
  void InitManager() override;

 private:
  using Factory = std::function<std::unique_ptr<ConfigLoaderBase>()>;

  template <class T>
  static std::string LoaderName() {
    if constexpr (requires { T::StaticClassName; }) {
      return std::string(T::StaticClassName);
    } else {
      return TypeName(typeid(T));
    }
  }

  // The readable C++ name of a loader class without a StaticClassName.
  static std::string TypeName(const std::type_info& type);
  static void RegisterLoader(std::type_index type, std::string name, Factory factory);
  static ConfigLoaderBase* Find(std::type_index type);
  static engine::Task LoadAll();
};

}  // namespace kx

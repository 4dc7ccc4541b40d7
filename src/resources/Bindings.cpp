// The resource manager as scripts use it: the static service with its loads, counts, clears and
// settings, the load operations the asynchronous loads hand out, and the priority assets with their
// helper. Asset types come as class tables (or class names, or nil for any asset).
//
// The trailing priority flag and callback of the synchronous loads, and the callback of the
// asynchronous ones, may be left out: scripts write ResourceManager.LoadAsset(bundle, asset, TextAsset).

#include <functional>
#include <optional>
#include <string>

#include "engine/assets/AssetType.h"
#include "engine/core/AsyncOperation.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "resources/LoadAssetOperation.h"
#include "resources/LoadLevelOperation.h"
#include "resources/LoadOperation.h"
#include "resources/LoadPriorityHelper.h"
#include "resources/LoadedAssetBundle.h"
#include "resources/PriorityAssetBase.h"
#include "resources/ResourceManager.h"
#include "script/binding/AssetTypeStack.h"
#include "script/binding/Bind.h"

namespace kx {

namespace {

using engine::AssetType;
using Callback = ResourceManager::AssetCallback;
using OptionalCallback = std::optional<Callback>;

// Turns an argument the script left out into an empty callback, which is how the manager's C++
// loads are told that there is none. A callback that is present is moved out, so call this once
// per argument; a second call would hand on a moved-from function.
Callback Take(OptionalCallback& callback) { return callback ? std::move(*callback) : Callback{}; }

void BindManager(lua::Binder& binder) {
  // Bound by name, so the strings are what scripts depend on: renaming a C++ enumerator is
  // harmless to them, while changing a string breaks them.
  binder.Enum<LogMode>("LogMode").Value("All", LogMode::All).Value("JustErrors", LogMode::JustErrors);
  binder.Enum<LogType>("LogType").Value("Info", LogType::Info).Value("Warning", LogType::Warning).Value("Error", LogType::Error);

  using RM = ResourceManager;
  // All entries are static, so scripts call them on the class without holding a manager instance.
  // Loads are wrapped in lambdas because their trailing arguments are optional for scripts but are
  // passed explicitly to C++. An Overload adds another signature to the method named just before
  // it, so it must stay directly behind that method. Clear has two C++ forms, and lua::Pick
  // selects one by signature, since &RM::Clear alone would be ambiguous.
  binder.Class<RM>("ResourceManager")
      .Base<engine::Component>()
      .StaticMethod("Initialize", &RM::Initialize)
      .StaticMethod("Deinitialize", &RM::Deinitialize)
      .StaticProperty("PackagePath", &RM::PackagePath, &RM::SetPackagePath)
      .StaticMethod("Mount", &RM::Mount)
      .StaticMethod("Unmount", &RM::Unmount)
      .StaticMethod("LoadAssetBundleManifest", &RM::LoadAssetBundleManifest)
      .StaticMethod("LoadAsset",
                    [](const std::string& bundleName, const std::string& assetName, const AssetType& type,
                       std::optional<bool> loadPriorityAssets, OptionalCallback callback) {
                      // A missing flag counts as false, so priority assets are loaded along only
                      // when the script asks for them.
                      return RM::LoadAsset(bundleName, assetName, type, loadPriorityAssets.value_or(false),
                                           Take(callback));
                    })
      .Overload([](const std::string& assetPath, const AssetType& type, std::optional<bool> loadPriorityAssets,
                   OptionalCallback callback) {
        // Here one asset path stands in for the bundle and asset names, which moves the type to
        // second place and the flag to third.
        return RM::LoadAsset(assetPath, type, loadPriorityAssets.value_or(false), Take(callback));
      })
      .StaticMethod("LoadAssetAsync",
                    [](const std::string& bundleName, const std::string& assetName, const AssetType& type,
                       OptionalCallback callback) {
                      // There is no priority flag in the asynchronous form; scripts turn the
                      // priority passes on through SetLoadPriorityAssets on a LoadAssetOperation.
                      return RM::LoadAssetAsync(bundleName, assetName, type, Take(callback));
                    })
      .Overload([](const std::string& assetPath, const AssetType& type, OptionalCallback callback) {
        return RM::LoadAssetAsync(assetPath, type, Take(callback));
      })
      .StaticMethod("LoadLevelAsync",
                    [](const std::string& levelPath, bool isAdditive, OptionalCallback callback) {
                      // Unlike the flag of the synchronous loads, isAdditive is not optional: the
                      // script has to say whether the scene is added.
                      return RM::LoadLevelAsync(levelPath, isAdditive, Take(callback));
                    })
      .StaticMethod("UnloadSyncLoadedBundle", &RM::UnloadSyncLoadedBundle)
      .StaticMethod("UnloadAsyncLoadedBundle", &RM::UnloadAsyncLoadedBundle)
      .StaticMethod("Preserve", &RM::Preserve)
      .StaticMethod("GC", &RM::GC)
      .StaticMethod("Clear", lua::Pick<void()>(&RM::Clear))
      .Overload(lua::Pick<void(bool)>(&RM::Clear))
      .StaticMethod("Globalization", &RM::Globalization)
      .StaticProperty("logMode", &RM::logMode, &RM::SetLogMode)
      .StaticProperty("CheckNameCallback", &RM::CheckNameCallback, &RM::SetCheckNameCallback)
      .StaticProperty("m_FileName", []() { return RM::FileName(); }, &RM::SetFileName);

  // Only a getter is given, so scripts can reach the engine bundle through the wrapper but have no
  // setter to replace it.
  binder.Class<LoadedAssetBundle>("LoadedAssetBundle").Property("m_AssetBundle", &LoadedAssetBundle::Get);
}

void BindOperations(lua::Binder& binder) {
  // An asset load moves through these states in the order listed. Without priority assets it goes
  // from WaitMainAsset straight to AllDone, so a script should not count on seeing each state.
  binder.Enum<LoadState>("LoadState")
      .Value("WaitAssetBundle", LoadState::WaitAssetBundle)
      .Value("WaitMainAsset", LoadState::WaitMainAsset)
      .Value("WaitPriority1Asset", LoadState::WaitPriority1Asset)
      .Value("WaitPriority2Asset", LoadState::WaitPriority2Asset)
      .Value("WaitPriority3Asset", LoadState::WaitPriority3Asset)
      .Value("AllDone", LoadState::AllDone);

  // The common base of the asset and level operations, which inherit everything bound here.
  // MoveNext, Current and Reset follow the shape of a .NET enumerator, so script code can step an
  // operation as it would a coroutine. The state and the asset have getters only; they change as
  // the operation is updated.
  binder.Class<LoadOperation>("LoadOperation")
      .Method("SetCallback", &LoadOperation::SetCallback)
      .Method("FireCallback", &LoadOperation::FireCallback)
      .Property("BundleName", &LoadOperation::BundleName)
      .Property("state", &LoadOperation::State)
      .Property("asset", &LoadOperation::Asset)
      .Method("IsMainAssetDone", &LoadOperation::IsMainAssetDone)
      .Method("IsAllDone", &LoadOperation::IsAllDone)
      .Method("Unload", &LoadOperation::Unload)
      .Method("Preserve", &LoadOperation::Preserve)
      .Method("MoveNext", &LoadOperation::MoveNext)
      .Property("Current", &LoadOperation::Current)
      .Method("Reset", &LoadOperation::Reset)
      // What LuaExtension.YieldAndCallback waits for: over once the main asset (or scene) is done.
      .Method("Wait", [](LoadOperation& self) -> engine::WaitInstruction { return self.Wait(); });

  // SetLoadPriorityAssets matters only until the main asset arrives: LoadAssetOperation::Update
  // reads the flag at that moment to choose between starting the passes and finishing.
  binder.Class<LoadAssetOperation>("LoadAssetOperation")
      .Base<LoadOperation>()
      .Method("SetLoadPriorityAssets", &LoadAssetOperation::SetLoadPriorityAssets)
      .Property("AssetName", &LoadAssetOperation::AssetName)
      // op:GetAsset(Sprite): the asset when it is one, else nil.
      .Method("GetAsset", [](const LoadAssetOperation& self, const lua::TypeToken& type) -> engine::Object* {
        engine::Object* asset = self.Asset();
        // With no type given, the asset is returned unchecked. When there is no asset yet, both
        // branches give null, so the script sees nil whatever type it asked for.
        return !type || type.IsInstance(asset) ? asset : nullptr;
      });

  // The only operation class here that scripts can construct themselves, by wrapping an engine
  // operation they already hold.
  binder.Class<LoadLevelOperation>("LoadLevelOperation")
      .Base<LoadOperation>()
      .Ctor<engine::AsyncOperation*>()
      .Property("progress", &LoadLevelOperation::progress)
      .Property("isAdditive", &LoadLevelOperation::IsAdditive);
}

void BindPriorityAssets(lua::Binder& binder) {
  // DefaultSprite is read through a lambda that calls Get on each access, so scripts see the
  // current sprite and not one captured at registration.
  binder.Class<PriorityAssetBase>("PriorityAssetBase")
      .Base<engine::DataAsset>()
      .Field("asset", &PriorityAssetBase::asset)
      .StaticMethod("BeforeLoad", &PriorityAssetBase::BeforeLoad)
      .Method("RestoreAsset", &PriorityAssetBase::RestoreAsset)
      .Method("TrackAsset", &PriorityAssetBase::TrackAsset)
      .StaticProperty("DefaultSprite", []() { return PriorityAssetBase::DefaultSprite.Get(); });
  // The three classes add no members for scripts. They are separate types because
  // LoadAssetOperation::StartPass asks a bundle for all assets of one type, and the type is what
  // sets the priority level.
  binder.Class<Priority1Asset>("Priority1Asset").Base<PriorityAssetBase>();
  binder.Class<Priority2Asset>("Priority2Asset").Base<PriorityAssetBase>();
  binder.Class<Priority3Asset>("Priority3Asset").Base<PriorityAssetBase>();

  binder.Enum<LoadPriority>("LoadPriority")
      .Value("Priority1", LoadPriority::Priority1)
      .Value("Priority2", LoadPriority::Priority2)
      .Value("Priority3", LoadPriority::Priority3);
  // The fields are bound straight to the data members, so a script's write runs no setter code.
  binder.Class<LoadPriorityHelper>("LoadPriorityHelper")
      .Base<engine::Component>()
      .Field("component", &LoadPriorityHelper::component)
      .Field("priority", &LoadPriorityHelper::priority)
      .Field("componentId", &LoadPriorityHelper::componentId);
}

}  // namespace

// The one function here with external linkage; the three helpers are reached only through it.
// Within each helper, a base class bound here comes before the classes that name it as their Base,
// an order to keep when adding classes.
void RegisterResourcesBindings(lua::Binder& binder) {
  BindManager(binder);
  BindOperations(binder);
  BindPriorityAssets(binder);
}

}  // namespace kx

// The engine's asset classes that scripts use: text assets (the script code and data tables),
// textures and sprites (made by scripts for icons and placeholders), data assets, asset bundles with
// their requests, and the engine's asynchronous operations. Names follow EngineBindings.cpp:
// properties in lower camel case, methods in Pascal case.
//
// Asset types are class tables (bundle:LoadAsset("icon", Sprite)), class names, or nil for any asset.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleRequest.h"
#include "engine/assets/AssetType.h"
#include "engine/core/AsyncOperation.h"
#include "engine/math/Color.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/Object.h"
#include "engine/math/Rect.h"
#include "engine/render/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Texture2D.h"
#include "engine/math/Vector2.h"
#include "script/binding/AssetTypeStack.h"
#include "script/binding/Bind.h"

namespace kx {

namespace {

using engine::AssetBundle;
using engine::AssetType;
using engine::Rect;
using engine::Sprite;
using engine::Texture2D;
using engine::Vector2;
using lua::Pick;

// A type argument without a value becomes Any(), so the four load methods of AssetBundle below
// pass the engine a definite type in either case. A nil that reaches Stack<AssetType>::Get gives
// Any() as well.
AssetType OrAny(const std::optional<AssetType>& type) { return type ? *type : AssetType::Any(); }

// The properties here have a getter and no setter, so a script's asset.text = "x" ends in
// NewIndexBody, which throws "property 'TextAsset.text' is read-only".
void BindTextAndData(lua::Binder& binder) {
  binder.Class<engine::TextAsset>("TextAsset")
      .Base<engine::Object>()
      .Property("text", &engine::TextAsset::GetText)
      .Property("bytes", &engine::TextAsset::Bytes);

  binder.Class<engine::DataAsset>("DataAsset").Base<engine::Object>().Property("json", &engine::DataAsset::GetJson);
}

void BindImages(lua::Binder& binder) {
  // __eq goes into the instances' metatable, because InstallClass puts names that start with two
  // underscores there. With it, two separate Rect values compare by their contents in a script;
  // without it Lua would compare the userdata by identity.
  binder.Struct<Rect>("Rect")
      .Ctor<>()
      .Ctor<float, float, float, float>()
      .Field("x", &Rect::x)
      .Field("y", &Rect::y)
      .Field("width", &Rect::width)
      .Field("height", &Rect::height)
      .Property("xMin", &Rect::XMin, &Rect::SetXMin)
      .Property("xMax", &Rect::XMax, &Rect::SetXMax)
      .Property("yMin", &Rect::YMin, &Rect::SetYMin)
      .Property("yMax", &Rect::YMax, &Rect::SetYMax)
      .Property("center", &Rect::Center, &Rect::SetCenter)
      .Property("size", &Rect::Size, &Rect::SetSize)
      .Method("Contains", [](const Rect& self, const Vector2& point) { return self.Contains(point); })
      .Method("__eq", [](const Rect& a, const Rect& b) { return a == b; })
      .StaticMethod("MinMaxRect", &Rect::MinMaxRect);

  binder.Class<Texture2D>("Texture2D")
      .Base<engine::Object>()
      // Texture2D.New(width, height): transparent black, owned by the object table.
      .StaticMethod("New", [](int width, int height) { return engine::Object::New<Texture2D>(width, height); })
      .Property("width", &Texture2D::GetWidth)
      .Property("height", &Texture2D::GetHeight)
      .Method("GetPixel", &Texture2D::GetPixel)
      .Method("SetPixel", &Texture2D::SetPixel)
      .Method("Apply", &Texture2D::Apply);

  // The three forms of Create share one name. &Sprite::Create stands for the full parameter list,
  // since a function pointer carries no default arguments, so the lambdas supply the shorter calls
  // Create(texture, rect) and Create(texture, rect, pivot).
  binder.Class<Sprite>("Sprite")
      .Base<engine::Object>()
      .StaticMethod("Create", [](Texture2D* texture, const Rect& rect) { return Sprite::Create(texture, rect); })
      .Overload([](Texture2D* texture, const Rect& rect, const Vector2& pivot) {
        return Sprite::Create(texture, rect, pivot);
      })
      .Overload(&Sprite::Create)
      .Property("texture", &Sprite::GetTexture)
      .Property("rect", &Sprite::GetRect)
      .Property("pivot", &Sprite::GetPivot)
      .Property("pixelsPerUnit", &Sprite::GetPixelsPerUnit);
}

void BindBundles(lua::Binder& binder) {
  using engine::AsyncOperation;
  // There is no Base here, so operations do not get engine::Object's members. The two request
  // classes below name AsyncOperation as their base, and Finalize merges isDone, progress and
  // priority into them.
  binder.Class<AsyncOperation>("AsyncOperation")
      .Property("isDone", &AsyncOperation::IsDone)
      .Property("progress", &AsyncOperation::Progress)
      .Property("priority", &AsyncOperation::Priority, &AsyncOperation::SetPriority);
  binder.Class<engine::AssetBundleCreateRequest>("AssetBundleCreateRequest")
      .Base<AsyncOperation>()
      .Property("assetBundle", &engine::AssetBundleCreateRequest::GetAssetBundle);
  binder.Class<engine::AssetBundleRequest>("AssetBundleRequest")
      .Base<AsyncOperation>()
      .Property("asset", Pick<engine::Object*() const, engine::AssetBundleRequest>(&engine::AssetBundleRequest::GetAsset))
      .Property("allAssets", &engine::AssetBundleRequest::GetAllAssets);

  binder.Class<AssetBundle>("AssetBundle")
      .Base<engine::Object>()
      .StaticMethod("LoadFromFile", [](const std::string& path, std::optional<std::uint32_t> crc,
                                       std::optional<std::uint64_t> offset) {
        // An omitted crc or offset becomes 0. Arguments are positional, so a script that needs an
        // offset must fill the crc place too: LoadFromFile("a", 0, 4096) passes offset 4096,
        // whereas LoadFromFile("a", 4096) would pass 4096 as the crc.
        return AssetBundle::LoadFromFile(path, crc.value_or(0), offset.value_or(0));
      })
      .StaticMethod("LoadFromMemory", [](std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> crc) {
        return AssetBundle::LoadFromMemory(bytes, crc.value_or(0));
      })
      .StaticMethod("LoadFromFileAsync", [](const std::string& path, std::optional<std::uint32_t> crc,
                                            std::optional<std::uint64_t> offset) {
        return AssetBundle::LoadFromFileAsync(path, crc.value_or(0), offset.value_or(0));
      })
      .StaticMethod("LoadFromMemoryAsync", [](std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> crc) {
        return AssetBundle::LoadFromMemoryAsync(bytes, crc.value_or(0));
      })
      .StaticMethod("GetAllLoadedAssetBundles", &AssetBundle::GetAllLoadedAssetBundles)
      .StaticMethod("UnloadAllAssetBundles", &AssetBundle::UnloadAllAssetBundles)
      .Method("LoadAsset", [](AssetBundle& self, std::string_view name, const std::optional<AssetType>& type) {
        // For LoadAsset("icon", Sprite), Stack<AssetType>::Get takes the class table's name,
        // "Sprite", and looks it up with AssetType::ByName. A class that ByName does not know
        // throws BadArgument before this lambda runs.
        return self.LoadAsset(name, OrAny(type));
      })
      .Method("LoadAllAssets", [](AssetBundle& self, const std::optional<AssetType>& type) {
        // The type is the only argument, so a string given here is read as a class name and not as
        // an asset name: LoadAllAssets("Sprite") filters by type.
        return self.LoadAllAssets(OrAny(type));
      })
      .Method("LoadAssetAsync", [](AssetBundle& self, std::string_view name, const std::optional<AssetType>& type) {
        // A wrong type fails at the call itself and not later through the request, because the
        // argument is converted before the load starts.
        return self.LoadAssetAsync(name, OrAny(type));
      })
      .Method("LoadAllAssetsAsync", [](AssetBundle& self, const std::optional<AssetType>& type) {
        return self.LoadAllAssetsAsync(OrAny(type));
      })
      .Method("Contains", &AssetBundle::Contains)
      .Method("GetAllAssetNames", &AssetBundle::GetAllAssetNames)
      .Method("GetAllScenePaths", &AssetBundle::GetAllScenePaths)
      .Property("isStreamedSceneAssetBundle", &AssetBundle::IsStreamedSceneAssetBundle)
      .Method("Unload", &AssetBundle::Unload);
}

}  // namespace

// The three calls may run in any order. A base class is looked up in Binder::Finalize, not when
// the class is bound, so engine::Object has to be bound on the same binder before Install but not
// necessarily before this function.
void RegisterAssetEngineBindings(lua::Binder& binder) {
  BindTextAndData(binder);
  BindImages(binder);
  BindBundles(binder);
}

}  // namespace kx

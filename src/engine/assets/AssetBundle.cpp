/*
 * Loads packed bundles of assets and scenes from files or memory, checks them, and turns their
 * payloads into engine objects on demand. The synchronous and asynchronous entry points all end in
 * Open, which parses the header and contents, applies the CRC and duplicate-name checks, builds
 * the name index and registers the bundle in a process-wide list. Asset lookups go from Find
 * through the index to Materialize, which caches what Create makes; references inside payloads go
 * back through FindAnywhere and so may reach other loaded bundles. Scenes are handed to the
 * SceneManager as a source instead. Asynchronous requests are queued and run by an EarlyUpdate
 * handler in a later frame. Unloading or destroying a bundle ends in Detach, which takes it out of
 * the shared list and the scene sources.
 */
#include "engine/assets/AssetBundle.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/Engine.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/assets/ObjectTreeLoader.h"
#include "engine/assets/SceneManager.h"
#include "engine/render/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Texture2D.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {

// "a/b.png" -> "a/b"; a dot in a folder name is not an extension.
std::string_view Stem(std::string_view path) {
  // The last dot counts only when it comes after the last slash and is not the first character of
  // the file name. So "a.b/c", "a/.cfg" and ".cfg" come back whole, while "a/b.tar.gz" gives
  // "a/b.tar".
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  if (dot == std::string_view::npos || dot == 0 || (slash != std::string_view::npos && dot <= slash + 1)) return path;
  return path.substr(0, dot);
}

// Folds ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass through unchanged. Names that differ in the case of a non-ASCII letter stay different.
char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// FNV-1a over the lower-cased bytes, so a name is looked up without making its lower-case copy.
std::uint32_t KeyHash(std::string_view text) {
  // Stored keys are already lower case and queries are not; folding here makes both hash alike, so
  // this must fold exactly as Build and Matches do.
  std::uint32_t h = 2166136261u;
  for (char c : text) {
    h ^= static_cast<unsigned char>(LowerChar(c));
    h *= 16777619u;
  }
  return h;
}

// The names of a bundle's assets, one table per level (full path, path without extension, short
// name), all lower case. Open addressing over flat arrays: a lookup allocates nothing and touches
// about one slot whatever the bundle's size, and the index is a handful of allocations.
class NameIndex {
 public:
  // Keys are inserted in table order, and lookups rely on that: among assets sharing a key, the
  // earlier table entry is offered first.
  void Build(const std::vector<BundleEntry>& assets) {
    for (Level& level : m_levels) {
      // A power of two, so that size - 1 works as a probe mask, and at least twice the number of
      // entries, so that an empty slot always remains to end a probe. With 100 assets it doubles
      // from 16 to 256; with 8 it stays at 16.
      std::size_t capacity = 16;
      while (capacity < assets.size() * 2) capacity *= 2;
      level.slots.assign(capacity, Slot{});
    }
    // Slot i of this array holds the current entry's key for level i: full path, path without
    // extension, short name.
    std::string keys[3];  // reused: no allocation per entry
    auto lowerInto = [](std::string& out, std::string_view text) {
      out.assign(text);
      for (char& c : out) c = LowerChar(c);
    };
    for (std::size_t i = 0; i < assets.size(); ++i) {
      const BundleEntry& e = assets[i];
      lowerInto(keys[0], e.path);
      lowerInto(keys[1], Stem(e.path));
      lowerInto(keys[2], e.name);
      for (std::size_t level = 0; level < 3; ++level) {
        // An entry is listed once, at the first level its key appears: later passes skip it.
        bool earlier = false;
        // A path without an extension, such as "readme", equals its own stem and is therefore
        // listed at level 0 only. Without this check Find could try the same entry again at a
        // later level.
        for (std::size_t k = 0; k < level; ++k) earlier = earlier || keys[k] == keys[level];
        if (!earlier) Insert(m_levels[level], keys[level], i);
      }
    }
  }

  // Calls visit(entry) for each entry listed under the name at that level, in table order, until
  // visit returns true; true when one did.
  template <class Visit>
  bool ForEach(std::size_t level, std::string_view name, Visit&& visit) const {
    // Build must have run first: the mask needs a non-empty slot array. A visitor that returns
    // false rejects that entry, and the probe goes on to the next one with the same key.
    const Level& l = m_levels[level];
    const std::uint32_t hash = KeyHash(name);
    const std::size_t mask = l.slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = l.slots[at];
      // Slots are never emptied after an insert, so a key cannot lie beyond the first gap.
      if (slot.entry == 0) return false;
      // The hash comparison comes first, so the key text is read only for likely matches. Stored
      // numbers are one higher than the table index, hence the subtraction.
      if (slot.hash == hash && Matches(l, slot, name) && visit(static_cast<std::size_t>(slot.entry - 1))) return true;
    }
  }

 private:
  // Refers to its key by offset and size rather than by pointer, because the level's key string
  // may reallocate while it grows.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry = 0;  // index + 1; 0 is an empty slot
    std::uint32_t keyOffset = 0;
    std::uint32_t keySize = 0;
  };
  struct Level {
    std::vector<Slot> slots;
    std::string keys;  // every key of the level, back to back
  };

  // Linear probing keeps entries of one key in the order they were added.
  static void Insert(Level& level, const std::string& key, std::size_t entry) {
    // Expects the key in lower case already. Duplicates are not merged: each takes its own slot
    // further along the probe.
    const std::uint32_t hash = KeyHash(key);
    const std::size_t mask = level.slots.size() - 1;
    std::size_t at = hash & mask;
    while (level.slots[at].entry != 0) at = (at + 1) & mask;
    level.slots[at] = {hash, static_cast<std::uint32_t>(entry + 1), static_cast<std::uint32_t>(level.keys.size()),
                       static_cast<std::uint32_t>(key.size())};
    level.keys += key;
  }

  // Only the query is folded, since the stored key already is. Comparing sizes first keeps the
  // loop inside both strings.
  static bool Matches(const Level& level, const Slot& slot, std::string_view name) {
    if (slot.keySize != name.size()) return false;
    const char* key = level.keys.data() + slot.keyOffset;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (key[i] != LowerChar(name[i])) return false;
    }
    return true;
  }

  std::array<Level, 3> m_levels;
};

}  // namespace

// What was read from the bundle, filled in by Open. The bundle and its scene source share
// ownership, so the source's function can still read the bytes for as long as it exists.
struct AssetBundle::Data {
  std::vector<std::uint8_t> bytes;  // exactly the bundle, header included
  AssetBundleFile::Header header;
  BundleContents contents;  // the manifest bundle's table gains the entry "AssetBundleManifest"
  NameIndex index;

  // Has to follow any change to the asset table, because the index stores positions in it.
  void BuildIndex() { index.Build(contents.assets); }

  // Offsets count from the start of the bundle, header included, and the range must lie within the
  // bytes. The view is valid only while this Data lives.
  std::string_view Payload(std::uint64_t offset, std::uint64_t size) const {
    return {reinterpret_cast<const char*>(bytes.data() + offset), static_cast<std::size_t>(size)};
  }
};

namespace {

// Work for a later frame: an asynchronous request's step.
struct Pending {
  int frame;  // made in this frame; runs in a later one
  std::shared_ptr<AsyncOperation> operation;
  std::function<void()> run;  // completes the operation
};

// Shared by all bundles. The list of loaded bundles holds plain pointers, so entries are checked
// with IsAlive before use, and Detach removes them before the memory goes.
struct BundleState {
  std::vector<AssetBundle*> loaded;  // load order; removed when the bundle is torn down
  std::vector<Pending> pending;
  int handlerId = 0;
  // Dies with every other engine object at Engine::Reset, which also forgets the phase handlers: a
  // dead sentinel means the EarlyUpdate handler must be added again.
  Ref<Object> sentinel;
  Ref<GameObject> templateHolder;
};

BundleState& State() {
  static BundleState* state = new BundleState;  // never destroyed: objects may unregister late
  return *state;
}

// The EarlyUpdate handler. The queue is split before anything runs, because a step may schedule
// new requests and so change the pending list.
void StepPending() {
  BundleState& s = State();
  const int frame = Time::FrameCount();
  std::vector<Pending> ready;
  std::vector<Pending> later;
  // A request made in frame 10 stays in the later list while the count is 10 and runs once it
  // reads 11. Both lists keep the order in which the requests were made.
  for (Pending& p : s.pending) (p.frame < frame ? ready : later).push_back(std::move(p));
  s.pending = std::move(later);  // what the steps below ask for waits for the next frame
  for (Pending& p : ready) {
    // One failing step must not stop the requests behind it.
    try {
      p.run();
    } catch (const std::exception& e) {
      Log::Exception(e);
    }
    if (!p.operation->IsDone()) p.operation->Complete();  // never leave a request hanging
  }
}

// Queues a step and makes sure the frame handler is installed. The operation is kept alive by the
// queue, so a caller may drop its request without cancelling the work.
void Schedule(std::shared_ptr<AsyncOperation> operation, std::function<void()> run) {
  BundleState& s = State();
  // Also taken on the first request, when no sentinel has been made yet.
  if (!s.sentinel) {
    s.pending.clear();  // requests from before an engine reset are forgotten with everything else
    Engine::RemovePhaseHandler(s.handlerId);
    s.handlerId = Engine::AddPhaseHandler(FramePhase::EarlyUpdate, &StepPending);
    Object* sentinel = Object::New<Object>("AssetBundle requests");
    s.sentinel = sentinel;
  }
  s.pending.push_back({Time::FrameCount(), std::move(operation), std::move(run)});
}

// The parent handed to BuildTemplate. It is inactive and kept across scene loads, is made on first
// use, and is made again if the previous one was destroyed.
Transform* TemplateHolder() {
  BundleState& s = State();
  if (GameObject* holder = s.templateHolder.Get()) return holder->GetTransform();
  GameObject* go = GameObject::Create("AssetBundle templates");
  go->SetActive(false);
  Object::DontDestroyOnLoad(go);
  s.templateHolder = go;
  return go->GetTransform();
}

std::string FileSource(const std::string& path, std::uint64_t offset) {
  return "file '" + path + "' at offset " + std::to_string(offset);
}

// Pads to eight digits, so 255 becomes 0x000000FF; with the prefix and terminator that takes 11 of
// the 16 characters.
std::string Hex(std::uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", v);
  return buffer;
}

// The bundle's bytes from a file: the header first, so that only the bundle is read.
bool ReadBundleFile(const std::string& path, std::uint64_t offset, std::vector<std::uint8_t>& out) {
  // Failures are logged here and reported as false, so callers do not log them again.
  const std::string failed = "Failed to read the asset bundle from " + FileSource(path, offset) + ": ";
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    Log::Error(failed + "the file cannot be opened");
    return false;
  }
  file.seekg(0, std::ios::end);
  const std::streamoff end = file.tellg();
  if (end < 0) {
    Log::Error(failed + "the file cannot be read");
    return false;
  }
  const auto fileSize = static_cast<std::uint64_t>(end);
  // An offset equal to the file size passes this test; it leaves zero bytes, which ReadHeader then
  // has to judge.
  if (offset > fileSize) {
    Log::Error(failed + "the offset lies beyond the end of the file (" + std::to_string(fileSize) + " bytes)");
    return false;
  }
  const std::uint64_t available = fileSize - offset;
  std::uint8_t head[AssetBundleFile::kHeaderSize];
  // The file may end before a full header, so only what exists is read and passed on.
  const std::size_t headSize = static_cast<std::size_t>(std::min<std::uint64_t>(available, sizeof head));
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(head), static_cast<std::streamsize>(headSize));
  AssetBundleFile::Header header;
  try {
    header = AssetBundleFile::ReadHeader({head, headSize});
  } catch (const FormatException& e) {
    Log::Error(failed + e.what());
    return false;
  }
  // Checked before the resize, so a header that claims more than the file holds does not cause an
  // allocation of that size. With 1000 bytes claimed and 600 after the offset, this reports 600 of
  // 1000.
  if (header.totalSize > available) {
    Log::Error(failed + "truncated: " + std::to_string(available) + " of " + std::to_string(header.totalSize) +
               " bytes");
    return false;
  }
  // Sized to the bundle alone. Data after it in the file is not read, and Open can then take the
  // vector over without copying.
  out.resize(static_cast<std::size_t>(header.totalSize));
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // The file may have become shorter since it was measured, or the read may have failed midway.
  if (static_cast<std::uint64_t>(file.gcount()) != header.totalSize) {
    Log::Error(failed + "the file cannot be read");
    return false;
  }
  return true;
}

// Assembles the value from single bytes, lowest first, so neither host byte order nor alignment
// matters: bytes 00 01 00 00 give 256. The caller must have checked that four bytes follow the
// position.
std::uint32_t Read32(std::string_view p, std::size_t at) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(p.data() + at);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// For damaged payloads. Thrown inside Open or Create, it ends up as a logged error and a null
// result.
[[noreturn]] void Fail(const std::string& what) { throw FormatException(what); }

// The iterative parser keeps its state on the heap, so deeply nested input does not use up the
// call stack.
void ParseJsonObject(rapidjson::Document& doc, std::string_view json) {
  doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) Fail("the payload is not a JSON object");
}

// Turns the validator's exception into text; an empty result means that the scene validated.
std::string SceneTextDamage(const std::string& json) {
  try {
    ObjectTreeLoader::ValidateScene(json);
  } catch (const FormatException& e) {
    return e.what();
  }
  return {};
}

// All three forms of a name are tried on one scene before the next is looked at. Unlike with
// assets, an earlier scene's short name can therefore win over a later scene's full path.
bool MatchesScene(const BundleScene& scene, std::string_view name) {
  return AssetBundleFile::EqualsIgnoreCase(scene.path, name) || AssetBundleFile::EqualsIgnoreCase(Stem(scene.path), name) ||
         AssetBundleFile::EqualsIgnoreCase(scene.name, name);
}

}  // namespace

// ---- requests ----

AssetBundle* AssetBundleCreateRequest::GetAssetBundle() const { return static_cast<AssetBundle*>(m_bundle.Get()); }

// The result is stored before the operation completes, so whoever reacts to completion can already
// read it. A null bundle completes the request too.
void AssetBundleCreateRequest::Finish(AssetBundle* bundle) {
  m_bundle = bundle;
  Complete();
}

// Held by reference, so an asset destroyed since the request finished is skipped and the first one
// still alive is returned.
Object* AssetBundleRequest::GetAsset() const {
  for (const Ref<Object>& r : m_assets) {
    if (Object* o = r.Get()) return o;
  }
  return nullptr;
}

std::vector<Object*> AssetBundleRequest::GetAllAssets() const {
  std::vector<Object*> out;
  for (const Ref<Object>& r : m_assets) {
    if (Object* o = r.Get()) out.push_back(o);
  }
  return out;
}

void AssetBundleRequest::Finish(const std::vector<Object*>& assets) {
  m_assets.assign(assets.begin(), assets.end());
  Complete();
}

// ---- loading bundles ----

AssetBundle::AssetBundle(Key, std::shared_ptr<const Data> data, std::string source)
    : Object(data->contents.name),
      m_data(std::move(data)),
      m_source(std::move(source)),
      m_loaded(m_data->contents.assets.size()),
      m_loading(m_data->contents.assets.size(), false) {}

// Covers a bundle that is freed without DestroyNow having run; otherwise Detach returns at once.
AssetBundle::~AssetBundle() { Detach(); }

// Returns null when reading or opening fails, with the reason already logged. The local buffer is
// offered to Open, which may take it over.
AssetBundle* AssetBundle::LoadFromFile(const std::string& path, std::uint32_t crc, std::uint64_t offset) {
  std::vector<std::uint8_t> bytes;
  if (!ReadBundleFile(path, offset, bytes)) return nullptr;
  return Open(bytes, &bytes, FileSource(path, offset), crc);
}

// Passing no owned buffer makes Open copy the bytes, so the caller's memory need not outlive this
// call.
AssetBundle* AssetBundle::LoadFromMemory(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  return Open(bytes, nullptr, "memory", crc);
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path, std::uint32_t crc,
                                                                         std::uint64_t offset) {
  auto request = std::make_shared<AssetBundleCreateRequest>(FileSource(path, offset));
  // The file is opened only when the step runs, so it must still be there in a later frame. A
  // failed read finishes the request with a null bundle.
  Schedule(request, [request, path, crc, offset] {
    std::vector<std::uint8_t> bytes;
    AssetBundle* bundle = ReadBundleFile(path, offset, bytes) ? Open(bytes, &bytes, request->GetSource(), crc) : nullptr;
    request->Finish(bundle);
  });
  return request;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::span<const std::uint8_t> bytes,
                                                                           std::uint32_t crc) {
  // The caller may reuse its buffer as soon as this returns: take the bundle's bytes now (all of
  // them when the header cannot say how many; the step reports what is wrong with them).
  std::size_t keep = bytes.size();
  try {
    const AssetBundleFile::Header header = AssetBundleFile::ReadHeader(bytes);
    // A buffer shorter than the header claims is kept whole, so that Open can report the
    // truncation.
    keep = static_cast<std::size_t>(std::min<std::uint64_t>(header.totalSize, bytes.size()));
  } catch (const FormatException&) {
    // Without a readable header there is no length to go by. At most a header's worth of bytes is
    // kept, and the step reads the header again from those.
    keep = std::min<std::size_t>(bytes.size(), AssetBundleFile::kHeaderSize);
  }
  auto copy = std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
  auto request = std::make_shared<AssetBundleCreateRequest>("memory");
  // The copy belongs to this step alone, so it is offered to Open as an owned buffer.
  Schedule(request, [request, copy, crc] { request->Finish(Open(*copy, copy.get(), request->GetSource(), crc)); });
  return request;
}

// The common end of every load. The optional owned vector must hold the same bytes as the span; on
// success its storage may be moved into the bundle. Each failure logs its reason and returns null
// before anything is registered.
AssetBundle* AssetBundle::Open(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* owned,
                               const std::string& source, std::uint32_t crc) {
  auto data = std::make_shared<Data>();
  try {
    data->header = AssetBundleFile::ReadHeader(bytes);
    if (data->header.totalSize > bytes.size()) {
      Fail("truncated: " + std::to_string(bytes.size()) + " of " + std::to_string(data->header.totalSize) + " bytes");
    }
    // Drops trailing bytes, so the contents, the CRC and the stored copy cover exactly the bundle.
    bytes = bytes.first(static_cast<std::size_t>(data->header.totalSize));
    data->contents = AssetBundleFile::ReadContents(bytes, data->header);
  } catch (const FormatException& e) {
    Log::Error("Failed to read the asset bundle from " + source + ": " + e.what());
    return nullptr;
  }
  const std::string& name = data->contents.name;
  // Zero means that no check was asked for.
  if (crc != 0) {
    const std::uint32_t actual = AssetBundleFile::Crc32(bytes);
    if (actual != crc) {
      Log::Error("Failed to read the asset bundle '" + name + "' from " + source + ": CRC mismatch (expected " +
                 Hex(crc) + ", computed " + Hex(actual) + ")");
      return nullptr;
    }
  }
  // Names are compared with their case. A destroyed bundle that is still listed does not block the
  // name.
  for (AssetBundle* other : State().loaded) {
    if (Object::IsAlive(other) && other->GetName() == name) {
      Log::Error("The asset bundle '" + name + "' from " + source +
                 " can't be loaded because another asset bundle with the same name is already loaded (from " +
                 other->m_source + ").");
      return nullptr;
    }
  }
  // This entry has no payload; Create builds the object from the contents instead. It must be
  // added before the index is built and before the constructor sizes its per-asset arrays from the
  // table.
  if (data->contents.hasManifest) {
    BundleEntry manifest;
    manifest.path = std::string(AssetBundleManifest::AssetName);
    manifest.name = manifest.path;
    manifest.kind = BundleAssetKind::Manifest;
    manifest.className = std::string(AssetBundleManifest::StaticClassName);
    data->contents.assets.push_back(std::move(manifest));
  }
  data->BuildIndex();
  // Takes the buffer over only when it holds nothing but the bundle; a longer one is cut down by
  // copying.
  if (owned != nullptr && owned->size() == bytes.size()) {
    data->bytes = std::move(*owned);
  } else {
    data->bytes.assign(bytes.begin(), bytes.end());
  }

  AssetBundle* bundle = Object::New<AssetBundle>(Key{}, data, source);
  State().loaded.push_back(bundle);
  if (!data->contents.scenes.empty()) {
    // The scene source holds the bundle weakly and its data strongly, so it does not keep the
    // bundle object itself alive.
    Ref<AssetBundle> self = bundle;
    bundle->m_sceneSourceId = SceneManager::AddSceneSource(
        [data, self](std::string_view sceneName) -> SceneManager::BuildFunction {
          const auto& scenes = data->contents.scenes;
          auto it = std::find_if(scenes.begin(), scenes.end(),
                                 [&](const BundleScene& s) { return MatchesScene(s, sceneName); });
          // An empty function tells the SceneManager that this source does not have the scene.
          if (it == scenes.end()) return {};
          std::string context = "scene '" + it->path + "' of the asset bundle '" + data->contents.name + "'";
          std::string json(data->Payload(it->offset, it->size));
          if (std::string damage = SceneTextDamage(json); !damage.empty()) {
            // Found but damaged: an empty scene and the error, rather than "no such scene".
            Log::Error("The " + context + " is damaged: " + damage);
            return [] {};
          }
          // Building happens when the returned function is called. It owns the scene text, so it
          // does not read the bundle's bytes again.
          return [json = std::move(json), context = std::move(context), self] {
            ObjectTreeLoader::BuildScene(
                json, [self](std::string_view path, const AssetType& type) { return FindAnywhere(self.Get(), path, type); },
                context);
          };
        });
  }
  return bundle;
}

// Returns a snapshot, so a caller may load or unload bundles while walking it.
std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<AssetBundle*> out;
  for (AssetBundle* b : State().loaded) {
    if (Object::IsAlive(b)) out.push_back(b);
  }
  return out;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
  // Unloading one bundle can destroy objects that lead to another's end, so each is held by
  // reference and looked up again just before its turn.
  std::vector<Ref<AssetBundle>> bundles;
  for (AssetBundle* b : GetAllLoadedAssetBundles()) bundles.emplace_back(b);
  for (const Ref<AssetBundle>& b : bundles) {
    if (AssetBundle* bundle = b.Get()) bundle->Unload(unloadAllObjects);
  }
}

// With false, the objects already loaded stay alive and are merely forgotten; loading the bundle
// again later makes new ones. A second call on a destroyed bundle does nothing.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (IsDestroyed()) return;
  if (unloadAllLoadedObjects) {
    const std::vector<Ref<Object>> loaded = std::move(m_loaded);
    for (const Ref<Object>& r : loaded) {
      // Destroying one asset may take another with it, so each reference is resolved only when
      // reached.
      if (Object* o = r.Get()) Object::DestroyImmediate(o);
    }
  }
  m_loaded.assign(m_data->contents.assets.size(), Ref<Object>());
  Object::DestroyImmediate(this);  // may free this object: nothing may follow
}

// Detaches first, so lookups no longer meet this bundle while the base class tears it down.
void AssetBundle::DestroyNow() {
  Detach();
  Object::DestroyNow();
}

// Reached from both DestroyNow and the destructor; the flag makes the second call a no-op. A
// source id of 0 means that no scene source was registered.
void AssetBundle::Detach() {
  if (m_detached) return;
  m_detached = true;
  std::erase(State().loaded, this);
  if (m_sceneSourceId != 0) SceneManager::RemoveSceneSource(m_sceneSourceId);
  m_sceneSourceId = 0;
}

// ---- assets ----

const BundleContents& AssetBundle::GetContents() const { return m_data->contents; }

// A single scene is enough to make the bundle count as a scene bundle, and the asset loading calls
// then refuse it.
bool AssetBundle::IsStreamedSceneAssetBundle() const { return !m_data->contents.scenes.empty(); }

// For a bundle with a manifest, the list includes the entry that Open added.
std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  for (const BundleEntry& e : m_data->contents.assets) out.push_back(e.path);
  return out;
}

// An empty result means either an undamaged scene or no such scene; SceneText tells the two apart
// by returning no value for a missing one.
std::string AssetBundle::SceneDamage(std::string_view name) const {
  const auto& scenes = m_data->contents.scenes;
  auto it = std::find_if(scenes.begin(), scenes.end(), [&](const BundleScene& s) { return MatchesScene(s, name); });
  if (it == scenes.end()) return {};
  return SceneTextDamage(std::string(m_data->Payload(it->offset, it->size)));
}

std::optional<std::string> AssetBundle::SceneText(std::string_view name) const {
  const auto& scenes = m_data->contents.scenes;
  auto it = std::find_if(scenes.begin(), scenes.end(), [&](const BundleScene& s) { return MatchesScene(s, name); });
  if (it == scenes.end()) return std::nullopt;
  return std::string(m_data->Payload(it->offset, it->size));
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
  std::vector<std::string> out;
  for (const BundleScene& s : m_data->contents.scenes) out.push_back(s.path);
  return out;
}

// Consults the index only: nothing is loaded, the type plays no part, and scene names are not
// found here.
bool AssetBundle::Contains(std::string_view name) const {
  for (std::size_t level = 0; level < 3; ++level) {
    if (m_data->index.ForEach(level, name, [](std::size_t) { return true; })) return true;
  }
  return false;
}

// Shared guard of the public loading calls. The parameter is the caller's name, used to start the
// message.
bool AssetBundle::CheckAssetsUsable(const char* what) const {
  if (IsDestroyed()) {
    Log::Error(std::string(what) + ": the asset bundle '" + GetName() + "' has been unloaded.");
    return false;
  }
  if (IsStreamedSceneAssetBundle()) {
    Log::Error(std::string(what) + ": the asset bundle '" + GetName() +
               "' holds scenes, which load through the SceneManager; it has no assets.");
    return false;
  }
  return true;
}

Object* AssetBundle::LoadAsset(std::string_view name, const AssetType& type) {
  // An empty name is a caller's mistake and throws, whereas an unusable bundle or an asset not
  // found gives null.
  if (name.empty()) throw ArgumentException("The input asset name cannot be empty.", "name");
  if (!CheckAssetsUsable("LoadAsset")) return nullptr;
  return Find(name, type);
}

std::vector<Object*> AssetBundle::LoadAllAssets(const AssetType& type) {
  std::vector<Object*> out;
  if (!CheckAssetsUsable("LoadAllAssets")) return out;
  const auto& assets = m_data->contents.assets;
  for (std::size_t i = 0; i < assets.size(); ++i) {
    // Rules entries out by kind and class name before anything is created; Accepts then judges the
    // object actually made.
    if (!type.MayBe(assets[i].kind, assets[i].className)) continue;
    Object* o = Materialize(i);
    if (type.Accepts(o)) out.push_back(o);
  }
  return out;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, const AssetType& type) {
  // Checked now rather than in the step, so the exception reaches the caller instead of being
  // logged a frame later.
  if (name.empty()) throw ArgumentException("The input asset name cannot be empty.", "name");
  auto request = std::make_shared<AssetBundleRequest>();
  // The name is copied because the caller's view may be gone by the time the step runs. The bundle
  // is held weakly; if it has been unloaded by then, the request finishes without assets.
  Schedule(request, [request, self = Ref<AssetBundle>(this), name = std::string(name), type] {
    AssetBundle* bundle = self.Get();
    Object* asset = bundle != nullptr ? bundle->LoadAsset(name, type) : nullptr;
    request->Finish(asset != nullptr ? std::vector<Object*>{asset} : std::vector<Object*>{});
  });
  return request;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync(const AssetType& type) {
  auto request = std::make_shared<AssetBundleRequest>();
  Schedule(request, [request, self = Ref<AssetBundle>(this), type] {
    AssetBundle* bundle = self.Get();
    request->Finish(bundle != nullptr ? bundle->LoadAllAssets(type) : std::vector<Object*>{});
  });
  return request;
}

// Returns the first entry that fits both name and type. With "ui/icon.txt" and "ui/icon.png" in
// the table, asking for a texture as "ui/icon" passes over the text entry and goes on to the
// image.
Object* AssetBundle::Find(std::string_view name, const AssetType& type) {
  const auto& assets = m_data->contents.assets;
  // Full paths first, then paths without extension, then short names: a short name must not shadow
  // another asset's path.
  Object* found = nullptr;
  for (std::size_t level = 0; level < 3 && found == nullptr; ++level) {
    m_data->index.ForEach(level, name, [&](std::size_t i) {
      // Tested first, so that an entry of the wrong kind is not created just to be rejected.
      if (!type.MayBe(assets[i].kind, assets[i].className)) return false;
      Object* o = Materialize(i);
      if (!type.Accepts(o)) return false;
      found = o;
      return true;
    });
  }
  return found;
}

// Resolves a reference written in a payload: the referring bundle comes first, then the others in
// load order. A path present in several bundles therefore resolves to the referrer's own copy.
Object* AssetBundle::FindAnywhere(AssetBundle* first, std::string_view path, const AssetType& type) {
  if (path.empty()) return nullptr;
  if (Object::IsAlive(first) && !first->IsStreamedSceneAssetBundle()) {
    if (Object* o = first->Find(path, type)) return o;
  }
  for (AssetBundle* b : GetAllLoadedAssetBundles()) {
    if (b == first || b->IsStreamedSceneAssetBundle()) continue;
    if (Object* o = b->Find(path, type)) return o;
  }
  return nullptr;
}

// Makes an asset at most once while it lives. The cache holds references, so an asset destroyed in
// the meantime is made anew on the next request.
Object* AssetBundle::Materialize(std::size_t index) {
  if (Object* o = m_loaded[index].Get()) return o;
  // Breaks reference cycles. If data asset A refers to B and B back to A, loading A marks it,
  // creating B asks for A again, and that inner request gets null instead of recursing without
  // end.
  if (m_loading[index]) {
    Log::Warning("The asset '" + m_data->contents.assets[index].path + "' of the asset bundle '" + GetName() +
                 "' refers to itself through its references; the inner reference stays empty.");
    return nullptr;
  }
  const BundleEntry& entry = m_data->contents.assets[index];
  m_loading[index] = true;
  Object* made = nullptr;
  // The exception is caught here so that the loading mark below is cleared. A failed asset is
  // cached as null, which means that the next request tries again.
  try {
    made = Create(entry);
  } catch (const std::exception& e) {
    Log::Error("Failed to load the asset '" + entry.path + "' of the asset bundle '" + GetName() + "': " + e.what());
  }
  m_loading[index] = false;
  m_loaded[index] = made;
  return made;
}

// Builds the object for one table entry from its payload. Malformed payloads throw, and
// Materialize logs that with the asset's path.
Object* AssetBundle::Create(const BundleEntry& entry) {
  const std::string_view payload = m_data->Payload(entry.offset, entry.size);
  Object* made = nullptr;
  switch (entry.kind) {
    case BundleAssetKind::Text:
      made = Object::New<TextAsset>(std::string(payload));
      break;
    case BundleAssetKind::Texture: {
      // The payload is width and height as 32-bit numbers, then four bytes per pixel. A 2x2
      // texture thus takes 8 + 16 = 24 bytes, and any other length is refused.
      if (payload.size() < 8) Fail("a texture payload needs 8 bytes of size, got " + std::to_string(payload.size()));
      const std::uint32_t width = Read32(payload, 0);
      const std::uint32_t height = Read32(payload, 4);
      // The limits also keep both sides within the range of the int casts further down.
      if (width < 1 || height < 1 || width > AssetBundleFile::kMaxTextureSide || height > AssetBundleFile::kMaxTextureSide) {
        Fail("texture size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range");
      }
      // Widened before multiplying, so the product is computed in 64 bits and cannot wrap at 32.
      const std::uint64_t pixelBytes = static_cast<std::uint64_t>(width) * height * 4u;
      if (payload.size() != 8 + pixelBytes) {
        Fail("a " + std::to_string(width) + "x" + std::to_string(height) + " texture needs " +
             std::to_string(8 + pixelBytes) + " bytes, the payload has " + std::to_string(payload.size()));
      }
      std::vector<Color32> pixels(static_cast<std::size_t>(width) * height);
      const auto* p = reinterpret_cast<const std::uint8_t*>(payload.data() + 8);
      for (Color32& c : pixels) {
        c = Color32(p[0], p[1], p[2], p[3]);
        p += 4;
      }
      made = Object::New<Texture2D>(static_cast<int>(width), static_cast<int>(height), std::move(pixels));
      break;
    }
    case BundleAssetKind::Sprite: {
      rapidjson::Document parsed;
      ParseJsonObject(parsed, payload);
      const rapidjson::Value& doc = parsed;
      // Reads a fixed-length array of numbers. An empty fallback marks the key as required; a key
      // that is present but malformed fails even when a fallback exists.
      auto numbers = [&](const char* key, std::size_t count, std::vector<float> fallback) {
        auto it = doc.FindMember(key);
        if (it == doc.MemberEnd()) {
          if (fallback.empty()) Fail(std::string("a sprite needs \"") + key + "\"");
          return fallback;
        }
        if (!it->value.IsArray() || it->value.Size() != count) {
          Fail(std::string("\"") + key + "\" must be " + std::to_string(count) + " numbers");
        }
        std::vector<float> out;
        for (const auto& v : it->value.GetArray()) {
          if (!v.IsNumber()) Fail(std::string("\"") + key + "\" must be " + std::to_string(count) + " numbers");
          out.push_back(static_cast<float>(v.GetDouble()));
        }
        return out;
      };
      auto texture = doc.FindMember("texture");
      if (texture == doc.MemberEnd() || !texture->value.IsString()) Fail("a sprite needs \"texture\", a path");
      const std::string texturePath(texture->value.GetString(), texture->value.GetStringLength());
      // The rectangle is required; the pivot defaults to the centre, 0.5 by 0.5.
      const std::vector<float> rect = numbers("rect", 4, {});
      const std::vector<float> pivot = numbers("pivot", 2, {0.5f, 0.5f});
      float pixelsPerUnit = 100.0f;
      if (auto ppu = doc.FindMember("pixelsPerUnit"); ppu != doc.MemberEnd()) {
        if (!ppu->value.IsNumber()) Fail("\"pixelsPerUnit\" must be a number");
        pixelsPerUnit = static_cast<float>(ppu->value.GetDouble());
      }
      // May load the texture now, from this bundle or another. Asking for the texture type is what
      // justifies the cast.
      auto* tex = static_cast<Texture2D*>(FindAnywhere(this, texturePath, AssetType::Of<Texture2D>()));
      if (tex == nullptr) Fail("no texture '" + texturePath + "' in this or another loaded bundle");
      made = Sprite::Create(tex, Rect(rect[0], rect[1], rect[2], rect[3]), Vector2(pivot[0], pivot[1]), pixelsPerUnit);
      break;
    }
    case BundleAssetKind::Template: {
      const std::string context = "template '" + entry.path + "' of the asset bundle '" + GetName() + "'";
      // The resolver holds the bundle by reference rather than by a bare pointer, so it sees null
      // once the bundle is gone.
      Ref<AssetBundle> self = this;
      GameObject* root = ObjectTreeLoader::BuildTemplate(
          payload, TemplateHolder(),
          [self](std::string_view path, const AssetType& type) { return FindAnywhere(self.Get(), path, type); },
          context, entry.name);
      return root;  // named by its tree
    }
    case BundleAssetKind::Data: {
      rapidjson::Document parsed;
      ParseJsonObject(parsed, payload);
      const rapidjson::Value& doc = parsed;
      std::unique_ptr<DataAsset> asset = DataAsset::Create(entry.className);
      if (asset == nullptr) Fail("unknown data asset class '" + entry.className + "'");
      // Name, JSON and references are all set before RunAwake, so the asset's own start-up code
      // can read them.
      asset->SetName(entry.name);
      asset->SetJson(std::string(payload));
      // Looks at top-level members only: a value such as {"$asset": "ui/icon.png"} is resolved,
      // while one nested deeper or inside an array is left alone.
      for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        if (!it->value.IsObject()) continue;
        auto ref = it->value.FindMember("$asset");
        if (ref == it->value.MemberEnd()) continue;
        const std::string key(it->name.GetString(), it->name.GetStringLength());
        // A missing or unknown type name widens the search to any type instead of failing.
        std::optional<AssetType> type = AssetType::Any();
        if (auto t = it->value.FindMember("type"); t != it->value.MemberEnd() && t->value.IsString()) {
          type = AssetType::ByName(t->value.GetString());
          if (!type) type = AssetType::Any();
        }
        Object* target = ref->value.IsString()
                             ? FindAnywhere(this, std::string_view(ref->value.GetString(), ref->value.GetStringLength()), *type)
                             : nullptr;
        if (target == nullptr) {
          Log::Warning("The data asset '" + entry.path + "' of the asset bundle '" + GetName() + "': key '" + key +
                       "' refers to an asset that cannot be found.");
        }
        // An unresolved reference is recorded as null under its key, and the asset still loads.
        asset->SetReference(key, target);
      }
      // The plain pointer is taken before ownership moves to the object system in the next step.
      DataAsset* raw = asset.get();
      Object::Adopt(std::move(asset));
      // A failure during start-up is logged against the asset, which is still returned and cached.
      try {
        raw->RunAwake();
      } catch (const std::exception& e) {
        Log::Exception(e, raw);
      }
      return raw;
    }
    // Takes its data from the parsed contents, not from a payload.
    case BundleAssetKind::Manifest: {
      std::vector<std::pair<std::string, std::vector<std::string>>> bundles;
      for (const BundleDependencies& d : m_data->contents.manifest) bundles.emplace_back(d.bundle, d.dependencies);
      made = Object::New<AssetBundleManifest>(std::move(bundles));
      break;
    }
  }
  // Gives the object the entry's short name. Templates and data assets have returned earlier and
  // are named on their own paths.
  if (made != nullptr) made->SetName(entry.name);
  return made;
}

}  // namespace engine

/*
 * Turns a content folder and its manifest into bundle files and one zip package. Build first
 * resolves the manifest into a flat list of bundles with checked names and dependencies, then
 * feeds each file to a bundle builder by its kind, and writes the results once they are all in
 * memory. A manifest bundle, filled while the others are built, comes last and records their
 * dependencies. WriteZip is a separate path that zips given files as they are and shares only the
 * reading, name checking and writing helpers.
 */
#include "kxpack/ContentPacker.h"

#include <fnmatch.h>
#include <rapidjson/document.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "engine/assets/AssetBundleBuilder.h"
#include "engine/core/Exceptions.h"
#include "kxpack/MapArt.h"
#include "native/zip/ZipWriter.h"

namespace kxpack {
namespace {

namespace fs = std::filesystem;

// One manifest entry made definite: where the file lies on disk, which kind it is and under which
// asset path it goes in. After ResolveFiles the kind is no longer Auto.
struct ResolvedFile {
  fs::path real;
  PackFile packFile;
  AssetKind kind = AssetKind::Auto;
  std::string assetPath;
};

// One bundle to build. A per-file entry of the manifest turns into several of these, one for each
// of its files.
struct ResolvedBundle {
  std::string name;
  std::vector<ResolvedFile> files;
  std::vector<std::string> dependencies;
};

// Folds ASCII letters only and ignores the locale; the bytes of other UTF-8 characters pass
// through unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Reads the whole file into memory; an empty file gives an empty vector. The stream is tested
// again afterwards because a read error midway would otherwise look like a shorter file.
std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw engine::IOException("cannot read '" + path.string() + "'");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw engine::IOException("cannot read '" + path.string() + "'");
  return bytes;
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  // An error here is left to show itself below: without the folder the stream does not open, and
  // the final test throws.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a full disk is noticed by the test that follows and not lost in
  // the destructor.
  out.close();
  if (!out) throw engine::IOException("cannot write '" + path.string() + "'");
}

// Written beside the target and renamed over it, so a failed run never leaves half a package that a
// build would take as up to date.
void WriteAtomically(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // The temporary sits in the target's own folder because a rename cannot cross file systems.
  const fs::path temporary = fs::path(path.string() + ".tmp");
  WriteFile(temporary, bytes);
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    throw engine::IOException("cannot write '" + path.string() + "'");
  }
}

bool Excluded(const std::string& relative, const std::vector<std::string>& patterns) {
  const std::string fileName = fs::path(relative).filename().string();
  for (const std::string& p : patterns) {
    if (::fnmatch(p.c_str(), relative.c_str(), 0) == 0 || ::fnmatch(p.c_str(), fileName.c_str(), 0) == 0) {
      return true;
    }
  }
  return false;
}

// Every file below the folder, by path relative to the content folder; hidden files and folders
// (editor and version-control litter) stay out.
std::vector<std::string> FolderFiles(const fs::path& contentDir, const PackBundle& bundle, const fs::path& manifest) {
  const fs::path root = contentDir / bundle.folder;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    throw engine::IOException("the folder '" + bundle.folder + "' is not in '" + contentDir.string() + "'");
  }
  std::vector<std::string> out;
  // A failed step sets ec and ends the loop; the check after it turns that into an exception, so a
  // partial listing is never returned.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name.front() == '.') {
      // Skipping the folder alone is not enough: the files inside it may have ordinary names and
      // would still be visited.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::error_code same;
    // The manifest may lie inside the folder and is not content. The comparison is by file
    // identity, so two spellings of one path still match.
    if (fs::equivalent(it->path(), manifest, same)) continue;
    const std::string relative = it->path().lexically_relative(contentDir).generic_string();
    if (!Excluded(relative, bundle.exclude)) out.push_back(relative);
  }
  if (ec) throw engine::IOException("cannot list '" + root.string() + "': " + ec.message());
  // Directory order is unspecified; sorting makes the order of assets, and with it the built
  // bundle, repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// Combines the folder's files with those the manifest lists, then settles disk path, kind and
// asset path for each. The label only starts the error messages.
std::vector<ResolvedFile> ResolveFiles(const fs::path& contentDir, const PackBundle& bundle, const fs::path& manifest,
                                       const std::string& label) {
  std::vector<PackFile> specs;
  if (!bundle.folder.empty()) {
    for (std::string& file : FolderFiles(contentDir, bundle, manifest)) {
      PackFile packFile;
      packFile.file = std::move(file);
      specs.push_back(std::move(packFile));
    }
  }
  for (const PackFile& listed : bundle.files) {
    // A listed file takes the place of the folder's entry for the same path, so the manifest can
    // give it a kind, path or name without packing it twice. A file the folder scan left out, for
    // instance by an exclude pattern, is appended. The comparison is on the text, so both must be
    // spelled alike.
    auto same = std::find_if(specs.begin(), specs.end(), [&](const PackFile& f) { return f.file == listed.file; });
    if (same != specs.end()) {
      *same = listed;
    } else {
      specs.push_back(listed);
    }
  }
  std::vector<ResolvedFile> out;
  for (PackFile& packFile : specs) {
    ResolvedFile file;
    file.real = contentDir / packFile.file;
    std::error_code ec;
    if (!fs::is_regular_file(file.real, ec)) {
      throw engine::IOException(label + ": the file '" + packFile.file + "' is not in '" + contentDir.string() + "'");
    }
    // A kind given in the manifest wins; the file name is consulted only when there is none.
    file.kind = packFile.kind != AssetKind::Auto ? packFile.kind : PackManifest::KindOf(packFile.file);
    if (file.kind == AssetKind::Auto) {
      throw engine::FormatException(label + ": cannot tell the kind of '" + packFile.file +
                                    "' from its name; give it a \"kind\"");
    }
    file.assetPath = packFile.path.empty() ? PackManifest::DefaultAssetPath(packFile.file, file.kind) : packFile.path;
    // Moved last, since the lines above still read packFile.
    file.packFile = std::move(packFile);
    out.push_back(std::move(file));
  }
  return out;
}

// Expands the manifest into the final bundles in three passes: make the list, check the names
// against each other, then check dependencies. The dependency pass needs all names first, because
// a bundle may depend on one listed after it.
std::vector<ResolvedBundle> Resolve(const fs::path& contentDir, const PackManifest& manifest,
                                    const fs::path& manifestFile) {
  std::vector<ResolvedBundle> bundles;
  for (std::size_t i = 0; i < manifest.bundles.size(); ++i) {
    const PackBundle& packFile = manifest.bundles[i];
    // A per-file entry stands for many bundles, so messages call it by its index, such as
    // "bundles[2]".
    const std::string label = packFile.perFile ? "bundles[" + std::to_string(i) + "]" : "bundle '" + packFile.name + "'";
    std::vector<ResolvedFile> files = ResolveFiles(contentDir, packFile, manifestFile, label);
    if (packFile.perFile) {
      for (ResolvedFile& file : files) {
        // The asset path becomes the bundle's name and must be copied before the file is moved on
        // the next line. Each bundle of the entry gets the same dependencies.
        ResolvedBundle b{file.assetPath, {}, packFile.dependencies};
        b.files.push_back(std::move(file));
        bundles.push_back(std::move(b));
      }
    } else {
      bundles.push_back({packFile.name, std::move(files), packFile.dependencies});
    }
  }

  // Bundle names are zip entry names and virtual paths: one may not also be another's folder, and
  // names that differ only in case would clash on case-blind file systems.
  std::map<std::string, std::string> lowerNames;
  for (const ResolvedBundle& b : bundles) {
    if (!PackManifest::IsCleanPath(b.name)) {
      throw engine::ArgumentException("the bundle name '" + b.name + "' is not a clean relative path");
    }
    // Compared in lower case, so a name such as "Main" is refused too.
    if (Lower(b.name) == PackManifest::ManifestBundleName) {
      throw engine::ArgumentException("the bundle name '" + b.name + "' is taken by the manifest bundle");
    }
    // emplace keeps the entry already there, so on a clash the iterator gives the earlier bundle's
    // spelling for the message.
    const auto [it, added] = lowerNames.emplace(Lower(b.name), b.name);
    if (!added) throw engine::ArgumentException("two bundles are named '" + it->second + "' and '" + b.name + "'");
  }
  // Names starting with "ui/" sit together in the map, so the first key not below "ui/" shows
  // whether there are any. Looking at the next neighbour of "ui" would not do: "ui-x" sorts
  // between "ui" and "ui/menu", because '-' comes before '/'.
  for (const auto& [lower, name] : lowerNames) {
    auto next = lowerNames.lower_bound(lower + "/");
    if (next != lowerNames.end() && next->first.compare(0, lower.size() + 1, lower + "/") == 0) {
      throw engine::ArgumentException("the bundle '" + name + "' is also the folder of '" + next->second + "'");
    }
  }
  for (ResolvedBundle& b : bundles) {
    std::vector<std::string> unique;
    for (const std::string& d : b.dependencies) {
      if (d == b.name) throw engine::ArgumentException("the bundle '" + b.name + "' depends on itself");
      // Found by the lower-case key, then compared in its real spelling, so a dependency written
      // in the wrong case is an error.
      const auto known = lowerNames.find(Lower(d));
      if (known == lowerNames.end() || known->second != d) {
        throw engine::ArgumentException("the bundle '" + b.name + "' depends on '" + d +
                                        "', which the manifest does not build");
      }
      // Repeats are dropped quietly and the first mention keeps its place.
      if (std::find(unique.begin(), unique.end(), d) == unique.end()) unique.push_back(d);
    }
    b.dependencies = std::move(unique);
  }
  return bundles;
}

// Decodes an image file to four channels, whatever the file itself has, and returns the rows
// bottom first. Width and height are set by the decoder.
std::vector<engine::Color32> DecodeImage(const std::vector<std::uint8_t>& bytes, const std::string& file, int& width,
                                         int& height) {
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
  if (pixels == nullptr) {
    throw engine::FormatException("'" + file + "' is not an image that can be read (" + stbi_failure_reason() + ")");
  }
  std::vector<engine::Color32> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Row y of the result is read from the opposite end of the file: with a height of 3, y = 0
    // takes file row 2 and y = 2 takes file row 0.
    const stbi_uc* row = pixels + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) * 4;
    for (int x = 0; x < width; ++x) {
      const stbi_uc* p = row + static_cast<std::size_t>(x) * 4;
      out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          engine::Color32(p[0], p[1], p[2], p[3]);
    }
  }
  // The decoder's buffer has to be given back through its own function, once the pixels are
  // copied.
  stbi_image_free(pixels);
  return out;
}

// Takes a JSON array of exactly the given length, so callers can index the result without checking
// it.
std::vector<float> Numbers(const rapidjson::Value& v, std::size_t count, const std::string& what) {
  if (!v.IsArray() || v.Size() != count) {
    throw engine::FormatException(what + " needs " + std::to_string(count) + " numbers");
  }
  std::vector<float> out;
  for (const auto& n : v.GetArray()) {
    if (!n.IsNumber()) throw engine::FormatException(what + " needs " + std::to_string(count) + " numbers");
    out.push_back(static_cast<float>(n.GetDouble()));
  }
  return out;
}

engine::Color32 ColourOf(const rapidjson::Value& v, const std::string& what) {
  const std::vector<float> c = Numbers(v, 4, what);
  for (float part : c) {
    // The range is tested in negated form so that NaN fails too, and before the conversion to int,
    // which is undefined for values that do not fit. A part of 127.5 becomes 127, differs and is
    // refused.
    if (!(part >= 0.0f && part <= 255.0f) || part != static_cast<float>(static_cast<int>(part))) {
      throw engine::FormatException(what + " needs whole numbers from 0 to 255");
    }
  }
  return engine::Color32(static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                         static_cast<std::uint8_t>(c[2]), static_cast<std::uint8_t>(c[3]));
}

// Bounds the memory a short description can ask for: at most 4096 x 4096 = 16,777,216 pixels.
constexpr int kMaxDrawnSide = 4096;

// Paints a texture from its JSON description. The rows need no flipping as in DecodeImage, because
// the description already counts them from the bottom.
std::vector<engine::Color32> DrawTexture(std::string_view text, const std::string& file, int& width, int& height) {
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  const std::string what = "the texture '" + file + "'";
  if (doc.HasParseError() || !doc.IsObject()) throw engine::FormatException(what + " is not a JSON object");
  auto side = [&](const char* key) {
    if (!doc.HasMember(key) || !doc[key].IsInt() || doc[key].GetInt() < 1 || doc[key].GetInt() > kMaxDrawnSide) {
      throw engine::FormatException(what + " needs \"" + key + "\" from 1 to " + std::to_string(kMaxDrawnSide));
    }
    return doc[key].GetInt();
  };
  width = side("width");
  height = side("height");
  // Without a fill the texture starts as fully transparent black.
  const engine::Color32 fill =
      doc.HasMember("fill") ? ColourOf(doc["fill"], what + "'s \"fill\"") : engine::Color32(0, 0, 0, 0);
  std::vector<engine::Color32> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
  // Rectangles are optional; without them the texture is one plain colour.
  if (!doc.HasMember("rects")) return pixels;
  if (!doc["rects"].IsArray()) throw engine::FormatException(what + "'s \"rects\" is not a list");
  for (const auto& r : doc["rects"].GetArray()) {
    if (!r.IsObject() || !r.HasMember("rect") || !r.HasMember("color")) {
      throw engine::FormatException(what + "'s rectangles need \"rect\" and \"color\"");
    }
    const std::vector<float> rect = Numbers(r["rect"], 4, what + "'s \"rect\"");
    const engine::Color32 colour = ColourOf(r["color"], what + "'s \"color\"");
    const int x = static_cast<int>(rect[0]), y = static_cast<int>(rect[1]);
    const int w = static_cast<int>(rect[2]), h = static_cast<int>(rect[3]);
    // Written as x > width - w because x + w could overflow for a large w; the sign tests before
    // it keep the subtraction in range. With width 64 and x 60, a w of 4 passes (60 > 60 is false)
    // and a w of 5 does not (60 > 59).
    if (x < 0 || y < 0 || w < 0 || h < 0 || x > width - w || y > height - h) {
      throw engine::FormatException(what + " has a rectangle outside its " + std::to_string(width) + " x " +
                                    std::to_string(height) + " pixels");
    }
    for (int row = y; row < y + h; ++row) {
      // Pixels lie row after row: with width 64, row 2 and x 3 the run starts at index 131. A
      // width of 0 paints nothing.
      std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(row) * width + x, w, colour);
    }
  }
  return pixels;
}

// Reads a sprite's JSON description. The texture and the rectangle are required; the pivot
// defaults to the middle and the scale to 100 pixels per unit.
void AddSprite(engine::AssetBundleBuilder& builder, const ResolvedFile& file, std::string_view text) {
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  const std::string what = "the sprite '" + file.packFile.file + "'";
  if (doc.HasParseError() || !doc.IsObject()) throw engine::FormatException(what + " is not a JSON object");
  if (!doc.HasMember("texture") || !doc["texture"].IsString()) {
    throw engine::FormatException(what + " needs \"texture\": the texture's asset path");
  }
  if (!doc.HasMember("rect")) throw engine::FormatException(what + " needs \"rect\": [x, y, width, height]");
  const std::vector<float> rect = Numbers(doc["rect"], 4, what + "'s \"rect\"");
  engine::Vector2 pivot{0.5f, 0.5f};
  if (doc.HasMember("pivot")) {
    const std::vector<float> p = Numbers(doc["pivot"], 2, what + "'s \"pivot\"");
    pivot = {p[0], p[1]};
  }
  float pixelsPerUnit = 100.0f;
  if (doc.HasMember("pixelsPerUnit")) {
    if (!doc["pixelsPerUnit"].IsNumber()) throw engine::FormatException(what + "'s \"pixelsPerUnit\" is not a number");
    pixelsPerUnit = static_cast<float>(doc["pixelsPerUnit"].GetDouble());
  }
  builder.AddSprite(file.assetPath, doc["texture"].GetString(), {rect[0], rect[1], rect[2], rect[3]}, pivot,
                    pixelsPerUnit, file.packFile.name);
}

// Reads one file and hands it to the builder call for its kind. Errors leave as exceptions, and
// Build adds the bundle's name to those that are not about reading.
void AddFile(engine::AssetBundleBuilder& builder, const ResolvedFile& file) {
  const std::vector<std::uint8_t> bytes = ReadFile(file.real);
  // A view of the same bytes, not a copy, so it is valid only as long as the vector is.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  switch (file.kind) {
    case AssetKind::Text: builder.AddText(file.assetPath, text, file.packFile.name); break;
    case AssetKind::Bytes: builder.AddBytes(file.assetPath, bytes, file.packFile.name); break;
    case AssetKind::Texture: {
      int width = 0;
      int height = 0;
      // Both ways set width and height and give bottom-first rows, so the builder call below need
      // not know which one ran.
      const std::vector<engine::Color32> pixels = PackManifest::IsTextureDescription(file.packFile.file)
                                                      ? DrawTexture(text, file.packFile.file, width, height)
                                                      : DecodeImage(bytes, file.packFile.file, width, height);
      builder.AddTexture(file.assetPath, width, height, pixels, file.packFile.name);
      break;
    }
    case AssetKind::Sprite: AddSprite(builder, file, text); break;
    case AssetKind::Template: builder.AddTemplate(file.assetPath, text, file.packFile.name); break;
    case AssetKind::Scene: builder.AddScene(file.assetPath, text, file.packFile.name); break;
    case AssetKind::Data:
      builder.AddData(file.assetPath, text, file.packFile.className.empty() ? "DataAsset" : file.packFile.className,
                      file.packFile.name);
      break;
    case AssetKind::Map:
      try {
        builder.AddBytes(file.assetPath, MapArt::Convert(bytes, {}), file.packFile.name);
      } catch (const engine::FormatException& e) {
        // Puts the file's name in front of the converter's own message.
        throw engine::FormatException("'" + file.packFile.file + "': " + e.what());
      }
      break;
    case AssetKind::Auto: break;  // resolved before
  }
}

}  // namespace

// Runs in a fixed order: load the manifest, resolve, build each bundle in memory, then write.
// Options given by the caller override the manifest's package name and compression.
PackResult ContentPacker::Build(const fs::path& contentDir, const fs::path& outDir, const PackOptions& options) {
  std::error_code ec;
  if (!fs::is_directory(contentDir, ec)) throw engine::IOException("'" + contentDir.string() + "' is not a folder");
  const fs::path manifestFile =
      options.manifest.empty() ? contentDir / PackManifest::DefaultFileName : options.manifest;
  const PackManifest manifest = PackManifest::Load(manifestFile);
  const std::string packageName = options.package.value_or(manifest.package);
  // The name is joined to the output folder, so it has to be a relative path that stays below it.
  if (!PackManifest::IsCleanPath(packageName)) {
    throw engine::ArgumentException("the package name '" + packageName + "' is not a clean relative path");
  }
  const std::vector<ResolvedBundle> bundles = Resolve(contentDir, manifest, manifestFile);

  PackResult result;
  result.deflated = options.deflate.value_or(manifest.deflate);
  std::vector<std::vector<std::uint8_t>> built;
  engine::AssetBundleBuilder main(PackManifest::ManifestBundleName);
  for (const ResolvedBundle& b : bundles) {
    engine::AssetBundleBuilder builder(b.name);
    for (const ResolvedFile& file : b.files) {
      try {
        AddFile(builder, file);
      } catch (const engine::IOException&) {
        throw;
      } catch (const engine::Exception& e) {
        throw engine::FormatException("bundle '" + b.name + "', file '" + file.packFile.file + "': " + e.what());
      }
    }
    // Stored before the result entry is made, because that entry takes its size from built.back().
    built.push_back(builder.Build());
    main.AddManifestEntry(b.name, b.dependencies);
    result.bundles.push_back(
        {b.name, builder.AssetCount(), builder.SceneCount(), built.back().size(), b.dependencies, {}});
  }
  // Built after the loop, when it has an entry for each bundle, and appended last to both lists so
  // that their indexes keep matching.
  built.push_back(main.Build());
  result.bundles.push_back({PackManifest::ManifestBundleName, main.AssetCount(), 0, built.back().size(), {}, {}});

  native::zip::ZipWriter zip;
  for (std::size_t i = 0; i < built.size(); ++i) {
    PackedBundle& packed = result.bundles[i];
    // built[i] and result.bundles[i] describe the same bundle. A name with slashes gives
    // subfolders here, which WriteFile creates.
    packed.file = outDir / "bundles" / packed.name;
    WriteFile(packed.file, built[i]);
    if (result.deflated) {
      zip.AddDeflated(packed.name, built[i]);
    } else {
      zip.AddStored(packed.name, built[i]);
    }
  }
  const std::vector<std::uint8_t> archive = zip.Finish();
  result.package = outDir / packageName;
  WriteAtomically(result.package, archive);
  result.packageBytes = archive.size();
  result.entries = zip.EntryCount();
  return result;
}

// Entry names are compared exactly, so names differing only in case may stand side by side. The
// target is touched only after all inputs are read, so an error in one of them leaves an existing
// package as it was.
std::size_t ContentPacker::WriteZip(const fs::path& out, const std::vector<ZipInput>& inputs, bool deflate) {
  native::zip::ZipWriter zip;
  std::set<std::string> names;
  for (const ZipInput& input : inputs) {
    if (!PackManifest::IsCleanPath(input.entry)) {
      throw engine::ArgumentException("the entry name '" + input.entry + "' is not a clean relative path");
    }
    if (!names.insert(input.entry).second) {
      throw engine::ArgumentException("the entry '" + input.entry + "' is given twice");
    }
    const std::vector<std::uint8_t> bytes = ReadFile(input.file);
    if (deflate) {
      zip.AddDeflated(input.entry, bytes);
    } else {
      zip.AddStored(input.entry, bytes);
    }
  }
  const std::vector<std::uint8_t> archive = zip.Finish();
  WriteAtomically(out, archive);
  return archive.size();
}

}  // namespace kxpack

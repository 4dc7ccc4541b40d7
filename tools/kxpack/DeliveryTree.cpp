/*
 * Builds the folder tree a content server delivers to clients: configuration, patch list, main
 * package, patches and server list. Build reads a JSON description, checks the names that become
 * paths, packs the content once for the main package and once more per patch, and keeps only the
 * bundles a patch changes. Finished files are collected in memory and the configuration and patch
 * list are parsed back before anything is staged. The staged tree then replaces the old one by
 * renaming. Intermediate work stays in a scratch folder that goes away on success and failure
 * alike.
 */
#include "kxpack/DeliveryTree.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <span>

#include "core/CRC32.h"
#include "engine/core/Exceptions.h"
#include "kxpack/ContentPacker.h"
#include "kxpack/PackManifest.h"
#include "launch/ClientConfig.h"
#include "launch/PatchesConfig.h"
#include "launch/ResPkg.h"
#include "launch/SafeFiles.h"
#include "native/zip/ZipWriter.h"

namespace kxpack {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using engine::ArgumentException;
using engine::FormatException;
using engine::IOException;

// A patch's package name and the folder, relative to the content folder, whose files replace the
// content's own.
struct PatchSpec {
  std::string name;
  std::string overlay;
};

// The description as read, with little checked beyond JSON types and required keys. Build and its
// helpers check what the values mean.
struct Description {
  std::string product;
  std::string channel;
  std::string appVersion;
  std::vector<std::string> nodes;
  std::vector<std::pair<std::string, std::string>> clientConf;  // in the description's order
  std::string mainPackage;
  std::vector<PatchSpec> patches;
  // Used when the description has no list, so a server list file is published in either case.
  std::string serverList = "{\"servers\":[]}";  // JSON text
};

// Tests the stream after reading as well, so a read that breaks off is an error and not a shorter
// file.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IOException("cannot read '" + path.string() + "'");
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw IOException("cannot read '" + path.string() + "'");
  return bytes;
}

// A folder that could not be made is not reported by itself; opening the file then fails and the
// last test throws. The stream is closed before that test so that flush errors count.
void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw IOException("cannot write '" + path.string() + "'");
}

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Removes its folder when it goes, whatever happened meanwhile.
struct ScratchFolder {
  fs::path path;
  explicit ScratchFolder(fs::path p) : path(std::move(p)) {
    std::error_code ec;
    // Clears what an earlier run with the same process id may have left, so stale files cannot mix
    // with new ones.
    fs::remove_all(path, ec);
    fs::create_directories(path, ec);
    if (ec) throw IOException("cannot make '" + path.string() + "': " + ec.message());
  }
  ~ScratchFolder() {
    // Errors are dropped, because throwing from a destructor while another exception is under way
    // would end the program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // A copy would remove the folder while the original still uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// ---- the description ----

class Reader {
 public:
  // The source is the description's file name and serves only to start error messages.
  explicit Reader(std::string source) : m_source(std::move(source)) {}
  // Never returns, and callers depend on that: after a failed type check they would otherwise go
  // on to read the value as the wrong type.
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw FormatException(m_source + ": " + where + ": " + what);
  }
  // The length is passed along, so a string containing a NUL character is not cut short.
  std::string Text(const rapidjson::Value& v, const std::string& where) const {
    if (!v.IsString()) Fail(where, "expected a string");
    return std::string(v.GetString(), v.GetStringLength());
  }

  // Goes through the members one by one instead of asking for known keys, so that a misspelled key
  // is reported and not ignored.
  Description Parse(std::string_view json) const {
    rapidjson::Document doc;
    // Comments are allowed in the description. The iterative parser keeps deeply nested input from
    // using up the call stack.
    doc.Parse<rapidjson::kParseCommentsFlag | rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError()) {
      throw FormatException(m_source + ": not valid JSON at offset " + std::to_string(doc.GetErrorOffset()) + ": " +
                            rapidjson::GetParseError_En(doc.GetParseError()));
    }
    if (!doc.IsObject()) Fail("top level", "expected an object");
    Description d;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
      const std::string key(it->name.GetString(), it->name.GetStringLength());
      const rapidjson::Value& v = it->value;
      if (key == "product") {
        d.product = Text(v, key);
      } else if (key == "channel") {
        d.channel = Text(v, key);
      } else if (key == "appVersion") {
        d.appVersion = Text(v, key);
      } else if (key == "nodes") {
        if (!v.IsArray()) Fail(key, "expected a list of strings");
        // The index goes into the message, so a number in second place is reported as "nodes[1]".
        for (rapidjson::SizeType i = 0; i < v.Size(); ++i) d.nodes.push_back(Text(v[i], key + "[" + std::to_string(i) + "]"));
      } else if (key == "clientConf") {
        if (!v.IsObject()) Fail(key, "expected an object of strings");
        for (auto f = v.MemberBegin(); f != v.MemberEnd(); ++f) {
          const std::string field(f->name.GetString(), f->name.GetStringLength());
          d.clientConf.emplace_back(field, Text(f->value, key + "." + field));
        }
      } else if (key == "mainPackage") {
        d.mainPackage = Text(v, key);
      } else if (key == "patches") {
        if (!v.IsArray()) Fail(key, "expected a list");
        for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
          const std::string at = key + "[" + std::to_string(i) + "]";
          if (!v[i].IsObject()) Fail(at, "expected an object with \"name\" and \"overlay\"");
          PatchSpec patch;
          for (auto f = v[i].MemberBegin(); f != v[i].MemberEnd(); ++f) {
            const std::string field(f->name.GetString(), f->name.GetStringLength());
            if (field == "name") {
              patch.name = Text(f->value, at + ".name");
            } else if (field == "overlay") {
              patch.overlay = Text(f->value, at + ".overlay");
            } else {
              Fail(at + "." + field, "unknown key");
            }
          }
          // An empty string counts as missing.
          if (patch.name.empty() || patch.overlay.empty()) Fail(at, "needs a \"name\" and an \"overlay\"");
          d.patches.push_back(std::move(patch));
        }
      } else if (key == "serverList") {
        // The list may have any shape, so it is kept as JSON text; the parsed document does not
        // outlive this function.
        rapidjson::StringBuffer text;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(text);
        v.Accept(writer);
        d.serverList = text.GetString();
      } else {
        Fail(key, "unknown key");
      }
    }
    // Only presence is checked here; Build refuses empty values when it checks them as folder
    // names. The main package, nodes and patches may be left out.
    for (const char* required : {"product", "channel", "appVersion"}) {
      if (!doc.HasMember(required)) Fail("top level", std::string("missing \"") + required + "\"");
    }
    return d;
  }

 private:
  std::string m_source;
};

// Letters, digits, '.', '-' and '_' only.
bool IsPlainWord(std::string_view text) {
  // Empty text passes, since there is no character to object to, so callers test for that
  // themselves.
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
  });
}

// A folder name of the delivery paths: no separators, no "." or "..", nothing a URL would read
// differently.
void CheckPathWord(const std::string& word, const std::string& what) {
  // "." and ".." consist of allowed characters and would pass the word test, so they are named
  // separately.
  const bool clean = !word.empty() && word != "." && word != ".." && IsPlainWord(word);
  if (!clean) throw ArgumentException(what + " '" + word + "' cannot be a folder of the delivery paths");
}

// HOST:PORT with a port of 1 to 65535 and a host of letters, digits, '.', '-' or '_'.
bool IsHostPort(std::string_view text) {
  // The last colon divides host and port; an earlier one ends up in the host, where IsPlainWord
  // refuses it. A colon in first place means an empty host.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  const bool hostOk = IsPlainWord(host);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // from_chars stops at the first character that is not a digit, so the end must be checked:
  // "8080x" yields 8080 but stops at the x. A number too large for unsigned sets ec, and 70000
  // fails the upper limit.
  return hostOk && !port.empty() && ec == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

// The nodes as the client configuration lists them: LABEL$HOST:PORT joined by ','; a node given
// without a label is labelled by its place (A, B, ...).
std::string CdnList(const std::vector<std::string>& nodes) {
  std::string list;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string& node = nodes[i];
    const std::size_t dollar = node.find('$');
    // Letters start again after 26 nodes, so the node at index 26 is labelled A like the first.
    std::string label = dollar == std::string::npos ? std::string(1, static_cast<char>('A' + i % 26)) : node.substr(0, dollar);
    const std::string address = dollar == std::string::npos ? node : node.substr(dollar + 1);
    // ',' and '$' separate the parts of the list, so neither may appear in a label. The address
    // cannot contain them either, because IsHostPort admits no such characters.
    if (label.empty() || label.find_first_of(",$") != std::string::npos || !IsHostPort(address)) {
      throw ArgumentException("the node '" + node + "' is not LABEL$HOST:PORT or HOST:PORT");
    }
    // The nodes "cdn1:80" and "X$cdn2:81" give "A$cdn1:80,X$cdn2:81".
    list += (i > 0 ? "," : "") + label + "$" + address;
  }
  return list;
}

// A field that is absent and one that is empty both come back as an empty string.
std::string Field(const Description& d, const std::string& key) {
  for (const auto& [k, v] : d.clientConf) {
    if (k == key) return v;
  }
  return {};
}

// Writes the given fields in the description's order and adds the node list last. Fields the
// client does not know are refused, so a misspelled one stops the build.
std::string ClientConfJson(const Description& d, const std::string& cdnList, const std::string& source) {
  rapidjson::StringBuffer text;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(text);
  writer.StartObject();
  for (const auto& [key, value] : d.clientConf) {
    if (kx::ClientConfig::Fields().Find(key) == nullptr) {
      throw FormatException(source + ": clientConf." + key + ": not a field of the client configuration");
    }
    // Made here or by the reader: a value given for them would be overwritten or disagree.
    if (key == "cdn_list" || key == "res_path" || key == "content") {
      throw FormatException(source + ": clientConf." + key + ": made by the build, not given (use \"nodes\" for cdn_list)");
    }
    writer.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
    writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
  }
  // Without nodes the key is left out altogether, not written as an empty string.
  if (!cdnList.empty()) {
    writer.Key("cdn_list");
    writer.String(cdnList.c_str(), static_cast<rapidjson::SizeType>(cdnList.size()));
  }
  writer.EndObject();
  return std::string(text.GetString(), text.GetSize()) + "\n";
}

// The server list with every "{server}" in its strings replaced by the given address.
std::string ServerListJson(const std::string& json, const std::string& server) {
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  // With no server given, the placeholders stay in the published list.
  if (!server.empty()) {
    // An explicit stack takes the place of recursion, so deep nesting does not use the call stack.
    // Only values are visited; member names keep their text. The pointers stay valid because
    // nothing is added to or removed from the document meanwhile.
    std::vector<rapidjson::Value*> walk{&doc};
    while (!walk.empty()) {
      rapidjson::Value* v = walk.back();
      walk.pop_back();
      if (v->IsObject()) {
        for (auto it = v->MemberBegin(); it != v->MemberEnd(); ++it) walk.push_back(&it->value);
      } else if (v->IsArray()) {
        for (auto& item : v->GetArray()) walk.push_back(&item);
      } else if (v->IsString()) {
        std::string s(v->GetString(), v->GetStringLength());
        const std::string placeholder = DeliveryTree::ServerPlaceholder;
        // The search goes on behind the inserted address, so replaced text is not searched again
        // and the loop ends.
        for (std::size_t at = s.find(placeholder); at != std::string::npos; at = s.find(placeholder, at + server.size())) {
          s.replace(at, placeholder.size(), server);
        }
        // The allocator makes the document keep its own copy; s is gone at the end of this block.
        v->SetString(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), doc.GetAllocator());
      }
    }
  }
  rapidjson::StringBuffer text;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(text);
  doc.Accept(writer);
  return std::string(text.GetString(), text.GetSize()) + "\n";
}

// Entries are stored uncompressed, in the order given.
Bytes Zip(const std::vector<std::pair<std::string, Bytes>>& entries) {
  native::zip::ZipWriter zip;
  for (const auto& [name, bytes] : entries) zip.AddStored(name, bytes);
  return zip.Finish();
}

std::uint32_t Crc(const Bytes& bytes) { return kx::CRC32::GetCRC32(std::span<const std::uint8_t>(bytes)); }

// The built bundles by name (the manifest bundle "main" among them).
std::map<std::string, Bytes> BuiltBundles(const PackResult& result) {
  // The packer's result holds only paths, so the bytes are read back from disk. The map allows
  // lookup by name and is walked in name order.
  std::map<std::string, Bytes> out;
  for (const PackedBundle& b : result.bundles) out.emplace(b.name, ReadFile(b.file));
  return out;
}

// The content with the overlay's files in place of its own, packed; the bundles whose bytes differ
// from the main package's, in the packer's order.
std::vector<std::pair<std::string, Bytes>> PatchBundles(const fs::path& contentDir, const PatchSpec& patch,
                                                        const std::map<std::string, Bytes>& main,
                                                        const fs::path& scratch) {
  // Keeps the overlay below the content folder, since the path is joined to it as given.
  if (!PackManifest::IsCleanPath(patch.overlay)) {
    throw ArgumentException("the overlay '" + patch.overlay + "' of " + patch.name +
                            " is not a clean path inside the content folder");
  }
  const fs::path overlay = contentDir / patch.overlay;
  std::error_code ec;
  if (!fs::is_directory(overlay, ec)) {
    throw IOException("the overlay '" + patch.overlay + "' of " + patch.name + " is not a folder of '" +
                      contentDir.string() + "'");
  }
  // The overlay is applied to a full copy in the scratch folder, so the real content is never
  // changed. Each patch has its own copy, so one patch's files do not leak into the next.
  const fs::path tree = scratch / ("content-" + patch.name);
  fs::copy(contentDir, tree, fs::copy_options::recursive, ec);
  if (ec) throw IOException("cannot copy '" + contentDir.string() + "': " + ec.message());
  for (auto it = fs::recursive_directory_iterator(overlay, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    // The path below the overlay is the path in the content: "ui/a.png" in the overlay replaces
    // "ui/a.png" in the copy. A file with no counterpart is added; an overlay cannot take files
    // away.
    const fs::path target = tree / it->path().lexically_relative(overlay);
    fs::create_directories(target.parent_path(), ec);
    fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
    if (ec) throw IOException("cannot copy '" + it->path().string() + "': " + ec.message());
  }
  if (ec) throw IOException("cannot list '" + overlay.string() + "': " + ec.message());
  // Uses the default options, so the manifest comes from the copy and an overlay may replace that
  // as well.
  const PackResult built = ContentPacker::Build(tree, scratch / ("built-" + patch.name));
  std::vector<std::pair<std::string, Bytes>> changed;
  for (auto& [name, bytes] : BuiltBundles(built)) {
    const auto same = main.find(name);
    // A bundle goes in when it is new or its bytes differ. This rests on the packer giving the
    // same bytes for the same input; otherwise untouched bundles would swell the patch. The
    // manifest bundle is compared like the rest.
    if (same == main.end() || same->second != bytes) changed.emplace_back(name, std::move(bytes));
  }
  // A patch without effect is more likely a wrong overlay path than intended, so it stops the
  // build.
  if (changed.empty()) throw ArgumentException("the patch " + patch.name + " changes no bundle of the main package");
  return changed;
}

// What a first install fetches: the full package of MaxVersion of every patch type.
void CheckFirstInstall(const kx::PatchesConfig& list) {
  // Version 0 means there are no patches, so there is no full package to look for.
  if (list.MaxVersion == 0) return;
  for (const std::string& type : list.PatchTypes) {
    const std::string prefix = type.empty() ? std::string() : type + "_";
    // For version 3 the empty type needs "0_3.pkg" and a type "res" needs "res_0_3.pkg".
    const std::string full = prefix + "0_" + std::to_string(list.MaxVersion) + ".pkg";
    if (list.FindPatchByName(full) == nullptr) {
      throw FormatException("a first install would fail: the patch list has no " + full +
                            " (the full package of the highest version, " + std::to_string(list.MaxVersion) + ")");
    }
  }
}

}  // namespace

// Checks the inputs first, because packing is the slow part, then packs, assembles, reads back and
// swaps. An exception before the swap leaves the published tree as it was.
DeliveryResult DeliveryTree::Build(const fs::path& contentDir, const fs::path& outPath, const DeliveryOptions& options) {
  std::error_code ec;
  // "tree/" is the folder "tree": its work folder and the swap sit beside it, not inside.
  fs::path outDir = outPath.lexically_normal();
  // A trailing slash leaves the path without a file name: "out/tree/" becomes "out/tree".
  if (!outDir.has_filename()) outDir = outDir.parent_path();
  // The folder's own name is needed for the scratch folder beside it and for the renames, and
  // these forms have none.
  if (outDir.empty() || outDir.filename() == "." || outDir.filename() == "..") {
    throw ArgumentException("'" + outPath.string() + "' cannot be the tree's folder");
  }
  if (!fs::is_directory(contentDir, ec)) throw IOException("'" + contentDir.string() + "' is not a folder");
  const fs::path descriptionFile = options.description.empty() ? contentDir / DefaultFileName : options.description;
  const Bytes descriptionBytes = ReadFile(descriptionFile);
  const Description d = Reader(descriptionFile.string())
                            .Parse(std::string_view(reinterpret_cast<const char*>(descriptionBytes.data()), descriptionBytes.size()));
  if (!options.server.empty() && !IsHostPort(options.server)) {
    throw ArgumentException("the server '" + options.server + "' is not HOST:PORT");
  }

  // These three words and the group below become folder names in the published paths.
  CheckPathWord(d.product, "the product");
  CheckPathWord(d.channel, "the channel");
  CheckPathWord(d.appVersion, "the application version");
  const std::string resUrl = Field(d, "res_url");
  // The server list goes under its own group when the configuration names one, otherwise under the
  // channel.
  const std::string group = Field(d, "serverlist_group").empty() ? d.channel : Field(d, "serverlist_group");
  CheckPathWord(group, "the server-list group");
  // The client puts the node before it and the application version after it.
  const std::string resFolder = resUrl.size() >= 2 && resUrl.front() == '/' && resUrl.back() == '/' ? resUrl.substr(1) : std::string();
  // The leading slash is gone by now and the trailing one stays for joining: "/res/game/" becomes
  // "res/game/". It is cut off only for this check.
  if (resFolder.empty() || !PackManifest::IsCleanPath(resFolder.substr(0, resFolder.size() - 1))) {
    throw FormatException(descriptionFile.string() + ": clientConf.res_url: '" + resUrl +
                          "' is not a folder path that starts and ends with '/'");
  }
  // Nodes from the options replace the description's list as a whole; the two are not merged.
  const std::string cdnList = CdnList(options.nodes.empty() ? d.nodes : options.nodes);
  // The client keeps packages by these names in its own folders.
  std::vector<std::string> names;
  if (!d.mainPackage.empty()) names.push_back(d.mainPackage);
  for (const PatchSpec& patch : d.patches) names.push_back(patch.name);
  for (const std::string& name : names) {
    if (!kx::IsSafeFileName(name)) throw ArgumentException("the package name '" + name + "' is not a safe file name");
    // Main package and patches are published into the same folder, so a shared name would make one
    // overwrite the other.
    if (std::count(names.begin(), names.end(), name) > 1) throw ArgumentException("the package name '" + name + "' is given twice");
  }

  // Placed beside the output folder so that the final renames stay on one file system. The process
  // id keeps two runs at once from sharing it.
  const fs::path scratch = outDir.parent_path() / ("." + outDir.filename().string() + ".work-" + std::to_string(::getpid()));
  // From here on each way out of the function removes the scratch folder, exceptions included.
  ScratchFolder work(scratch);
  const fs::path stage = work.path / "tree";

  // The main package is the content as `kxpack build` packs it.
  const PackResult mainBuild = ContentPacker::Build(contentDir, work.path / "main");
  // Needed even when no main package is published, because the patches are measured against these
  // bundles.
  const std::map<std::string, Bytes> mainBundles = BuiltBundles(mainBuild);

  // With the res_url "/res/" and the version "1.2.0" this is "res/1.2.0/".
  const std::string contentFolder = resFolder + d.appVersion + "/";
  const std::string clientFolder = "version/" + d.product + "/client/";
  // A file's record together with its bytes, held in memory until the read-back checks have
  // passed.
  struct Published {
    DeliveryFile file;
    Bytes bytes;
  };
  std::vector<Published> published;
  // Only queues the file; the write comes later. Size and CRC are taken before the bytes are moved
  // away.
  const auto publish = [&](std::string path, Bytes bytes, std::string what) {
    DeliveryFile file{std::move(path), bytes.size(), Crc(bytes), std::move(what)};
    published.push_back({std::move(file), std::move(bytes)});
  };

  DeliveryResult result;
  result.cdnList = cdnList;
  const std::string clientConf = ClientConfJson(d, cdnList, descriptionFile.string());
  publish(clientFolder + d.channel + "/1/clientConf.pkg", Zip({{"clientConf.json", ToBytes(clientConf)}}),
          "client configuration");

  std::vector<std::pair<std::string, Bytes>> mainPkgs;
  // Holds one package at most. The list below handles it as a loop all the same, which also covers
  // the case of none.
  if (!d.mainPackage.empty()) mainPkgs.emplace_back(d.mainPackage, ReadFile(mainBuild.package));
  std::vector<std::pair<std::string, Bytes>> patches;
  for (const PatchSpec& patch : d.patches) {
    patches.emplace_back(patch.name, Zip(PatchBundles(contentDir, patch, mainBundles, work.path)));
  }

  // The patch list: every value a string, segment CRCs per 8 MiB of each main package.
  rapidjson::StringBuffer listText;
  {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(listText);
    std::int32_t maxVersion = 0;
    for (const PatchSpec& patch : d.patches) {
      try {
        // The highest version among the patch names, 0 when there are none. A name that cannot be
        // parsed is reported together with the parser's reason.
        maxVersion = std::max(maxVersion, kx::Patch::ParseName(patch.name).Version);
      } catch (const std::exception& e) {
        throw FormatException("the patch name " + patch.name + ": " + e.what());
      }
    }
    result.maxVersion = maxVersion;
    const auto str = [&w](const std::string& s) { w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size())); };
    // A file's entry up to its segments: its name, size and CRC, each a string.
    const auto fileFields = [&](const std::string& name, const Bytes& bytes) {
      w.Key("Name");
      str(name);
      w.Key("Size");
      str(std::to_string(bytes.size()));
      w.Key("Crc");
      str(std::to_string(Crc(bytes)));
    };
    w.StartObject();
    w.Key("MaxVersion");
    str(std::to_string(maxVersion));
    w.Key("Package");
    w.StartArray();
    for (const auto& [name, bytes] : mainPkgs) {
      w.StartObject();
      fileFields(name, bytes);
      w.Key("SegCrc");
      w.StartArray();
      // The last segment may be shorter: with segments of 8 MiB, a package of 20 MiB gives three
      // CRCs, for 8, 8 and 4 MiB. An empty package gives none.
      for (std::size_t at = 0; at < bytes.size(); at += kx::MainPkg::kSegmentSize) {
        const std::size_t n = std::min<std::size_t>(kx::MainPkg::kSegmentSize, bytes.size() - at);
        str(std::to_string(kx::CRC32::GetCRC32(std::span<const std::uint8_t>(bytes.data() + at, n))));
      }
      w.EndArray();
      w.EndObject();
    }
    w.EndArray();
    w.Key("Patch");
    w.StartArray();
    for (const auto& [name, bytes] : patches) {
      w.StartObject();
      fileFields(name, bytes);
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
  }
  const std::string patchList = std::string(listText.GetString(), listText.GetSize()) + "\n";
  publish(contentFolder + "Patches.json", ToBytes(patchList), "patch list");
  // The bytes are moved out here, so this has to come after the patch list, which reads their
  // sizes and CRCs.
  for (auto& [name, bytes] : mainPkgs) publish(contentFolder + name, std::move(bytes), "main package");
  for (auto& [name, bytes] : patches) publish(contentFolder + name, std::move(bytes), "patch");
  publish(clientFolder + group + "/1/server_list.zip",
          Zip({{ServerListEntry, ToBytes(ServerListJson(d.serverList, options.server))}}), "server list");

  // The client's own readers, on what is about to be published.
  if (kx::ClientConfig::FromJson(clientConf) == nullptr) {
    throw FormatException("the client configuration does not read back");
  }
  const std::optional<kx::PatchesConfig> list = kx::PatchesConfig::FromJSON(patchList, {"mainpkgs/", "patches/"});
  if (!list) throw FormatException("the patch list does not read back (the log says why)");
  // Works on the parsed list and not on the description, so it sees what a client would see.
  CheckFirstInstall(*list);

  // Reached only when the checks above have passed. Files go to the staging folder, and the result
  // lists them in the order they were published.
  for (const Published& p : published) {
    WriteFile(stage / p.file.path, p.bytes);
    result.files.push_back(p.file);
  }
  // Swapped in whole, so a server never serves half an old and half a new tree for long.
  const fs::path old = work.path / "old";
  // A folder cannot be renamed onto one that has files in it, so an existing tree is moved away
  // first. It lands in the scratch folder and is deleted with it. On a first run there is nothing
  // to move.
  if (fs::exists(outDir, ec)) {
    fs::rename(outDir, old, ec);
    if (ec) throw IOException("cannot replace '" + outDir.string() + "': " + ec.message());
  }
  fs::rename(stage, outDir, ec);
  if (ec) throw IOException("cannot write '" + outDir.string() + "': " + ec.message());
  return result;
}

}  // namespace kxpack

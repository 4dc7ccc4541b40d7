/*
 * Parses the arguments of a command-line tool for packing content and runs one of six subcommands,
 * each a function here that hands the real work to ContentPacker, PackageReader, MapArt or
 * DeliveryTree. Run picks the function by the first argument and builds an Arguments from the
 * option names that command accepts. The function then checks its positionals, fills an options
 * struct, makes the library call and prints a report to the given stream. Failures travel as
 * exceptions back to Run, which alone turns them into an exit status. Nothing is kept between
 * calls.
 */
#include "kxpack/KxPackCommand.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/core/Exceptions.h"
#include "kxpack/ContentPacker.h"
#include "kxpack/DeliveryTree.h"
#include "kxpack/MapArt.h"
#include "kxpack/PackageReader.h"

namespace kxpack {
namespace {

// Not derived from std::exception, so Run can tell bad arguments (status 2, with the usage text)
// from failed work (status 1, message only).
struct UsageError {
  std::string message;
};

// The options after the subcommand: flags and "--name VALUE" pairs pulled out, the rest positional.
struct Arguments {
  std::vector<std::string> positional;
  std::vector<std::string> flags;
  // Pairs stay in command-line order and repeats are kept; Value and All differ in how they treat
  // those repeats.
  std::vector<std::pair<std::string, std::string>> values;

  // Starts at 1 because args[0] is the command itself, so args must not be empty. A lone "-"
  // counts as positional; anything longer that starts with '-' has to be a known name.
  Arguments(const std::vector<std::string>& args, std::initializer_list<const char*> knownFlags,
            std::initializer_list<const char*> knownValues) {
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a.size() < 2 || a[0] != '-') {
        positional.push_back(a);
        continue;
      }
      bool known = false;
      for (const char* f : knownFlags) {
        if (a == f) {
          flags.push_back(a);
          known = true;
        }
      }
      for (const char* v : knownValues) {
        if (a == v) {
          // The next argument is taken as the value whatever it looks like, so "--origin -1,0,2"
          // works although the value starts with '-'. The bounds test has to come before the
          // increment that consumes it.
          if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
          values.emplace_back(a, args[++i]);
          known = true;
        }
      }
      if (!known) throw UsageError{"unknown option " + a + " for " + args[0]};
    }
  }

  bool Has(const std::string& flag) const {
    for (const std::string& f : flags) {
      if (f == flag) return true;
    }
    return false;
  }
  // The last one given wins: "--zip a --zip b" yields "b". An empty result means the option was
  // absent, which differs from an option given an empty value.
  std::optional<std::string> Value(const std::string& name) const {
    std::optional<std::string> found;
    for (const auto& [n, v] : values) {
      if (n == name) found = v;
    }
    return found;
  }
  std::vector<std::string> All(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& [n, v] : values) {
      if (n == name) found.push_back(v);
    }
    return found;
  }
  // An absent option gives 0, the same as an explicit 0. The whole text must be digits: "12k"
  // stops at the 'k' and is refused, as are "-1", an empty value and a number too large for 64
  // bits.
  std::uint64_t Count(const std::string& name) const {
    const auto text = Value(name);
    if (!text) return 0;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size() || text->empty()) {
      throw UsageError{name + " needs a byte count, not '" + *text + "'"};
    }
    return value;
  }
  // Refuses surplus positionals as well as missing ones, so commands can index positional up to
  // count without checking again.
  void Expect(std::size_t count, const char* what) const {
    if (positional.size() != count) throw UsageError{std::string("expected ") + what};
  }
};

// Accepts the text only if all of it is one number. The isfinite test is needed because from_chars
// also reads "inf" and "nan". On failure value may already be changed ("1.5x" stores 1.5), so
// callers must not use it then.
bool ParseFloat(std::string_view text, float& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(value);
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

int Build(const Arguments& a, std::ostream& out) {
  a.Expect(2, "CONTENT_DIR OUT_DIR");
  if (a.Has("--deflate") && a.Has("--stored")) throw UsageError{"--deflate and --stored exclude each other"};
  PackOptions options;
  if (auto m = a.Value("--manifest")) options.manifest = *m;
  options.package = a.Value("--zip");
  // With neither flag, options.deflate keeps its default; the summary line therefore reports
  // result.deflated rather than the flags.
  if (a.Has("--deflate")) options.deflate = true;
  if (a.Has("--stored")) options.deflate = false;
  const PackResult result = ContentPacker::Build(a.positional[0], a.positional[1], options);
  for (const PackedBundle& b : result.bundles) {
    std::string what = b.scenes > 0 ? Plural(b.scenes, "scene", "scenes") : Plural(b.assets, "asset", "assets");
    // The list of bundles includes the manifest bundle, which does not count itself: four bundles
    // in all print as "manifest of 3 bundles". The subtraction cannot wrap, since this branch runs
    // only when that bundle is in the list.
    if (b.name == PackManifest::ManifestBundleName)
      what = "manifest of " + Plural(result.bundles.size() - 1, "bundle", "bundles");
    out << fmt::format("{}: {}, {} bytes", b.name, what, b.bytes);
    if (!b.dependencies.empty()) {
      out << ", depends on ";
      for (std::size_t i = 0; i < b.dependencies.size(); ++i) out << (i > 0 ? ", " : "") << b.dependencies[i];
    }
    out << '\n';
  }
  out << fmt::format("{}: {}, {}, {} bytes\n", result.package.string(), Plural(result.entries, "entry", "entries"),
                     result.deflated ? "deflated" : "stored", result.packageBytes);
  return KxPackCommand::kOk;
}

int Zip(const Arguments& a, std::ostream& out) {
  if (a.positional.size() < 2) throw UsageError{"expected OUT.zip and at least one file"};
  std::vector<ZipInput> inputs;
  for (std::size_t i = 1; i < a.positional.size(); ++i) {
    const std::string& arg = a.positional[i];
    const std::size_t eq = arg.find('=');
    // Splits at the first '=', so "a=b=c" stores file "b=c" under entry "a". A file whose own path
    // contains '=' therefore has to be given in the ENTRY=FILE form.
    if (eq != std::string::npos) {
      inputs.push_back({arg.substr(0, eq), arg.substr(eq + 1)});
    } else {
      std::string entry = arg;
      while (entry.rfind("./", 0) == 0) entry.erase(0, 2);
      // Only the entry name loses its leading "./"; the file is still opened by the path as typed.
      // "././a/b.txt" becomes entry "a/b.txt", while a path that is still not clean after that
      // needs an explicit entry name.
      if (!PackManifest::IsCleanPath(entry)) {
        throw UsageError{"'" + arg + "' cannot be an entry name; name it with ENTRY=" + arg};
      }
      inputs.push_back({entry, arg});
    }
  }
  const bool deflate = a.Has("--deflate");
  const std::size_t size = ContentPacker::WriteZip(a.positional[0], inputs, deflate);
  out << fmt::format("{}: {}, {}, {} bytes\n", a.positional[0], Plural(inputs.size(), "entry", "entries"),
                     deflate ? "deflated" : "stored", size);
  return KxPackCommand::kOk;
}

int List(const Arguments& a, std::ostream& out) {
  a.Expect(1, "FILE");
  const std::string& file = a.positional[0];
  const std::uint64_t offset = a.Count("--offset");
  const std::uint64_t length = a.Count("--length");
  // The kind is detected at the offset, not at the start of the file, so a package embedded in a
  // larger file is recognised. The length matters only for a zip; 0 stands for up to the end of
  // the file.
  if (PackageReader::Detect(file, offset) == PackageKind::Bundle) {
    const BundleInfo info = PackageReader::ListBundle(file, offset);
    // The first asset decides the noun for the whole bundle; an empty bundle prints as "0 assets".
    const bool scenes = !info.assets.empty() && info.assets.front().type == "Scene";
    out << fmt::format("bundle {}: {}, {} bytes\n", info.name,
                       Plural(info.assets.size(), scenes ? "scene" : "asset", scenes ? "scenes" : "assets"), info.size);
    for (const BundleAssetInfo& asset : info.assets) {
      out << fmt::format("  {:<20} {:>10}  {}", asset.type, asset.size, asset.path);
      // The name is added only where it differs from the one ShortName derives from the path, so
      // ordinary assets keep a short line.
      if (asset.name != engine::AssetBundleFile::ShortName(asset.path)) out << " (" << asset.name << ")";
      out << '\n';
    }
    for (const engine::BundleDependencies& d : info.manifest) {
      out << "  depends: " << d.bundle << " ->";
      if (d.dependencies.empty()) out << " (none)";
      for (std::size_t i = 0; i < d.dependencies.size(); ++i) out << (i > 0 ? ", " : " ") << d.dependencies[i];
      out << '\n';
    }
    return KxPackCommand::kOk;
  }
  const std::vector<ZipEntryInfo> entries = PackageReader::ListZip(file, offset, length);
  out << fmt::format("zip {}: {}\n", file, Plural(entries.size(), "entry", "entries"));
  for (const ZipEntryInfo& e : entries) {
    out << fmt::format("  {:<8} {:>10} {:>12}  {}\n", e.stored ? "stored" : "deflated", e.size,
                       e.stored ? "@" + std::to_string(e.offset) : std::string("-"), e.name);
  }
  return KxPackCommand::kOk;
}

// Writes the content alone, with no heading or added newline, so that redirected output holds just
// the entry. Zip bytes go through write because they may contain zeros.
int Cat(const Arguments& a, std::ostream& out) {
  a.Expect(2, "FILE ENTRY");
  const std::string& file = a.positional[0];
  const std::string& entry = a.positional[1];
  if (entry.empty()) throw UsageError{"ENTRY is empty"};
  const std::uint64_t offset = a.Count("--offset");
  const std::uint64_t length = a.Count("--length");
  if (PackageReader::Detect(file, offset) == PackageKind::Bundle) {
    out << PackageReader::ReadBundleText(file, entry, offset);
  } else {
    const std::vector<std::uint8_t> bytes = PackageReader::ReadZipEntry(file, entry, offset, length);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  out.flush();
  return KxPackCommand::kOk;
}

int Map(const Arguments& a, std::ostream& out) {
  a.Expect(2, "ART OUT");
  MapArtOptions options;
  if (auto v = a.Value("--origin")) {
    float xyz[3] = {};
    std::string_view rest = *v;
    for (int i = 0; i < 3; ++i) {
      const std::size_t comma = rest.find(',');
      // The first two parts must be followed by a comma and the third must not. "1,0,-2.5" gives
      // 1, then 0, then -2.5 from the remainder; "1,2" fails at the second part, "1,2,3,4" at the
      // third, and "1,,3" because an empty part is not a number.
      if ((i < 2) != (comma != std::string_view::npos) || !ParseFloat(rest.substr(0, comma), xyz[i])) {
        throw UsageError{"--origin needs X,Y,Z, not '" + *v + "'"};
      }
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    // Copied only once all three parts have parsed.
    std::copy(xyz, xyz + 3, options.origin);
  }
  if (auto v = a.Value("--resolution")) {
    if (!ParseFloat(*v, options.resolution) || !(options.resolution > 0.0f)) {
      throw UsageError{"--resolution needs a number above 0, not '" + *v + "'"};
    }
  }
  if (auto v = a.Value("--version")) {
    // Parsing straight into the field makes its own type set the range: a number that does not fit
    // is refused. A leading '+' is refused too.
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), options.version);
    if (ec != std::errc() || end != v->data() + v->size() || v->empty()) {
      throw UsageError{"--version needs an integer, not '" + *v + "'"};
    }
  }
  std::ifstream in(a.positional[0], std::ios::binary);
  if (!in) throw engine::IOException("cannot read " + a.positional[0]);
  const std::vector<std::uint8_t> art((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::uint8_t> bytes;
  // The converter sees only bytes, so the file name is put in front of its message here. The type
  // stays FormatException.
  try {
    bytes = MapArt::Convert(art, options);
  } catch (const engine::FormatException& e) {
    throw engine::FormatException(a.positional[0] + ": " + e.what());
  }
  // Opened only after the conversion succeeded, because opening truncates: refused art leaves an
  // existing output file as it was.
  std::ofstream file(a.positional[1], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One test covers opening, writing and flushing, since a stream that failed earlier stays failed
  // and ignores later writes.
  if (!file.flush()) throw engine::IOException("cannot write " + a.positional[1]);
  // Worked out from the size alone: 436 bytes give 100 cells. It must change along with the layout
  // that MapArt::Convert writes.
  const auto cellCount = (bytes.size() - 36) / 4;
  out << fmt::format("map {}: {} cells, {} bytes\n", a.positional[1], cellCount, bytes.size());
  return KxPackCommand::kOk;
}

int Delivery(const Arguments& a, std::ostream& out) {
  a.Expect(2, "CONTENT_DIR OUT_DIR");
  DeliveryOptions options;
  if (auto d = a.Value("--description")) options.description = *d;
  // Each --node adds one, in the order given. With none the list stays empty, which keeps the
  // description's nodes.
  options.nodes = a.All("--node");
  if (auto s = a.Value("--server")) {
    // An empty server in the options means "keep the placeholder", so an empty value would
    // silently do nothing if it were let through.
    if (s->empty()) throw UsageError{"--server needs HOST:PORT"};
    options.server = *s;
  }
  const DeliveryResult result = DeliveryTree::Build(a.positional[0], a.positional[1], options);
  for (const DeliveryFile& f : result.files) {
    out << fmt::format("{}: {}, {} bytes, crc {}\n", f.path, f.what, f.size, f.crc);
  }
  out << fmt::format("{}: max version {}, nodes {}\n", a.positional[1], result.maxVersion,
                     result.cdnList.empty() ? std::string("(none)") : result.cdnList);
  return KxPackCommand::kOk;
}

}  // namespace

// Printed to the output stream for help and to the error stream after bad arguments. The options
// named here have to be kept in step with the lists Run passes to Arguments.
const char* KxPackCommand::Usage() {
  return "usage: kxpack build CONTENT_DIR OUT_DIR [--manifest FILE] [--zip NAME] [--deflate | --stored]\n"
         "         bundles from CONTENT_DIR/bundles.json, the manifest bundle \"main\" and OUT_DIR/main.zip\n"
         "       kxpack zip OUT.zip [--deflate] FILE|ENTRY=FILE...\n"
         "         a plain zip package (entries stored unless --deflate)\n"
         "       kxpack list FILE [--offset N [--length L]]\n"
         "         the entries of a zip package (L bytes, or to the end) or the assets of a bundle that\n"
         "         start N bytes into FILE\n"
         "       kxpack cat FILE ENTRY [--offset N [--length L]]\n"
         "         one zip entry, or one text asset of a bundle, to standard output\n"
         "       kxpack map ART OUT [--origin X,Y,Z] [--resolution R] [--version N]\n"
         "         a level's grid map file from ASCII art or an image (tools/kxpack/MapArt.h)\n"
         "       kxpack delivery CONTENT_DIR OUT_DIR [--description FILE] [--node [LABEL$]HOST:PORT]...\n"
         "                       [--server HOST:PORT]\n"
         "         the delivery network's tree of the content as CONTENT_DIR/delivery.json describes it\n"
         "         (docs/delivery.md); the nodes replace the description's, the server its \"{server}\"\n"
         "exit status: 0 done, 1 missing entry, damaged or unreadable file, refused content; 2 bad arguments\n";
}

// Help is looked for before anything is parsed, so it wins anywhere on the line, even after a
// wrong command or in the place of an option's value, and returns 0.
int KxPackCommand::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") {
      out << Usage();
      return kOk;
    }
  }
  try {
    if (args.empty()) throw UsageError{"no command"};
    const std::string& command = args[0];
    // The first list holds the flags, the second the options that take a value. A new option must
    // be added here as well as in its function, or Arguments refuses it as unknown; "list
    // --deflate" is refused this way.
    if (command == "build") return Build(Arguments(args, {"--deflate", "--stored"}, {"--manifest", "--zip"}), out);
    if (command == "zip") return Zip(Arguments(args, {"--deflate"}, {}), out);
    if (command == "list") return List(Arguments(args, {}, {"--offset", "--length"}), out);
    if (command == "map") return Map(Arguments(args, {}, {"--origin", "--resolution", "--version"}), out);
    if (command == "delivery") {
      return Delivery(Arguments(args, {}, {"--description", "--node", "--server"}), out);
    }
    if (command == "cat") return Cat(Arguments(args, {}, {"--offset", "--length"}), out);
    throw UsageError{"unknown command '" + command + "'"};
  } catch (const UsageError& e) {
    err << "kxpack: " << e.message << '\n' << Usage();
    return kUsage;
  } catch (const std::exception& e) {
    err << "kxpack: " << e.what() << '\n';
    return kFailed;
  }
}

}  // namespace kxpack

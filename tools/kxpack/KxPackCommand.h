#pragma once
// kxpack's command line:
//   kxpack build CONTENT_DIR OUT_DIR [--manifest FILE] [--zip NAME] [--deflate | --stored]
//       bundles from the content folder's manifest (bundles.json), the manifest bundle "main" and the
//       package OUT_DIR/main.zip; prints each bundle with its asset count and size
//   kxpack zip OUT.zip [--deflate] FILE|ENTRY=FILE...
//       a plain package; FILE is stored under its path as given, ENTRY=FILE under ENTRY
//   kxpack list FILE [--offset N [--length L]]
//       the entries of a zip package (through the virtual file system) or the assets of a bundle
//       (through the engine's bundle loader); N is where the package or bundle starts in FILE, L the
//       package's length (default: to the end of FILE; a bundle knows its own)
//   kxpack cat FILE ENTRY [--offset N [--length L]]
//       one zip entry's bytes, or one text asset's, to standard output
//   kxpack map ART OUT [--origin X,Y,Z] [--resolution R] [--version N]
//       a level's grid map file (docs/rtsmap-format.md) from ASCII art or an image (MapArt.h);
//       origin 0,0,0, resolution 1 and version 1 unless given
//   kxpack delivery CONTENT_DIR OUT_DIR [--description FILE] [--node [LABEL$]HOST:PORT]... [--server HOST:PORT]
//       the delivery network's folder tree of the content (DeliveryTree.h, docs/delivery.md): the
//       client configuration, the patch list, the main package and patches, the server list; the
//       nodes replace the description's, the server replaces the server list's "{server}"
// Exit status: 0 done; 1 a missing entry, a file that is damaged or cannot be read or written, or
// content the packer refuses; 2 bad arguments.

#include <ostream>
#include <string>
#include <vector>

namespace kxpack {

class KxPackCommand {
 public:
  static constexpr int kOk = 0;
  static constexpr int kFailed = 1;
  static constexpr int kUsage = 2;

  // args excludes the program name.
  static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
  static const char* Usage();
};

}  // namespace kxpack

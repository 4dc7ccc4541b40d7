/*
 * Builds map file bytes from a drawing, either lines of characters or a decoded picture. Convert
 * looks at the input and passes it to FromImage or FromText; both fill one flat array of cell
 * flags and finish in Encode, which joins the cells with the header values from the options. The
 * array is indexed x + z * width, while a drawing is read from its top, so both readers flip the
 * row index. Bad input ends in a FormatException, and no state is kept between calls.
 */
#include "kxpack/MapArt.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/Exceptions.h"
#include "native/rtsmap/MapFile.h"

namespace kxpack {
namespace {

// Separate bits, so a cell can combine them: river over ground is 1 | 8 = 9, and ice wall over
// ground is 1 | 65536 = 65537.
constexpr std::int32_t kGround = 1, kRiver = 8, kMagma = 16, kIceWall = 65536;

// Last step of both readers. The encoder refuses a header or size with std::invalid_argument; that
// is rethrown as FormatException, so callers meet one exception type for bad drawings and bad
// options alike.
std::vector<std::uint8_t> Encode(std::int32_t width, std::int32_t height, const std::vector<std::int32_t>& cells,
                                 const MapArtOptions& o) {
  const RtsMapMetadata meta{o.version, o.origin[0], o.origin[1], o.origin[2], o.resolution, width, height};
  try {
    return native::rtsmap::MapFile::Encode(meta, cells);
  } catch (const std::invalid_argument&) {
    throw engine::FormatException("the map is " + std::to_string(width) + " x " + std::to_string(height) +
                                  " with resolution " + std::to_string(o.resolution) +
                                  ": the map format does not hold it");
  }
}

// Reads exactly count floats separated by spaces and accepts nothing else after them but spaces.
// "1 2" fails for a count of 3, because the third parse starts on empty text; "1 2 3 4" fails at
// the final empty check. On failure, out may already hold the earlier values.
bool Numbers(std::string_view text, float* out, int count) {
  for (int i = 0; i < count; ++i) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // from_chars does not skip leading blanks itself, which is why they are stripped first.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out[i]);
    // from_chars accepts "inf" and "nan" as valid floats, so a finite check is needed besides the
    // error code.
    if (ec != std::errc() || !std::isfinite(out[i])) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text.empty();
}

// "@origin X Y Z", "@resolution R" or "@version N".
void Directive(std::string_view row, std::size_t line, MapArtOptions& o) {
  // Throws for every malformed directive, so the branches below can carry on as if the parse had
  // succeeded.
  const auto fail = [&] {
    throw engine::FormatException("line " + std::to_string(line) + ": '" + std::string(row) +
                                  "' is not @origin X Y Z, @resolution R or @version N");
  };
  float v[3] = {};
  if (row.starts_with("@origin ")) {
    // Parsing goes into v first, so the origin is replaced only once three good numbers have been
    // read.
    if (!Numbers(row.substr(8), v, 3)) fail();
    std::copy(v, v + 3, o.origin);
  } else if (row.starts_with("@resolution ")) {
    // Zero and negative resolutions are refused here.
    if (!Numbers(row.substr(12), v, 1) || !(v[0] > 0.0f)) fail();
    o.resolution = v[0];
  } else if (row.starts_with("@version ")) {
    std::string_view n = row.substr(9);
    // The number must fill the rest of the line: "@version 1.5" stops at the '.', leaves end short
    // of the text's end and fails, as does a trailing space.
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), o.version);
    if (ec != std::errc() || end != n.data() + n.size()) fail();
  } else {
    fail();
  }
}

}  // namespace

std::vector<std::uint8_t> MapArt::FromText(std::string_view text, const MapArtOptions& given) {
  // A copy, so directives override the caller's values for this map only.
  MapArtOptions options = given;
  std::vector<std::string_view> rows;
  std::vector<std::size_t> lineNumbers;
  std::size_t line = 0;
  // Cuts the text into views without copying the characters. Line numbers are kept beside the rows
  // because skipped comments and directives make a row's index differ from its line in the file.
  while (!text.empty()) {
    ++line;
    const std::size_t end = text.find('\n');
    std::string_view row = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    if (!row.empty() && row.front() == ';') continue;
    // Directives count only until the first row is stored. A blank line is stored as a row too, so
    // one placed at the top ends the header and then fails as a map with no cells.
    if (rows.empty() && !row.empty() && row.front() == '@') {
      Directive(row, line, options);
      continue;
    }
    rows.push_back(row);
    lineNumbers.push_back(line);
  }
  // Only empty lines are dropped. A line of spaces is a real row of cells with the value 0.
  while (!rows.empty() && rows.back().empty()) {
    rows.pop_back();
    lineNumbers.pop_back();
  }
  if (rows.empty() || rows.front().empty()) throw engine::FormatException("the map has no cells");
  const std::size_t width = rows.front().size();
  if (width > static_cast<std::size_t>(native::rtsmap::MapFile::MaxEdge) ||
      rows.size() > static_cast<std::size_t>(native::rtsmap::MapFile::MaxEdge)) {
    throw engine::FormatException("the map is larger than " + std::to_string(native::rtsmap::MapFile::MaxEdge) +
                                  " cells along a side");
  }
  const auto height = static_cast<std::int32_t>(rows.size());
  std::vector<std::int32_t> cells(width * rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].size() != width) {
      throw engine::FormatException("line " + std::to_string(lineNumbers[r]) + " has " + std::to_string(rows[r].size()) +
                                    " cells, the first has " + std::to_string(width));
    }
    // For the two rows "..#" and "~..", the first has r = 0 and z = 1, so its '#' at x = 2 lands
    // in cells[5]; the '~' lands in cells[0].
    const std::size_t z = rows.size() - 1 - r;
    for (std::size_t x = 0; x < width; ++x) {
      std::int32_t data = 0;
      switch (rows[r][x]) {
        case '.': data = kGround; break;
        case '#':
        case ' ': data = 0; break;
        case '~': data = kGround | kRiver; break;
        case '^': data = kGround | kMagma; break;
        case '*': data = kGround | kIceWall; break;
        default:
          throw engine::FormatException("line " + std::to_string(lineNumbers[r]) + ", column " + std::to_string(x + 1) +
                                        ": '" + std::string(1, rows[r][x]) + "' is not a map cell");
      }
      cells[x + z * width] = data;
    }
  }
  return Encode(static_cast<std::int32_t>(width), height, cells, options);
}

std::vector<std::uint8_t> MapArt::FromImage(std::span<const std::uint8_t> image, const MapArtOptions& options) {
  // stb takes the length as an int, so a larger size must be refused before the cast.
  if (image.size() > static_cast<std::size_t>(INT32_MAX)) throw engine::FormatException("the image is too large");
  int width = 0, height = 0, channels = 0;
  // The 4 asks stb for RGBA whatever the file holds, so four bytes per pixel can be read below. A
  // picture without alpha comes back opaque and therefore sets no ice walls. The deleter frees the
  // pixels on the throwing paths as well.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(image.data(), static_cast<int>(image.size()), &width, &height, &channels, 4),
      &stbi_image_free);
  if (!pixels) throw engine::FormatException(std::string("not an image that can be read (") + stbi_failure_reason() + ")");
  if (width > native::rtsmap::MapFile::MaxEdge || height > native::rtsmap::MapFile::MaxEdge) {
    throw engine::FormatException("the image is larger than " + std::to_string(native::rtsmap::MapFile::MaxEdge) +
                                  " pixels along a side");
  }
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  std::vector<std::int32_t> cells(w * h);
  for (std::size_t row = 0; row < h; ++row) {
    const std::size_t z = h - 1 - row;  // the image's top row is the far side
    for (std::size_t x = 0; x < w; ++x) {
      const stbi_uc* p = pixels.get() + (row * w + x) * 4;
      // The tests are independent, so flags add up: an opaque white pixel gives 1 | 8 | 16 = 25,
      // and an opaque black one gives 0.
      std::int32_t data = 0;
      if (p[0] >= 128) data |= kGround;
      if (p[2] >= 128) data |= kRiver;
      if (p[1] >= 128) data |= kMagma;
      if (p[3] < 128) data |= kIceWall;
      cells[x + z * w] = data;
    }
  }
  return Encode(width, height, cells, options);
}

std::vector<std::uint8_t> MapArt::Convert(std::span<const std::uint8_t> input, const MapArtOptions& options) {
  int width = 0, height = 0, channels = 0;
  // Only the image header is examined here. A file with a good header but broken pixel data
  // therefore fails in FromImage and is not retried as text.
  if (input.size() <= static_cast<std::size_t>(INT32_MAX) &&
      stbi_info_from_memory(input.data(), static_cast<int>(input.size()), &width, &height, &channels) != 0) {
    return FromImage(input, options);
  }
  return FromText({reinterpret_cast<const char*>(input.data()), input.size()}, options);
}

}  // namespace kxpack

#include "engine/render/TexturePacker.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace engine {

namespace {

// The skyline: segments left to right, each a run of columns whose free space starts at y.
struct Segment {
  int x, y, width;
};

class Skyline {
 public:
  Skyline(int width, int height) : m_width(width), m_height(height), m_segments{{0, 0, width}} {}

  // The lowest (then leftmost) place for w x h; false when there is none.
  bool Place(int w, int h, int& outX, int& outY) {
    int bestTop = std::numeric_limits<int>::max();
    int bestX = 0, bestY = 0;
    std::size_t bestIndex = m_segments.size();
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
      const int x = m_segments[i].x;
      if (x + w > m_width) break;
      // The rectangle rests on the highest segment under its width.
      int y = 0, covered = 0;
      for (std::size_t j = i; j < m_segments.size() && covered < w; ++j) {
        y = std::max(y, m_segments[j].y);
        covered += m_segments[j].width;
      }
      if (y + h > m_height) continue;
      if (y + h < bestTop) {
        bestTop = y + h;
        bestX = x;
        bestY = y;
        bestIndex = i;
      }
    }
    if (bestIndex == m_segments.size()) return false;
    Raise(bestIndex, bestX, w, bestY + h);
    outX = bestX;
    outY = bestY;
    return true;
  }

 private:
  // Columns x .. x + w - 1, starting at segment i, now end at top.
  void Raise(std::size_t i, int x, int w, int top) {
    const int end = x + w;
    std::vector<Segment> next(m_segments.begin(), m_segments.begin() + static_cast<std::ptrdiff_t>(i));
    next.push_back({x, top, w});
    for (std::size_t j = i; j < m_segments.size(); ++j) {
      const Segment& s = m_segments[j];
      const int segEnd = s.x + s.width;
      if (segEnd <= end) continue;
      const int from = std::max(s.x, end);
      next.push_back({from, s.y, segEnd - from});
    }
    // Neighbours at the same height merge, which keeps the skyline short.
    m_segments.clear();
    for (const Segment& s : next) {
      if (!m_segments.empty() && m_segments.back().y == s.y) m_segments.back().width += s.width;
      else m_segments.push_back(s);
    }
  }

  int m_width, m_height;
  std::vector<Segment> m_segments;
};

}  // namespace

std::optional<std::vector<PackedRect>> TexturePacker::Pack(std::span<const Size> sizes, int width, int height,
                                                           int padding) {
  std::vector<PackedRect> out(sizes.size());
  if (sizes.empty()) return out;
  padding = std::max(padding, 0);
  std::vector<std::size_t> order(sizes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (sizes[a].height != sizes[b].height) return sizes[a].height > sizes[b].height;
    return sizes[a].width > sizes[b].width;
  });
  // Each rectangle reserves its padding above and to the right; the area grows by the padding so
  // that the rectangles at the far edges need none.
  Skyline skyline(width + padding, height + padding);
  for (std::size_t index : order) {
    const Size s = sizes[index];
    if (s.width <= 0 || s.height <= 0) return std::nullopt;
    int x = 0, y = 0;
    if (!skyline.Place(s.width + padding, s.height + padding, x, y)) return std::nullopt;
    out[index] = {x, y, s.width, s.height};
  }
  return out;
}

}  // namespace engine

#pragma once
// An axis-aligned 2D rectangle given by its minimum corner (x, y) and its size. The width or height
// may be negative (an "inverted" rectangle); XMin/XMax then still mean the lesser and greater edge.

#include "engine/math/Mathf.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float width_, float height_)
      : x(x_), y(y_), width(width_), height(height_) {}
  constexpr Rect(const Vector2& position, const Vector2& size)
      : x(position.x), y(position.y), width(size.x), height(size.y) {}

  static constexpr Rect Zero() { return {}; }
  static constexpr Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
    return {xmin, ymin, xmax - xmin, ymax - ymin};
  }

  constexpr void Set(float newX, float newY, float newWidth, float newHeight) {
    x = newX; y = newY; width = newWidth; height = newHeight;
  }

  constexpr float XMin() const { return Mathf::Min(x, x + width); }
  constexpr float XMax() const { return Mathf::Max(x, x + width); }
  constexpr float YMin() const { return Mathf::Min(y, y + height); }
  constexpr float YMax() const { return Mathf::Max(y, y + height); }
  // Moving one edge keeps the opposite edge where it is.
  constexpr void SetXMin(float value) { const float oldMax = XMax(); x = value; width = oldMax - x; }
  constexpr void SetXMax(float value) { width = value - x; }
  constexpr void SetYMin(float value) { const float oldMax = YMax(); y = value; height = oldMax - y; }
  constexpr void SetYMax(float value) { height = value - y; }

  constexpr Vector2 Position() const { return {x, y}; }
  constexpr void SetPosition(const Vector2& p) { x = p.x; y = p.y; }
  constexpr Vector2 Size() const { return {width, height}; }
  constexpr void SetSize(const Vector2& s) { width = s.x; height = s.y; }
  constexpr Vector2 Center() const { return {x + width / 2.0f, y + height / 2.0f}; }
  // Moves the rectangle, keeping its size.
  constexpr void SetCenter(const Vector2& c) { x = c.x - width / 2.0f; y = c.y - height / 2.0f; }
  constexpr Vector2 Min() const { return {XMin(), YMin()}; }
  constexpr Vector2 Max() const { return {XMax(), YMax()}; }

  // Half-open: the minimum edges are inside, the maximum edges are not. An inverted rectangle
  // contains nothing unless allowInverse.
  constexpr bool Contains(const Vector2& p, bool allowInverse = false) const {
    const Rect r = allowInverse ? Normalized() : *this;
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
  }
  constexpr bool Contains(const Vector3& p, bool allowInverse = false) const {
    return Contains(Vector2(p.x, p.y), allowInverse);
  }
  // True when the interiors intersect (touching edges do not overlap).
  constexpr bool Overlaps(const Rect& other, bool allowInverse = false) const {
    const Rect a = allowInverse ? Normalized() : *this;
    const Rect b = allowInverse ? other.Normalized() : other;
    return b.x + b.width > a.x && b.x < a.x + a.width && b.y + b.height > a.y && b.y < a.y + a.height;
  }

  // The same area with a non-negative width and height.
  constexpr Rect Normalized() const { return MinMaxRect(XMin(), YMin(), XMax(), YMax()); }

  // (0, 0) is the minimum corner, (1, 1) the maximum; coordinates are clamped to [0, 1].
  static constexpr Vector2 NormalizedToPoint(const Rect& rect, const Vector2& normalized) {
    return {Mathf::Lerp(rect.x, rect.x + rect.width, normalized.x),
            Mathf::Lerp(rect.y, rect.y + rect.height, normalized.y)};
  }
  static constexpr Vector2 PointToNormalized(const Rect& rect, const Vector2& point) {
    return {Mathf::InverseLerp(rect.x, rect.x + rect.width, point.x),
            Mathf::InverseLerp(rect.y, rect.y + rect.height, point.y)};
  }

  friend constexpr bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  }
};

}  // namespace engine

/*
 * Holds render targets as pixel buffers in ordinary memory, plus a static pool of temporary ones.
 * GetTemporary and ReleaseTemporary flip a texture's in-use flag rather than moving it between
 * lists, and each adds a step to RenderRecord. The pool holds its targets as Ref, which reads as
 * null once the object is destroyed, so entries are tested or purged before use. Sizes go through
 * CheckSize before a buffer is allocated, and the index arithmetic relies on m_pixels having
 * exactly width * height entries.
 */
#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <string>

#include "engine/core/Exceptions.h"
#include "engine/render/FrameBuffer.h"
#include "engine/core/Ref.h"

namespace engine {

namespace {

constexpr int kMaxSide = 16384;

void CheckSize(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    throw ArgumentException("Invalid RenderTexture size " + std::to_string(width) + "x" +
                            std::to_string(height));
  }
}

// Taken and free temporaries, in the order they were made.
std::vector<Ref<RenderTexture>>& Pool() {
  static std::vector<Ref<RenderTexture>> pool;
  return pool;
}

Ref<RenderTexture>& Active() {
  static Ref<RenderTexture> active;
  return active;
}

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth)
    : m_width(width), m_height(height), m_depth(depth) {
  CheckSize(width, height);
  m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Color32());
}

// The check comes first, so a rejected size leaves the old dimensions and pixels untouched.
void RenderTexture::SetSize(int width, int height) {
  CheckSize(width, height);
  m_width = width;
  m_height = height;
  m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Color32());
}

// Rows lie one after another: with width 4, (2, 1) reads index 1 * 4 + 2 = 6, and x = 9 is first
// clamped to 3.
Color32 RenderTexture::GetPixel32(int x, int y) const {
  x = std::clamp(x, 0, m_width - 1);
  y = std::clamp(y, 0, m_height - 1);
  return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                  static_cast<std::size_t>(x)];
}

void RenderTexture::SetPixel32(int x, int y, const Color32& color) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)] = color;
}

void RenderTexture::SetPixels32(std::vector<Color32> pixels) {
  if (pixels.size() != m_pixels.size()) {
    throw ArgumentException("RenderTexture pixel count does not match its size");
  }
  m_pixels = std::move(pixels);
}

void RenderTexture::Clear(const Color& color) {
  std::fill(m_pixels.begin(), m_pixels.end(), Color32(color));
}

void RenderTexture::Fill(const Rect& pixels, const Color& color) {
  FillPixelRect(m_pixels, m_width, m_height, pixels, Color32(color));
}

// Held as a Ref, so a destroyed texture reads as the screen again.
RenderTexture* RenderTexture::GetActive() { return Active().Get(); }

void RenderTexture::SetActive(RenderTexture* texture) { Active() = texture; }

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depthBuffer, FilterMode filter) {
  CheckSize(width, height);
  auto& pool = Pool();
  // Dead entries must go first, because the loop below dereferences each pointer without a null
  // test.
  std::erase_if(pool, [](const Ref<RenderTexture>& t) { return !t; });
  RenderTexture* found = nullptr;
  for (const Ref<RenderTexture>& ref : pool) {
    RenderTexture* t = ref.Get();
    // The filter mode is not part of the match, as it is simply overwritten on hand-out. A reused
    // target still holds its last user's pixels; only a new one starts blank.
    if (!t->m_temporaryInUse && t->m_width == width && t->m_height == height && t->m_depth == depthBuffer) {
      found = t;
      break;
    }
  }
  if (found == nullptr) {
    found = Object::New<RenderTexture>(width, height, depthBuffer);
    found->SetName("TempBuffer " + std::to_string(pool.size()) + " " + std::to_string(width) + "x" +
                   std::to_string(height));
    found->m_temporary = true;
    pool.emplace_back(found);
  }
  found->m_temporaryInUse = true;
  found->m_filterMode = filter;
  found->m_created = true;
  RenderStep step;
  step.kind = RenderStepKind::GetTemporary;
  step.destination = found->GetInstanceID();
  step.width = width;
  step.height = height;
  step.depth = depthBuffer;
  step.filter = filter;
  RenderRecord::Add(std::move(step));
  return found;
}

void RenderTexture::ReleaseTemporary(RenderTexture* texture) {
  // The liveness test has to come before the member reads. The in-use test makes a second release
  // of the same target do nothing.
  if (!Object::IsAlive(texture) || !texture->m_temporary || !texture->m_temporaryInUse) return;
  texture->m_temporaryInUse = false;
  RenderStep step;
  step.kind = RenderStepKind::ReleaseTemporary;
  step.destination = texture->GetInstanceID();
  step.width = texture->m_width;
  step.height = texture->m_height;
  step.depth = texture->m_depth;
  step.filter = texture->m_filterMode;
  RenderRecord::Add(std::move(step));
  // Keep the newest free targets; older surplus ones go.
  auto& pool = Pool();
  int free = 0;
  // Walks from the newest entry, so with 17 free targets the 17th counted, the oldest made, is the
  // one destroyed.
  for (auto it = pool.rbegin(); it != pool.rend(); ++it) {
    RenderTexture* t = it->Get();
    if (t == nullptr || t->m_temporaryInUse) continue;
    if (++free > kMaxFreeTemporaries) {
      // Clearing the flag lets the erase below drop the entry even if the object still counts as
      // alive after Destroy.
      t->m_temporary = false;
      Object::Destroy(t);
    }
  }
  std::erase_if(pool, [](const Ref<RenderTexture>& t) { return !t || !t->m_temporary; });
}

int RenderTexture::GetTemporaryInUseCount() {
  int n = 0;
  for (const Ref<RenderTexture>& ref : Pool()) {
    if (const RenderTexture* t = ref.Get(); t != nullptr && t->m_temporaryInUse) ++n;
  }
  return n;
}

// Taken targets are destroyed as well, so pointers handed out earlier must not be used after this
// call.
void RenderTexture::ReleaseAllTemporaries() {
  for (const Ref<RenderTexture>& ref : Pool()) {
    if (RenderTexture* t = ref.Get()) Object::DestroyImmediate(t);
  }
  Pool().clear();
}

}  // namespace engine

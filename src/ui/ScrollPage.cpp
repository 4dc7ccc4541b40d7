/*
 * Turns the number of active children under a scroll view into page positions and keeps the view
 * on one of them. Update recounts the pages and moves the view towards `targethorizontal`, which
 * OnEndDrag and ScrollToPage choose; DoChangePage clamps an index and announces it without
 * touching that target. Awake has to run first, since the view reference is empty until then.
 */
#include "ui/ScrollPage.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/math/Mathf.h"

namespace kx {

ScrollPage::ScrollPage(const ScrollPage& other)
    : engine::ScriptComponent(other),
      engine::IBeginDragHandler(other),
      engine::IEndDragHandler(other),
      smooting(other.smooting),
      turnThreshold(other.turnThreshold),
      locatePage(other.locatePage) {}

ScrollPage::~ScrollPage() = default;

void ScrollPage::Awake() {
  rect = GetComponent<engine::ScrollRect>();
  startime = engine::Time::GetTime();
}

// The listener captures this component, so it must leave the view's event before the component
// goes.
void ScrollPage::OnDestroy() {
  if (engine::ScrollRect* view = View(); view != nullptr && isListenScrollValueChange) {
    view->GetOnValueChanged().RemoveListener(m_listenerId);
  }
  isListenScrollValueChange = false;
}

float ScrollPage::Position() const {
  const engine::ScrollRect* view = View();
  return view != nullptr ? view->GetVerticalNormalizedPosition() : 0.0f;
}

// The wait of `delay` seconds after Awake leaves `pages` empty, so ScrollToPage counts them itself
// when called earlier. A drag suspends the glide. With `smooting` 4 and a frame of 0.02 s, each
// step covers 8% of the distance left.
void ScrollPage::Update() {
  if (engine::Time::GetTime() < startime + delay) return;
  UpdatePages();
  engine::ScrollRect* view = View();
  if (locatePage && !isDrag && !pages.empty() && view != nullptr) {
    const float current = view->GetVerticalNormalizedPosition();
    view->SetVerticalNormalizedPosition(
        engine::Mathf::Lerp(current, targethorizontal, engine::Time::DeltaTime() * smooting));
  }
}

void ScrollPage::UpdatePages() {
  std::int32_t count = 0;
  const engine::ScrollRect* view = View();
  if (const engine::RectTransform* content = view != nullptr ? view->GetContent() : nullptr) {
    for (const engine::Transform* child : content->GetChildren()) {
      if (child->GetGameObject()->IsActiveSelf()) ++count;
    }
  }
  // Positions depend on the count alone, so swapping one page for another needs no rebuild.
  if (count == static_cast<std::int32_t>(pages.size())) return;
  if (count > 0) {
    pages.clear();
    // A single page is handled apart because count - 1 would divide by zero. Five pages give 0,
    // 0.25, 0.5, 0.75 and 1.
    if (count == 1) {
      pages.push_back(0.0f);
    } else {
      for (std::int32_t i = 0; i < count; ++i) pages.push_back(static_cast<float>(i) / static_cast<float>(count - 1));
    }
  }
  DoChangePage(count - 1);
}

void ScrollPage::DoChangePage(std::int32_t index) {
  const auto count = static_cast<std::int32_t>(pages.size());
  index = count == 0 ? 0 : std::clamp(index, 0, count - 1);
  if (index == currentPageIndex) return;
  currentPageIndex = index;
  OnPageChanged.Invoke(count, index);
}

std::int32_t ScrollPage::CalculateTargetPage() const {
  const auto count = static_cast<std::int32_t>(pages.size());
  if (count < 2) return 0;
  const float p = Position();
  if (p >= 1.0f) return count - 1;
  if (p <= 0.0f) return 0;
  const float t = targethorizontal;
  // pages[0] is 0, so pages[1] is the spacing. With five pages and a threshold of 0.5 this is
  // 0.125: leaving page 1 (0.25) upwards, a release at 0.4 passes 0.375 and gives page 2, while
  // 0.3 falls back to page 1.
  const float threshold = turnThreshold * pages[1];
  const std::int32_t cur = std::clamp(currentPageIndex, 0, count - 1);
  if (p > t) {
    for (std::int32_t b = cur; b < count - 1; ++b) {
      if (pages[b] < p && p < pages[b + 1]) return p >= pages[b] + threshold ? b + 1 : b;
    }
  } else if (p < t) {
    for (std::int32_t i = cur; i >= 1; --i) {
      if (pages[i - 1] < p && p < pages[i]) return p <= pages[i] - threshold ? i - 1 : i;
    }
  }
  // A release exactly on a page stays on that page.
  for (std::int32_t i = 0; i < count; ++i) {
    if (pages[i] == p) return i;
  }
  return 0;
}

void ScrollPage::OnBeginDrag(engine::PointerEventData&) { isDrag = true; }

void ScrollPage::OnEndDrag(engine::PointerEventData&) {
  isDrag = false;
  if (pages.empty()) return;
  const std::int32_t target = CalculateTargetPage();
  // Subscribers hear of the new page before the target is updated, so GetTargetPosition still
  // returns the old one inside their callback.
  DoChangePage(target);
  targethorizontal = locatePage ? pages[static_cast<std::size_t>(target)] : Position();
}

void ScrollPage::RegisterScrollValueChangeEvent(ScrollValueChangeEvent::Function handler, const void* identity) {
  OnScrollValueChanged.Add(std::move(handler), identity);
  ListenScrollValueChange();
}

// Without a view the flag stays false, so a later call can still attach the listener.
void ScrollPage::ListenScrollValueChange() {
  engine::ScrollRect* view = View();
  if (isListenScrollValueChange || view == nullptr) return;
  isListenScrollValueChange = true;
  // The last value lives here: the view's event calls copies of its listeners.
  m_lastScrollY = -1.0f;
  m_listenerId = view->GetOnValueChanged().AddListener([this](engine::Vector2 position) {
    // The comparison is with the last reported value, so slow movement adds up until it passes
    // 0.001. The starting -1 lets a first position of 0 through.
    if (std::fabs(position.y - m_lastScrollY) > 0.001f) {
      m_lastScrollY = position.y;
      OnScrollValueChanged.Invoke(position.y);
    }
  });
}

void ScrollPage::ScrollToPage(std::int32_t index) {
  if (index < 0 || index == currentPageIndex) return;
  // This first count selects the last page and announces it before the requested one: with three
  // pages, asking for page 0 raises (3, 2) and then (3, 0).
  if (pages.empty()) UpdatePages();
  const auto count = static_cast<std::int32_t>(pages.size());
  if (index >= count) return;
  currentPageIndex = index;
  OnPageChanged.Invoke(count, index);
  targethorizontal = pages[static_cast<std::size_t>(index)];
}

void ScrollPage::Register() {
  engine::ComponentRegistry::Register<ScrollPage>()
      .Field("smooting", &ScrollPage::smooting)
      .Field("turnThreshold", &ScrollPage::turnThreshold)
      .Field("locatePage", &ScrollPage::locatePage);
}

}  // namespace kx

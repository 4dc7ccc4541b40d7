#pragma once
// Pages on a vertical scroll view: every active child of the view's content is a page, the pages sit
// at evenly spaced normalised vertical positions (page 0 at the bottom, 0; the last at the top, 1),
// a drag that ends between two pages settles on one of them by the turn threshold, and the view
// glides to the chosen page by exponential smoothing each frame. It sits on the scroll view's own
// object, so it receives the same begin-drag and end-drag events as the view.

#include <cstdint>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/ScrollRect.h"
#include "ui/MulticastDelegate.h"

namespace kx {

class ScrollPage : public engine::ScriptComponent, public engine::IBeginDragHandler, public engine::IEndDragHandler {
  KX_COMPONENT(ScrollPage)

  // (page count, current page)
  using PageChangeEvent = MulticastDelegate<std::int32_t, std::int32_t>;
  // (normalised vertical position)
  using ScrollValueChangeEvent = MulticastDelegate<float>;

  ScrollPage() = default;
  // A copy keeps the settings; subscribers and the listener belong to the original.
  ScrollPage(const ScrollPage& other);
  ~ScrollPage() override;

  // The identity, when given, takes the subscription out again (OnPageChanged.Remove).
  void RegisterPageChangeEvent(PageChangeEvent::Function handler, const void* identity = nullptr) {
    OnPageChanged.Add(std::move(handler), identity);
  }
  void RegisterScrollValueChangeEvent(ScrollValueChangeEvent::Function handler, const void* identity = nullptr);
  // Attaches the scroll movement listener once; RegisterScrollValueChangeEvent does it too.
  void ListenScrollValueChange();

  std::int32_t GetCurrentPageIndex() const { return currentPageIndex; }
  // Out-of-range requests and the current page are ignored without a report.
  void ScrollToPage(std::int32_t index);
  void ScrollToNextPage() { ScrollToPage(currentPageIndex + 1); }
  void ScrollToPreviousPage() { ScrollToPage(currentPageIndex - 1); }

  void OnBeginDrag(engine::PointerEventData& eventData) override;
  void OnEndDrag(engine::PointerEventData& eventData) override;

  void UpdatePages();
  std::int32_t CalculateTargetPage() const;
  void DoChangePage(std::int32_t index);

  const std::vector<float>& GetPages() const { return pages; }
  float GetTargetPosition() const { return targethorizontal; }
  bool IsDragging() const { return isDrag; }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // Registers the class by name for templates and scenes.
  static void Register();

  PageChangeEvent OnPageChanged;
  ScrollValueChangeEvent OnScrollValueChanged;
  float smooting = 4.0f;
  float turnThreshold = 0.5f;
  bool locatePage = true;

 private:
  engine::ScrollRect* View() const { return rect.Get(); }
  float Position() const;

  engine::Ref<engine::ScrollRect> rect;
  std::vector<float> pages;
  std::int32_t currentPageIndex = -1;
  float targethorizontal = 1.0f;
  bool isDrag = false;
  double startime = 0.0;
  float delay = 0.1f;
  bool isListenScrollValueChange = false;
  std::uint64_t m_listenerId = 0;
  float m_lastScrollY = -1.0f;
};

}  // namespace kx

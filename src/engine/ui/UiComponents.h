#pragma once
// Registration of the interface components (RectTransform, Canvas, Image, RawImage, Text,
// Selectable, Button, Dropdown, CanvasGroup, GraphicRaycaster, EventSystem, EventTrigger, RectMask2D,
// ScrollRect) and the fields templates and scenes set by name.

namespace engine {

void RegisterUiComponents();

}  // namespace engine

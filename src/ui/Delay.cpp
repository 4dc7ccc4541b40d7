/*
 * Times the entries by summing frame deltas. OnEnable sets both times to the same value, Update
 * adds each frame's delta and switches the entries whose delay has been reached, and OnDisable
 * gives every entry the opposite state, due or not. The next enabling therefore starts from zero
 * with all entries waiting.
 */
#include "ui/Delay.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Time.h"

namespace kx {

void Delay::DelayFunc() { GetGameObject()->SetActive(true); }

void Delay::OnEnable() {
  m_startTime = m_overTime = static_cast<float>(engine::Time::RealtimeSinceStartup());
}

void Delay::Update() {
  m_overTime += engine::Time::DeltaTime();
  const float elapsed = m_overTime - m_startTime;
  // A snapshot: activating an object runs its components, which may change the list.
  const std::vector<DelayVariable> entries = delayVariable;
  for (const DelayVariable& entry : entries) {
    engine::GameObject* go = entry.value.Get();
    // The state test avoids repeated SetActive calls. With a delay of 0.5 and frames of 0.2,
    // elapsed reads 0.2, 0.4, 0.6, so the entry switches in the third Update.
    if (go != nullptr && go->IsActiveSelf() != delayShow && entry.delayTime <= elapsed) go->SetActive(delayShow);
  }
}

void Delay::OnDisable() {
  const std::vector<DelayVariable> entries = delayVariable;
  for (const DelayVariable& entry : entries)
    if (engine::GameObject* go = entry.value.Get()) go->SetActive(!delayShow);
}

void Delay::Register() {
  engine::ComponentRegistry::Register<Delay>()
      .Field("delayShow", &Delay::delayShow)
      .Field("delayVariable", engine::ComponentFieldKind::Custom, [](Delay& self, const engine::FieldValue& v) {
        std::vector<DelayVariable> list;
        for (const engine::FieldRecordItem& record : engine::detail::FieldRecordList(v)) {
          DelayVariable entry;
          if (const auto* time = record.Find("delayTime"))
            entry.delayTime = static_cast<float>(engine::detail::FieldNumber(engine::detail::FieldItemValue(*time)));
          if (const auto* value = record.Find("value")) {
            const engine::FieldValue ref = engine::detail::FieldItemValue(*value);
            if (const auto* object = std::get_if<engine::Object*>(&ref))
              entry.value = dynamic_cast<engine::GameObject*>(*object);
          }
          // A record without a usable object still gets an entry, which Update and OnDisable pass
          // over.
          list.push_back(entry);
        }
        self.delayVariable = std::move(list);
      });
}

}  // namespace kx

/*
 * Appends one "tag:call" line per life-cycle callback to a single journal, so tests can compare
 * the order of calls across several objects.
 */
#pragma once
// A component that writes every life-cycle call it receives to a shared journal, for the object,
// life-cycle and scene tests.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace kxtest {

class RecordingComponent : public engine::Component {
  KX_COMPONENT(RecordingComponent)

 public:
  // Shared by all instances and never emptied here, so entries remain until a caller clears them.
  static std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
  }

  RecordingComponent() = default;
  // The order is handed back by GetExecutionOrder.
  explicit RecordingComponent(std::string tag, int order = 0) : m_tag(std::move(tag)), m_order(order) {}

  int GetExecutionOrder() const override { return m_order; }

  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override {
    Note("Update");
    // Runs after the note, so whatever the hook triggers is journalled behind this "Update". The
    // check matters because calling an empty std::function throws.
    if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationFocus(bool focus) override { Note(focus ? "Focus(1)" : "Focus(0)"); }
  void OnApplicationPause(bool pause) override { Note(pause ? "Pause(1)" : "Pause(0)"); }
  void OnApplicationQuit() override { Note("Quit"); }

  std::string m_tag;
  int m_order = 0;
  std::function<void(RecordingComponent&)> onUpdate;

 private:
  // Tag "a" in Awake gives "a:Awake"; a default-constructed component gives ":Awake".
  void Note(const char* what) { Journal().push_back(m_tag + ":" + what); }
};

}  // namespace kxtest

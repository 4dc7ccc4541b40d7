/*
 * Keeps one static list of render steps, which Add stamps with the frame count and the getters
 * read; a frame without steps leaves the previous list in place.
 */
#include "engine/render/RenderRecord.h"

#include "engine/core/Time.h"

namespace engine {

namespace {

struct RecordState {
  std::vector<RenderStep> steps;
  int frame = -1;
  int dropped = 0;
  // A counter rather than a flag, so scopes can nest.
  int scopes = 0;
};

RecordState& State() {
  static RecordState state;
  return state;
}

}  // namespace

void RenderRecord::Add(RenderStep step) {
  RecordState& s = State();
  const int frame = Time::FrameCount();
  if (frame != s.frame) {
    s.steps.clear();
    s.dropped = 0;
    s.frame = frame;
  }
  if (s.steps.size() >= kMaxSteps) {
    ++s.dropped;
    return;
  }
  step.frame = frame;
  s.steps.push_back(std::move(step));
}

const std::vector<RenderStep>& RenderRecord::GetSteps() { return State().steps; }

std::vector<RenderStep> RenderRecord::GetSteps(RenderStepKind kind) {
  std::vector<RenderStep> out;
  for (const RenderStep& s : State().steps) {
    if (s.kind == kind) out.push_back(s);
  }
  return out;
}

int RenderRecord::GetDroppedCount() { return State().dropped; }

// Leaves scopes alone: a PropertyScope open across Clear still decrements it when it closes, so
// zeroing it here would take the count to -1.
void RenderRecord::Clear() {
  RecordState& s = State();
  s.steps.clear();
  s.dropped = 0;
  s.frame = -1;
}

bool RenderRecord::IsRecordingProperties() { return State().scopes > 0; }

RenderRecord::PropertyScope::PropertyScope() { ++State().scopes; }
RenderRecord::PropertyScope::~PropertyScope() { --State().scopes; }

}  // namespace engine

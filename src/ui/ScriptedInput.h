#pragma once
// Taps for a client with no player at the screen (kxclient runs headless; the demo's input script
// plays what a player would do): the engine's input becomes a scripted touch source, and scripts
// queue taps at screen points that the event system then reads as a finger's, so a widget's click
// or value change comes the way a player's tap brings it. Main thread only.

#include "engine/input/InputSource.h"

namespace kx {

class ScriptedInput {
 public:
  ScriptedInput() = delete;

  // The engine's input becomes a scripted touch source; a scripted source already set is kept
  // (and marked as a touch device). Returns the source.
  static engine::ScriptedInputSource& Install();
  // When the engine's input is the source Install made, it goes back to no input.
  static void Remove();
  // The engine's input is a scripted source.
  static bool IsInstalled();
  // Queues a tap at the screen point (x, y), in pixels from the lower left. False, with nothing
  // queued, without a scripted source, for a point that is not finite, or when the source's queue
  // is full.
  static bool Tap(float x, float y);
  // Taps queued and not played to the end; 0 without a scripted source.
  static int GetPendingTaps();
};

}  // namespace kx

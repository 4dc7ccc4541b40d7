#pragma once
// The frame loop. RunFrame(dt) runs, in order: Time::BeginFrame, the messages the Java side sent
// (JavaBridge::DeliverMessages), the Input phase handlers, the
// EarlyUpdate phase handlers, Start calls, Update (by execution order), the task phase
// (TaskScheduler::ResumeFrame), the JobCompletion handlers, LateUpdate, the CanvasRebuild handlers,
// then the end of frame: end-of-frame waits (TaskScheduler::ResumeEndOfFrame), the EndOfFrame
// handlers, deferred destroys (whose delay has passed), and last the reclaiming of destroyed objects'
// memory. Main thread only, except IsMainThread.

#include <functional>

namespace engine {

enum class FramePhase {
  Input,          // input sources
  EarlyUpdate,    // before the start calls: HTTP pumping, asynchronous loads
  JobCompletion,  // after the task phase: completed jobs (batched raycasts and the like)
  CanvasRebuild,  // after LateUpdate: layout and canvas rebuilds
  EndOfFrame,     // after the end-of-frame waits, before deferred destroys
};

class Engine {
 public:
  static void RunFrame(float dt);
  // For tests: every object destroyed immediately, phase handlers removed, scenes back to a single
  // empty "main" (other built-in scenes, scene sources and loaded callbacks forgotten), tasks
  // cleared, clock reset. Component class registrations are kept.
  static void Reset();
  // OnApplicationQuit to every awoken component, then every object destroyed.
  static void Quit();
  static bool IsQuitting();
  // The thread that first used the engine (or called Reset). Any thread may ask.
  static bool IsMainThread();
  static bool IsInFrame();  // inside RunFrame

  // Sent to every active and enabled component.
  static void SendApplicationFocus(bool focus);
  static void SendApplicationPause(bool pause);

  // Handlers of a phase run in the order added; an exception is logged and the others still run.
  // A handler may add or remove handlers: changes apply from the next run of the phase.
  static int AddPhaseHandler(FramePhase phase, std::function<void()> handler);
  static void RemovePhaseHandler(int id);

 private:
  static void DestroyEverything();
};

}  // namespace engine

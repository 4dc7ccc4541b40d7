#pragma once
// The static state of the manager singletons and of the event bus lives for the whole process. Tests
// run many cases in one process, so every such piece of state registers a reset function here the
// first time it is used, and the test fixture resets them all after resetting the engine.

namespace kx {

class SingletonRegistry {
 public:
  using ResetFunction = void (*)();

  // Adds a reset function; registering the same function again has no effect. Thread-safe.
  static void Register(ResetFunction reset);

  // Tests only: runs every registered reset function, in registration order. Main thread, with no
  // other thread using the bus.
  static void ResetAllForTests();
};

}  // namespace kx

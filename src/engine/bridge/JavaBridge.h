#pragma once
// The engine's door to the Java side: the registry of class stand-ins (see JavaStandIn.h) and the
// road by which Java answers a named scene object.
//
// Java answers arrive on Java's threads; SendMessage only queues them. At the start of the next
// frame, before the input phase, the engine delivers the queue on the main thread in the order the
// messages were sent: each goes, with its one string argument, to the components of the active
// object of that name (MessageRouter). A message for an object that is not there is dropped with a
// warning. Messages sent while the queue is delivered wait for the frame after.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class JavaClassStandIn;

class JavaBridge {
 public:
  // Main thread. A class of the same name is replaced.
  static void RegisterClass(std::shared_ptr<JavaClassStandIn> javaClass);
  static void UnregisterClass(std::string_view className);
  // Names in the dotted ("a.b.C") or the JNI ("a/b/C") form.
  static bool HasClass(std::string_view className);
  static std::shared_ptr<JavaClassStandIn> FindClass(std::string_view className);  // null when absent

  // Any thread.
  static void SendMessage(std::string objectName, std::string method, std::string message);
  static std::size_t PendingMessageCount();

  // Called by the engine at the start of each frame; main thread.
  static void DeliverMessages();

  // Tests (through Engine::Reset): no class registered, no message pending.
  static void Reset();
};

}  // namespace engine

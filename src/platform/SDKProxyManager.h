#pragma once
// The one door between the system and the publisher SDK: small values by string key, JSON messages
// out, and every answer as one JSON message on the event onMsgFromSDKProxy. Behind it stands one
// ISDKProxy, chosen at Initialize: the Android proxy when its Java class is there and starts, else
// the built-in fallback SimpleSDK (always the case on Linux).
//
// The state is static; the component only gives the Java side a named object to answer
// ("SDKProxyManager", surviving scene loads). Main thread only.

#include <memory>
#include <string>

#include "engine/core/JsonUtility.h"
#include "engine/core/MessageRouter.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "platform/ISDKProxy.h"
#include "platform/ProxyEvent.h"
#include "platform/SimpleSDK.h"  // the fallback, which callers may derive from

namespace engine {
class GameObject;
}

namespace kx {

namespace lua {
template <class... A>
class ScriptEvent;
}

class SDKProxyManager : public engine::ScriptComponent, public engine::IMessageReceiver {
  KX_COMPONENT(SDKProxyManager)

 public:
  static constexpr const char* kObjectName = "SDKProxyManager";

  // Nothing when the object exists already. Otherwise makes the object and, unless a proxy is in
  // place already (SetProxy), the proxy: the Android proxy when its InitializeHandler yields true,
  // else the fallback SDK (its result not examined).
  static void Initialize();
  // Nothing without the object. Otherwise destroys it, drops every subscriber, finalizes and drops
  // the proxy.
  static void Deinitialize();
  // The object "SDKProxyManager", or null.
  static engine::GameObject* go();

  // Without a proxy (before Initialize, after Deinitialize) Get gives "" and the others do nothing.
  static std::string Get(const std::string& key);
  static void Set(const std::string& key, const std::string& value);
  static void Send(const std::string& strJson);
  // The proxy's FinalizeHandler, without deinitializing.
  static void FinalizeHandler();

  // The envelope {"eventName", "eventData"} as JSON, every field of T present.
  template <engine::FieldRecord T>
  static std::string ToEnvelope(const std::string& eventName, const T& eventData) {
    ProxyEventObject<T> envelope;
    envelope.eventName = eventName;
    envelope.eventData = eventData;
    return engine::JsonUtility::ToJson(envelope);
  }
  template <engine::FieldRecord T>
  static void Send(const std::string& eventName, const T& eventData) {
    Send(ToEnvelope(eventName, eventData));
  }
  // Straight to the subscribers (no log): how the fallback SDK answers.
  template <engine::FieldRecord T>
  static void Receive(const std::string& eventName, const T& eventData) {
    Deliver(ToEnvelope(eventName, eventData));
  }

  // The Java side's answer: with at least one subscriber, logged ("OnMsgFromSDKProxy  " + the
  // message, secrets masked) and delivered; without one, dropped silently. A subscriber's
  // exception reaches the caller.
  static void OnMsgFromSDKProxy(const std::string& strMsg);

  // Subscribers in subscription order; scripts add and remove theirs through the binding.
  static lua::ScriptEvent<std::string> onMsgFromSDKProxy;

  // Tests: replace the active proxy (its InitializeHandler is not called) and read it.
  static void SetProxy(std::shared_ptr<ISDKProxy> proxy);
  static ISDKProxy* GetProxy();

  bool OnMessage(std::string_view method, const engine::MessageArgument& argument) override;

  static void Register();

 protected:
  void OnDestroy() override;

 private:
  static void Deliver(const std::string& message);
};

}  // namespace kx

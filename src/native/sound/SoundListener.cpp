/*
 * Joins the engine when enabled and retries from Update until that succeeds, so a listener may be
 * enabled before the engine starts.
 */
#include "native/sound/SoundListener.h"

#include "native/sound/SoundEngineBinding.h"

namespace native::sound {

void SoundListener::OnEnable() { Join(); }

void SoundListener::Update() {
  // The engine may have been restarted since: then it no longer knows the object.
  if (m_listening && !SoundEngineBinding::Engine().IsRegistered(m_id)) m_listening = false;
  if (!m_listening) Join();
}

void SoundListener::Join() {
  SoundEngine& e = SoundEngineBinding::Engine();
  if (!e.IsInitialized()) return;
  m_id = SoundEngineBinding::RegisterGameObject(GetGameObject());
  if (m_id == kInvalidGameObject) return;
  // Returning before m_listening is set makes the next Update try again; registering twice is
  // harmless because a known object returns early.
  if (isDefaultListener && e.AddDefaultListener(m_id) != Result::Success) return;
  m_listening = true;
}

void SoundListener::OnDisable() {
  SoundEngine& e = SoundEngineBinding::Engine();
  if (m_listening && isDefaultListener && e.IsInitialized()) e.RemoveDefaultListener(m_id);
  m_listening = false;
}

}  // namespace native::sound

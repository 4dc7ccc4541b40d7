/*
 * Stands in for the user at the launcher's dialogs. Attach finds the launcher in the active scene
 * and wires its buttons to the launcher's operations; it has to succeed before Step does anything.
 * Step then runs once a frame: it reports download progress, tells the observer of a newly opened
 * dialog, and on a later frame reads it, chooses a button and presses it. The launcher is held
 * through a reference that is looked up again at each use, since a press can end it.
 */
#include "app/LauncherScreen.h"

#include <algorithm>

#include "engine/assets/SceneManager.h"
#include "engine/core/Log.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace kxapp {
namespace {

using Operation = void (*)(kx::DefaultStartup&);

// The launcher's operations a dialog button may call, by the button's name.
const std::map<std::string, Operation>& Operations() {
  // The keys must match the button objects' names exactly; Attach adds no listener to a button
  // that is not listed.
  static const std::map<std::string, Operation> operations = {
      {"RetryRemoteClientConfig", [](kx::DefaultStartup& s) { s.RetryRemoteClientConfig(); }},
      {"ShowSelectNodeDialog", [](kx::DefaultStartup& s) { s.ShowSelectNodeDialog(); }},
      {"HideSelectNodeDialog", [](kx::DefaultStartup& s) { s.HideSelectNodeDialog(); }},
      {"RetryUpdate", [](kx::DefaultStartup& s) { s.RetryUpdate(); }},
      {"ResetAndRetryUpdate", [](kx::DefaultStartup& s) { s.ResetAndRetryUpdate(); }},
      {"Exit", [](kx::DefaultStartup& s) { s.Exit(); }},
      {"GoOnDownload", [](kx::DefaultStartup& s) { s.GoOnDownload(); }},
      {"ServerlistUpdate", [](kx::DefaultStartup& s) { s.ServerlistUpdate(); }},
      {"InitSDK", [](kx::DefaultStartup& s) { s.InitSDK(); }},
      {"RetryInitSDK", [](kx::DefaultStartup& s) { s.RetryInitSDK(); }},
      {"SureSocketError", [](kx::DefaultStartup& s) { s.SureSocketError(); }},
      {"CheckBuiltinAppUpdate", [](kx::DefaultStartup& s) { s.CheckBuiltinAppUpdate(); }},
      {"OpenURLForUpdate", [](kx::DefaultStartup& s) { s.OpenURLForUpdate(); }},
      {"SkipAppUpdate", [](kx::DefaultStartup& s) { s.SkipAppUpdate(); }},
      {"CheckResUpdate", [](kx::DefaultStartup& s) { s.CheckResUpdate(); }},
  };
  return operations;
}

std::string TextOf(const engine::Ref<engine::Text>& text) {
  const engine::Text* t = text.Get();
  return t != nullptr ? t->GetText() : std::string();
}

}  // namespace

// Without a launcher it returns false and leaves the earlier state as it was. Listeners are added
// and none removed, so it should succeed only once per launcher, or one press would run its
// operation twice.
bool LauncherScreen::Attach() {
  kx::DefaultStartup* launcher = nullptr;
  std::vector<engine::GameObject*> roots = engine::SceneManager::GetActiveScene().GetRootGameObjects();
  for (engine::GameObject* root : roots) {
    if ((launcher = root->GetComponentInChildren<kx::DefaultStartup>(true)) != nullptr) break;
  }
  if (launcher == nullptr) return false;
  m_launcher = launcher;
  m_shown.clear();
  const auto dialogs = Dialogs();
  for (engine::GameObject* root : roots) {
    for (engine::Button* button : root->GetComponentsInChildren<engine::Button>(true)) {
      const auto it = Operations().find(button->GetGameObject()->GetName());
      if (it == Operations().end()) continue;
      // A dialog's button closes its dialog first, as such buttons do; the operation may show it
      // again (a retry that fails at once).
      engine::Ref<engine::GameObject> dialog;
      // Only a direct child of a dialog is tied to it. For other buttons the dialog reference
      // stays empty, and a press just runs the operation.
      engine::Transform* parent = button->GetTransform()->GetParent();
      for (const auto& [name, object] : dialogs) {
        if (parent != nullptr && parent->GetGameObject() == object) dialog = object;
      }
      // The listener may run long after this call, so it captures references and tests each one
      // when pressed. The launcher is looked up after the dialog has closed.
      button->GetOnClick().AddListener([self = m_launcher, dialog, operation = it->second] {
        if (engine::GameObject* d = dialog.Get()) d->SetActive(false);
        if (kx::DefaultStartup* s = self.Get()) operation(*s);
      });
    }
  }
  return true;
}

// The order of this list is the order in which Step considers open dialogs. Dialogs that are not
// set or are gone are left out, so the pointers are not null, but they should be used at once and
// not kept.
std::vector<std::pair<std::string, engine::GameObject*>> LauncherScreen::Dialogs() const {
  std::vector<std::pair<std::string, engine::GameObject*>> dialogs;
  const kx::DefaultStartup* s = m_launcher.Get();
  if (s == nullptr) return dialogs;
  for (const engine::Ref<engine::GameObject>* ref :
       {&s->appUpdateForceDialog, &s->appUpdateOptionalDialog, &s->remoteConfigErrorDialog, &s->updateErrorDialog,
        &s->shouldDownloadDialog, &s->selectNodeDialog, &s->sdkInitErrorDialog, &s->socketErrorDialog}) {
    if (engine::GameObject* dialog = ref->Get()) dialogs.emplace_back(dialog->GetName(), dialog);
  }
  return dialogs;
}

// Looks at the dialog's direct, active children only. buttons and labels grow together, so one
// index serves both, and a button without a text is labelled with its object's name. The message
// is the first text that is not empty.
LauncherScreen::Dialog LauncherScreen::Read(const std::string& name, engine::GameObject& dialog) {
  Dialog read;
  read.name = name;
  for (engine::Transform* child : dialog.GetTransform()->GetChildren()) {
    engine::GameObject* object = child->GetGameObject();
    if (!object->IsActiveSelf()) continue;
    if (object->GetComponent<engine::Button>() != nullptr) {
      read.buttons.push_back(object->GetName());
      const engine::Text* label = object->GetComponentInChildren<engine::Text>(true);
      read.labels.push_back(label != nullptr ? label->GetText() : object->GetName());
    } else if (const engine::Text* text = object->GetComponent<engine::Text>(); text != nullptr && read.message.empty()) {
      read.message = text->GetText();
    }
  }
  return read;
}

// Each call counts as an answer for that dialog name, so call it only when about to answer. With a
// limit of 3, the fourth call gives "Exit" if the dialog has that button, which ends an endless
// round of retries. Otherwise the configured answer is used if its button is showing, and failing
// that the first button.
std::string LauncherScreen::Choose(const Dialog& dialog) {
  const auto has = [&dialog](const std::string& button) {
    return std::find(dialog.buttons.begin(), dialog.buttons.end(), button) != dialog.buttons.end();
  };
  if (++m_answerCount[dialog.name] > kMaxAnswers && has("Exit")) return "Exit";
  if (const auto it = m_answers.find(dialog.name); it != m_answers.end() && has(it->second)) return it->second;
  return dialog.buttons.empty() ? std::string() : dialog.buttons.front();
}

void LauncherScreen::Answer(const Dialog& dialog, const std::string& button, engine::GameObject& object) {
  m_lastDialog = dialog.name;
  m_lastButton = button;
  // Told before the press, while the dialog is sure to be there still.
  if (m_observer.answered) m_observer.answered(dialog, button);
  for (engine::Transform* child : object.GetTransform()->GetChildren()) {
    if (child->GetGameObject()->GetName() != button) continue;
    if (engine::Button* b = child->GetGameObject()->GetComponent<engine::Button>()) b->Press();
    // Leaves the loop right after the press, because the children being walked may be gone by
    // then.
    return;
  }
}

void LauncherScreen::Step() {
  kx::DefaultStartup* s = m_launcher.Get();
  if (s == nullptr) return;

  // The download panel, told when a text changes.
  if (engine::GameObject* panel = s->resUpdate.Get(); panel != nullptr && panel->IsActiveInHierarchy()) {
    Progress progress{TextOf(s->patchText), TextOf(s->sizeText), TextOf(s->speedText), TextOf(s->progressText),
                      s->progressBar.Get() != nullptr ? s->progressBar->GetSize() : 0.0f};
    std::string key = progress.patch + "|" + progress.size + "|" + progress.speed + "|" + progress.percent;
    // The key holds the four texts but not the bar, so a bar that moves alone is not reported. An
    // empty size text is neither reported nor remembered.
    if (key != m_lastProgress && !progress.size.empty()) {
      m_lastProgress = std::move(key);
      if (m_observer.progress) m_observer.progress(progress);
    }
  }

  // One answer a frame at most: a button may show another dialog, which is read on a later frame.
  for (const auto& [name, object] : Dialogs()) {
    if (!object->IsActiveInHierarchy()) {
      // Forgetting a closed dialog makes its next opening count as new.
      m_shown.erase(name);
      continue;
    }
    // A new entry starts at 0: the first Step that sees the dialog open reports it and leaves 1,
    // and the next Step may answer it.
    int& frames = m_shown[name];
    if (frames++ == 0) {
      // The frame it appears: the message is set by then, the answer waits a frame as a user would.
      if (m_observer.shown) m_observer.shown(Read(name, *object));
      continue;
    }
    // The node dialog is opened by a button and closes itself when a node is chosen; it is left alone.
    if (object == s->selectNodeDialog.Get()) continue;
    const Dialog dialog = Read(name, *object);
    const std::string button = Choose(dialog);
    // A dialog with no active button stays open, and the dialogs after it still get their turn in
    // this frame.
    if (button.empty()) continue;
    // Erased before the press, so a dialog that the operation opens again at once is reported anew
    // and waits its frame.
    m_shown.erase(name);
    Answer(dialog, button, *object);
    // The launcher may be gone now (a quit, or the launch went on into the game scene).
    return;
  }
}

}  // namespace kxapp

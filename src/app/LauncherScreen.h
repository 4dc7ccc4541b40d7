#pragma once
// kxclient's side of the launcher scene. The scene names each dialog button after the launcher
// operation it calls ("RetryUpdate", "GoOnDownload", "Exit", ...); Attach wires those buttons to
// the scene's DefaultStartup, since the engine keeps no click calls in scenes. Step, once a frame,
// follows what a user would see: the dialog shown, its message and buttons, and the download
// panel's texts. kxclient has no user to click, so a dialog is answered on the frame after it
// appears, with the button its answers name, else its first one; a dialog answered too often in a
// row is left with its "Exit" so that a launch that keeps failing ends. Main thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "launch/DefaultStartup.h"

namespace kxapp {

class LauncherScreen {
 public:
  // How often one dialog is answered before its "Exit" is taken instead.
  static constexpr int kMaxAnswers = 3;

  struct Dialog {
    std::string name;                  // the dialog object's name, "updateErrorDialog"
    std::string message;               // its message text as shown
    std::vector<std::string> buttons;  // its buttons' names, in scene order
    std::vector<std::string> labels;   // their labels as shown
  };
  // The download panel's texts as shown.
  struct Progress {
    std::string patch;
    std::string size;      // "1.20MB/3.40MB"
    std::string speed;     // "512.00KB/s"
    std::string percent;   // the progress text
    float fraction = 0.0f; // the progress bar's size
  };

  struct Observer {
    std::function<void(const Dialog&)> shown;
    // The answer, before the button is pressed.
    std::function<void(const Dialog&, const std::string& button)> answered;
    std::function<void(const Progress&)> progress;
  };

  explicit LauncherScreen(std::map<std::string, std::string> answers) : m_answers(std::move(answers)) {}

  // Wires the buttons under the launcher's scene roots; false without a launcher in the scene.
  bool Attach();
  bool Attached() const { return m_launcher.Get() != nullptr; }
  void SetObserver(Observer observer) { m_observer = std::move(observer); }
  void Step();

  // The dialog and button of the last answer (empty before any).
  const std::string& LastDialog() const { return m_lastDialog; }
  const std::string& LastButton() const { return m_lastButton; }
  // The dialogs of the launcher by name, in the launcher's field order.
  std::vector<std::pair<std::string, engine::GameObject*>> Dialogs() const;
  // What the dialog shows now.
  static Dialog Read(const std::string& name, engine::GameObject& dialog);

 private:
  std::string Choose(const Dialog& dialog);
  void Answer(const Dialog& dialog, const std::string& button, engine::GameObject& object);

  std::map<std::string, std::string> m_answers;
  engine::Ref<kx::DefaultStartup> m_launcher;
  Observer m_observer;
  // Dialogs seen shown, with the frame count since they appeared.
  std::map<std::string, int> m_shown;
  std::map<std::string, int> m_answerCount;
  std::string m_lastDialog;
  std::string m_lastButton;
  std::string m_lastProgress;
};

}  // namespace kxapp

// The launch in the terminal: the steps' lines (also for steps whose report is not sent), the
// progress lines paced on a fake clock with their bar, bytes, rate and time left, and the dialogs
// as text when shown (again when their texts changed) and when closed, as the launcher shows and
// hides them.

#include "app/LaunchConsole.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "launch/CollectionContants.h"
#include "launch/CollectionManager.h"
#include "launch/Collections.h"
#include "launch/DefaultStartup.h"
#include "launch/LaunchObserver.h"
#include "support/TestSupport.h"

namespace {

using engine::GameObject;
using kxapp::LaunchConsole;
using Lines = std::vector<std::string>;

constexpr std::int64_t MiB = 1024 * 1024;

class LaunchConsoleTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    console.Attach();
  }
  void TearDown() override {
    console.Detach();
    EngineTest::TearDown();
  }
  // The lines printed since the last call.
  Lines Take() {
    Lines out;
    out.swap(lines);
    return out;
  }
  void Progress(double at, const std::string& name, std::int64_t cur, std::int64_t total, std::int64_t speed = 0) {
    now = at;
    kx::LaunchObserver::Progress(kx::PatchCollectionContants::type_event_main_pkg, name, cur, total, speed);
  }
  static engine::Text* AddText(GameObject* parent, const char* name, const char* text) {
    GameObject* go = GameObject::Create(name);
    go->GetTransform()->SetParent(parent->GetTransform());
    auto* t = go->AddComponent<engine::Text>();
    t->SetText(text);
    return t;
  }

  Lines lines;
  double now = 0.0;
  LaunchConsole console{[this](const std::string& line) { lines.push_back(line); }, [this] { return now; }};
};

TEST_F(LaunchConsoleTest, StepsPrintTheirLineWhetherOrNotTheirReportGoesOut) {
  kx::StartupCollection& steps = *kx::CollectionManager::GetStartupCollection();
  steps.bSwitch = false;  // reports off: the console still hears every step
  using S = kx::StartupContants;
  for (int id : {S::send_w001, S::parse_w001_success, S::update_check_patches, S::update_download_patch,
                 S::update_check_crc_valid, S::update_success, S::update_serverlist_error, S::wait_for_login_gui, 20001}) {
    steps.Report(id);
  }
  EXPECT_EQ(Take(), (Lines{"launch: asking for the client configuration", "launch: client configuration read",
                           "update: reading the patch list", "update: package verified", "update: content up to date",
                           "launch: server list download failed, using the stored one", "launch: entering the game",
                           "launch: step 20001"}));
  // The periodic progress report prints nothing: the progress line shows its figures.
  EXPECT_FALSE(LaunchConsole::StepLine(S::update_download_patch).has_value());

  // Detached, and once destroyed, a console hears nothing more.
  console.Detach();
  steps.Report(S::before_init_sdk);
  {
    Lines other;
    LaunchConsole second([&](const std::string& line) { other.push_back(line); }, [] { return 0.0; });
    second.Attach();
    steps.Report(S::before_init_sdk);
    EXPECT_EQ(other, Lines{"launch: starting the account service"});
  }
  EXPECT_EQ(kx::LaunchObserver::Current.Get(), nullptr);
  steps.Report(S::before_init_sdk);
  EXPECT_TRUE(Take().empty());
}

TEST_F(LaunchConsoleTest, ProgressPrintsAtMostOnceASecondPerPackageAndAlwaysItsEnd) {
  Progress(0.0, "main.pkg", 0, 4 * MiB);
  Progress(0.5, "main.pkg", MiB / 2, 4 * MiB);  // too soon
  Progress(0.9, "0_1.pkg", 1000, 3000, 2000);   // another package has its own pace; its speed to begin with
  Progress(1.0, "main.pkg", MiB, 4 * MiB);      // a second on: 1 MiB in one second, 3 MiB to go
  Progress(1.5, "0_1.pkg", 3000, 3000);         // its end, however soon
  Progress(1.6, "0_1.pkg", 3000, 3000);         // an end is printed once
  Progress(3.0, "main.pkg", 2 * MiB + MiB / 2, 4 * MiB);
  Progress(3.25, "main.pkg", 4 * MiB, 4 * MiB);
  EXPECT_EQ(Take(), (Lines{
                        "update: main.pkg [....................]   0%  0 B / 4.00 MB  ? B/s  ? left",
                        "update: 0_1.pkg [######..............]  33%  1000 B / 2.93 KB  1.95 KB/s  1 s left",
                        "update: main.pkg [#####...............]  25%  1.00 MB / 4.00 MB  1.00 MB/s  3 s left",
                        "update: 0_1.pkg [####################] 100%  2.93 KB / 2.93 KB  3.25 KB/s  done",
                        "update: main.pkg [############........]  62%  2.50 MB / 4.00 MB  768.00 KB/s  2 s left",
                        "update: main.pkg [####################] 100%  4.00 MB / 4.00 MB  6.00 MB/s  done",
                    }));

  // The same package again from the start (a retry after an error, the next run): a new transfer.
  Progress(3.5, "main.pkg", 0, 4 * MiB, 100);
  Progress(3.6, "main.pkg", 10, 4 * MiB);
  EXPECT_EQ(Take(), Lines{"update: main.pkg [....................]   0%  0 B / 4.00 MB  100 B/s  11 h 39 min left"});
  // As the launcher displays a patch's progress.
  GameObject* camera = GameObject::Create("Main Camera");
  camera->SetActive(false);  // the launch does not start
  camera->AddComponent<kx::DefaultStartup>()->UpdateResDownloadProgress(kx::PatchCollectionContants::type_event_patch,
                                                                         "2.pkg", 512, 1024, 256);
  EXPECT_EQ(Take(), Lines{"update: 2.pkg [##########..........]  50%  512 B / 1.00 KB  256 B/s  2 s left"});
  // A total that is not known yet.
  EXPECT_EQ(LaunchConsole::ProgressLine("x.pkg", 5, 0, 0.0), "update: x.pkg [....................]   ?%  5 B / ?  ? B/s  ? left");
}

TEST_F(LaunchConsoleTest, SizesAndDurationsReadAsAPersonWouldSayThem) {
  struct Case {
    std::int64_t bytes;
    const char* size;
  };
  for (const Case& c : {Case{0, "0 B"}, Case{1023, "1023 B"}, Case{1024, "1.00 KB"}, Case{1536, "1.50 KB"},
                        Case{MiB - 1, "1024.00 KB"}, Case{MiB, "1.00 MB"}, Case{5 * MiB / 2, "2.50 MB"}}) {
    EXPECT_EQ(LaunchConsole::Size(c.bytes), c.size) << c.bytes;
  }
  struct Span {
    double seconds;
    const char* text;
  };
  for (const Span& s : {Span{0.0, "0 s"}, Span{0.2, "1 s"}, Span{59.0, "59 s"}, Span{60.0, "1 min 00 s"},
                        Span{125.0, "2 min 05 s"}, Span{3720.0, "1 h 02 min"}, Span{-1.0, "?"},
                        Span{std::numeric_limits<double>::infinity(), "?"}}) {
    EXPECT_EQ(LaunchConsole::Duration(s.seconds), s.text) << s.seconds;
  }
}

TEST_F(LaunchConsoleTest, DialogsPrintTheirShownTextsWhenShownOrChangedAndWhenClosed) {
  GameObject* error = GameObject::Create("updateErrorDialog");
  error->SetActive(false);
  engine::Text* message = AddText(error, "message", "download failed:\nno network");
  AddText(error, "retry", "Retry");
  AddText(error, "empty", "");
  AddText(error, "reset", "Reset")->GetGameObject()->SetActive(false);  // not shown: left out

  GameObject* select = GameObject::Create("selectNodeDialog");
  select->SetActive(false);
  AddText(select, "title", "Choose a node");
  for (const auto& [label, on] : {std::pair{"A", false}, std::pair{"B", true}}) {
    GameObject* node = GameObject::Create(label);
    node->GetTransform()->SetParent(select->GetTransform());
    node->AddComponent<engine::Toggle>()->SetIsOnWithoutNotify(on);
    AddText(node, "label", label);
  }
  GameObject* panel = GameObject::Create("resUpdate");  // a panel, not a dialog
  panel->SetActive(false);

  // Shown and hidden as the launcher's buttons do it.
  GameObject* camera = GameObject::Create("Main Camera");
  camera->SetActive(false);  // the launch does not start
  auto* launcher = camera->AddComponent<kx::DefaultStartup>();
  launcher->selectNodeDialog = select;
  launcher->updateErrorDialog = error;
  error->SetActive(true);
  kx::LaunchObserver::Panel(*error, true);
  kx::LaunchObserver::Panel(*error, true);  // shown again: nothing new
  message->SetText("package 0_1.pkg is damaged");
  kx::LaunchObserver::Panel(*error, true);  // shown again with another message: that message
  kx::LaunchObserver::Panel(*panel, true);
  launcher->ShowSelectNodeDialog();  // shows the node choice, hides the error
  launcher->HideSelectNodeDialog();
  launcher->HideSelectNodeDialog();  // hidden again: nothing new
  EXPECT_EQ(Take(), (Lines{"dialog updateErrorDialog: download failed: no network | Retry",
                           "dialog updateErrorDialog: package 0_1.pkg is damaged | Retry",
                           "dialog selectNodeDialog: Choose a node | [ ] A | [x] B", "dialog updateErrorDialog closed",
                           "dialog selectNodeDialog closed"}));
}

}  // namespace

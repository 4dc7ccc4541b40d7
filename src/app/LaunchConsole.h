#pragma once
// The launch as a terminal shows it: one line per step of the start ("launch: ..."), a progress
// line per package while the update downloads ("update: main.pkg [#####...............]  25%
// 1.00 MB / 4.00 MB  512.00 KB/s  6 s left"), at most one a second per package and always its
// last, and the launcher's dialogs as text ("dialog updateErrorDialog: download failed | Retry"),
// when shown (again only when their texts changed meanwhile) and when closed. Panels that are not dialogs (their names do not end in
// "Dialog") are left out: the steps and the progress say what they show.
//
// It observes the launch (LaunchObserver) while Attach()ed; lines go to the sink, the clock (real
// seconds, any origin) paces the progress lines and measures the rate. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "launch/LaunchObserver.h"

namespace kxapp {

class LaunchConsole : public kx::ILaunchObserver {
 public:
  using Sink = std::function<void(const std::string& line)>;
  using Clock = std::function<double()>;

  // Progress lines of one package come at least this far apart, but for its last.
  static constexpr double kProgressInterval = 1.0;
  static constexpr int kBarWidth = 20;

  LaunchConsole(Sink sink, Clock clock);
  ~LaunchConsole() override;
  LaunchConsole(const LaunchConsole&) = delete;
  LaunchConsole& operator=(const LaunchConsole&) = delete;

  // Becomes the launch's observer, or stops being it (only when it still is).
  void Attach();
  void Detach();

  void OnLaunchStep(int eventId) override;
  void OnLaunchPanel(const engine::GameObject& panel, bool shown) override;
  void OnLaunchProgress(int type, const std::string& name, std::int64_t curBytes, std::int64_t totalBytes,
                        std::int64_t speed) override;

  // The step's line, or none for steps that print nothing (the periodic progress report, whose
  // bytes the progress line shows). Steps that the launch does not know (the scripts' own) print
  // their number.
  static std::optional<std::string> StepLine(int eventId);
  // "512 B", "1.50 KB", "2.00 MB" (1024 bytes to the KB).
  static std::string Size(std::int64_t bytes);
  // "45 s", "2 min 05 s", "1 h 02 min"; "?" when it cannot be told.
  static std::string Duration(double seconds);
  // The progress line from its figures; rate in bytes a second, 0 when unknown.
  static std::string ProgressLine(const std::string& name, std::int64_t curBytes, std::int64_t totalBytes, double rate);

 private:
  struct Transfer {
    double printedAt = 0.0;
    std::int64_t printedBytes = 0;
    bool printed = false;
    bool complete = false;
  };

  Sink m_sink;
  Clock m_clock;
  std::map<std::string, Transfer> m_transfers;
  std::map<int, std::string> m_shownDialogs;  // the line printed, by instance id
};

}  // namespace kxapp

/*
 * Turns launch events into single text lines for the sink. Steps map straight to a fixed line,
 * while dialogs and downloads pass through remembered state that drops repeats: the last line
 * printed for each open dialog, and the last figures printed for each package. The static
 * functions only format and touch none of that state. Events arrive only between Attach and
 * Detach, through the one global observer slot.
 */
#include "app/LaunchConsole.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "launch/CollectionContants.h"

namespace kxapp {
namespace {

using Steps = kx::StartupContants;

const engine::GameObject* Parent(const engine::GameObject* object) {
  const engine::Transform* parent = object->GetTransform()->GetParent();
  return parent != nullptr ? parent->GetGameObject() : nullptr;
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// ending.
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The object and its ancestors up to (not including) the dialog are active themselves, so the text
// shows once the dialog does.
bool ShownWithin(const engine::GameObject* object, const engine::GameObject& dialog) {
  for (; object != nullptr && object != &dialog; object = Parent(object)) {
    if (!object->IsActiveSelf()) return false;
  }
  return true;
}

// The nearest toggle wins, starting at the object itself. Unlike ShownWithin, the walk includes
// the dialog before it stops.
const engine::Toggle* ToggleWithin(const engine::GameObject* object, const engine::GameObject& dialog) {
  for (; object != nullptr; object = Parent(object)) {
    if (const engine::Toggle* toggle = object->GetComponent<engine::Toggle>()) return toggle;
    if (object == &dialog) break;
  }
  return nullptr;
}

// Terminals show one line per entry: line breaks in content texts become spaces.
std::string OneLine(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return text;
}

}  // namespace

LaunchConsole::LaunchConsole(Sink sink, Clock clock) : m_sink(std::move(sink)), m_clock(std::move(clock)) {}

LaunchConsole::~LaunchConsole() { Detach(); }

// Replaces whatever observer was set without remembering it; Detach leaves the slot empty rather
// than restoring one.
void LaunchConsole::Attach() { kx::LaunchObserver::Current = this; }

void LaunchConsole::Detach() {
  if (kx::LaunchObserver::Current == this) kx::LaunchObserver::Current = nullptr;
}

std::optional<std::string> LaunchConsole::StepLine(int eventId) {
  switch (eventId) {
    case Steps::game_start: return "launch: started";
    case Steps::send_w001: return "launch: asking for the client configuration";
    case Steps::receive_w001: return "launch: client configuration received";
    case Steps::parse_w001_success: return "launch: client configuration read";
    case Steps::before_show_bulletin: return "launch: checking the bulletin";
    case Steps::before_init_sdk: return "launch: starting the account service";
    case Steps::before_app_update: return "launch: checking the application version";
    case Steps::before_res_update: return "launch: checking the content";
    case Steps::update_check_patches: return "update: reading the patch list";
    case Steps::update_check_patches_error: return "update: the patch list cannot be read";
    case Steps::update_no_patch: return "update: nothing to update";
    case Steps::update_breakpoint_download: return "update: resuming an interrupted download";
    case Steps::update_download_patch: return std::nullopt;
    case Steps::update_stop: return "update: stopped, starting again";
    case Steps::update_download_success: return "update: download complete";
    case Steps::update_download_error: return "update: download error";
    case Steps::update_check_crc_valid: return "update: package verified";
    case Steps::update_check_crc_invalid: return "update: package damaged, deleted";
    case Steps::update_restart_download_patch: return "update: trying again";
    case Steps::update_mount_patch_failed: return "update: a package cannot be mounted";
    case Steps::update_success: return "update: content up to date";
    case Steps::before_serverlist_update: return "launch: updating the server list";
    case Steps::update_serverlist_success: return "launch: server list downloaded";
    case Steps::update_no_serverlist: return "launch: server list up to date";
    case Steps::update_serverlist_error: return "launch: server list download failed, using the stored one";
    case Steps::wait_for_login_gui: return "launch: entering the game";
    default: return fmt::format("launch: step {}", eventId);
  }
}

// The unit is chosen by whole bytes: 1023 prints as "1023 B", 1536 as "1.50 KB". MB is the largest
// unit, so 5 GB prints as "5120.00 MB".
std::string LaunchConsole::Size(std::int64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  if (bytes < 1024 * 1024) return fmt::format("{:.2f} KB", static_cast<double>(bytes) / 1024.0);
  return fmt::format("{:.2f} MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

std::string LaunchConsole::Duration(double seconds) {
  // The limits also keep the cast below defined, since a NaN or a huge value does not fit a long
  // long.
  if (!std::isfinite(seconds) || seconds < 0.0 || seconds > 1e9) return "?";
  // Rounded up: "0 s left" only once nothing is left.
  const auto s = static_cast<long long>(std::ceil(seconds));
  // The unit is chosen after rounding up, so 59.2 becomes 60 and prints as "1 min 00 s", never "60
  // s". From an hour on the seconds are dropped: 3725 prints as "1 h 02 min".
  if (s < 60) return fmt::format("{} s", s);
  if (s < 3600) return fmt::format("{} min {:02} s", s / 60, s % 60);
  return fmt::format("{} h {:02} min", s / 3600, (s % 3600) / 60);
}

// For 3 MB of 8 MB at 1 MB/s the fraction is 0.375, which gives 7 of 20 marks (7.5 rounded down),
// " 37%" and "5 s left". Without a total the bar stays empty, and the percentage, total and time
// left show a question mark.
std::string LaunchConsole::ProgressLine(const std::string& name, std::int64_t curBytes, std::int64_t totalBytes,
                                        double rate) {
  const bool known = totalBytes > 0;
  // The clamp keeps filled between 0 and kBarWidth. With more bytes than the total, kBarWidth -
  // filled would go negative and turn into a huge string length.
  const double fraction = known ? std::clamp(static_cast<double>(curBytes) / static_cast<double>(totalBytes), 0.0, 1.0) : 0.0;
  // Rounded down, as the percentage is, so the bar is full only at the end: 995 of 1000 bytes give
  // 19 marks and 99%.
  const int filled = static_cast<int>(std::floor(fraction * kBarWidth));
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
  const std::string percent = known ? fmt::format("{:3}%", static_cast<int>(std::floor(fraction * 100.0))) : "  ?%";
  const std::string speed = rate > 0.0 ? Size(static_cast<std::int64_t>(rate)) + "/s" : "? B/s";
  std::string left;
  // Tested before the rate, so a finished transfer says "done" even when its rate is unknown.
  if (known && curBytes >= totalBytes) {
    left = "done";
  } else if (known && rate > 0.0) {
    left = Duration(static_cast<double>(totalBytes - curBytes) / rate) + " left";
  } else {
    left = "? left";
  }
  return fmt::format("update: {} [{}] {}  {} / {}  {}  {}", OneLine(name), bar, percent, Size(curBytes),
                     known ? Size(totalBytes) : std::string("?"), speed, left);
}

void LaunchConsole::OnLaunchStep(int eventId) {
  if (std::optional<std::string> line = StepLine(eventId)) m_sink(*line);
}

void LaunchConsole::OnLaunchPanel(const engine::GameObject& panel, bool shown) {
  if (!EndsWith(panel.GetName(), "Dialog")) return;
  const int id = panel.GetInstanceID();
  if (!shown) {
    // A close is printed only for a dialog whose showing was printed. Erasing the entry also makes
    // the next showing print again, even with the same texts.
    if (m_shownDialogs.erase(id) > 0) m_sink(fmt::format("dialog {} closed", OneLine(panel.GetName())));
    return;
  }
  std::vector<std::string> parts;
  // ShownWithin does the filtering, and it leaves out the panel's own state, so the texts are
  // found whether or not the panel is active yet.
  for (const engine::Text* text : panel.GetComponentsInChildren<engine::Text>(true)) {
    const engine::GameObject* object = text->GetGameObject();
    if (!ShownWithin(object, panel) || text->GetText().empty()) continue;
    std::string part = OneLine(text->GetText());
    // Choices show their state: "[x] A", "[ ] B".
    if (const engine::Toggle* toggle = ToggleWithin(object, panel)) part = (toggle->IsOn() ? "[x] " : "[ ] ") + part;
    parts.push_back(std::move(part));
  }
  std::string line = "dialog " + OneLine(panel.GetName());
  for (std::size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? ": " : " | ") + parts[i];
  // Shown again while open: printed again only when what it says changed.
  const auto [it, added] = m_shownDialogs.emplace(id, line);
  // emplace leaves an existing entry alone, so it->second is still the line printed last for this
  // dialog.
  if (!added && it->second == line) return;
  it->second = line;
  m_sink(line);
}

void LaunchConsole::OnLaunchProgress(int /*type*/, const std::string& name, std::int64_t curBytes,
                                     std::int64_t totalBytes, std::int64_t speed) {
  const double now = m_clock();
  // The first report of a name makes an entry with printed false, which lets its line through at
  // once.
  Transfer& t = m_transfers[name];
  // A download of the same package that starts over (a retry, a new run) is a new transfer.
  if (t.printed && (curBytes < t.printedBytes || (t.complete && curBytes < totalBytes))) t = Transfer{};
  const bool complete = totalBytes > 0 && curBytes >= totalBytes;
  // The last line is out, so further reports of the finished package are dropped until one with
  // fewer bytes starts a new transfer.
  if (t.complete) return;
  // A complete transfer skips the wait. Of unfinished reports at 0.0, 0.4 and 1.1 s the first and
  // third print; the bytes of the second count towards the third's rate, because the printed
  // figures move only with a printed line.
  if (t.printed && !complete && now - t.printedAt < kProgressInterval) return;
  // The rate over the bytes since the last line; the downloader's own average for the first.
  double rate = static_cast<double>(std::max<std::int64_t>(speed, 0));
  // From 1 MB at 10 s to 3 MB at 12 s gives 1 MB/s. The time test rules out a division by zero
  // when the first and last lines come at the same clock reading.
  if (t.printed && now > t.printedAt) rate = static_cast<double>(curBytes - t.printedBytes) / (now - t.printedAt);
  m_sink(ProgressLine(name, curBytes, totalBytes, rate));
  t.printed = true;
  t.printedAt = now;
  t.printedBytes = curBytes;
  t.complete = complete;
}

}  // namespace kxapp

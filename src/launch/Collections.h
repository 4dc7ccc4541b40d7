#pragma once
// Telemetry reports: each kind is a collection with an on/off switch kept in the preference store;
// a report is one SDK message {"eventName": ..., "eventData": {flat map of strings}}. Reports are
// fire-and-forget: a report whose switch is off is dropped with a log line, nothing is queued.
// Start-up steps go out at most once per application version, attribution events at most once per
// installation. Main thread only.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kx {

// The event data in the order its keys are sent.
using CollectionData = std::vector<std::pair<std::string, std::string>>;

class BaseCollection {
 public:
  virtual ~BaseCollection() = default;

  // The report is sent.
  bool bSwitch = false;
  // A switch change applies at once; otherwise only from the next process start.
  bool bImmediateEffect = false;

  // The preference key of the switch.
  virtual std::string GetPrefKey() const { return m_prefKey; }
  // Stores the switch (1 or 0); applies it now only with bImmediateEffect.
  void SetSwitch(bool isOpen);
  // The stored switch when there is one, else the default.
  bool GetSwitchConf(bool defultValue) const;
  // Serialises {"eventName": eventName, "eventData": data}, logs it and sends it through the SDK
  // proxy. A text that is not valid UTF-8 cannot be serialised: the report is dropped with an error.
  static void Send(const std::string& eventName, const CollectionData& data);

 protected:
  BaseCollection(std::string prefKey, bool switchDefaultValue, bool immediateEffect);

 private:
  std::string m_prefKey;
};

class StartupCollection : public BaseCollection {
 public:
  StartupCollection();
  // Sends the step once per application version (and only with the switch on).
  void Report(int eventId);
  // True when the step is to be sent: it was not yet recorded for the running version, and is
  // recorded now ("<version>|id|id...", a record of another version starts over).
  static bool CheckIsNeedSendAndRecordEvents(int eventId);
  // Distinct steps recorded per version at most; later new steps are dropped with a warning.
  static constexpr std::size_t MaxRecordedSteps = 1024;
  // Tests: the recorded list is read again on next use, as in a new process.
  static void ResetRecorded();
};

class PatchCollection : public BaseCollection {
 public:
  PatchCollection();
  // Sends the patch fields with the state; ExtraParam is cleared after sending.
  void Report(int processState);

  int EventType = 0;
  std::string PatchId;
  std::string PatchUrl;
  std::string ExtraParam;
};

class ExceptionCollection : public BaseCollection {
 public:
  ExceptionCollection();
  // Sends the error and clears its three fields.
  void Report();

  std::string ErrorCode;
  std::string ErrorInfo;
  std::string ErrorUrl;
};

class PageEventCollection : public BaseCollection {
 public:
  PageEventCollection();
  // Sends the page event; PageId and ButtonId are cleared, the rest carries to the next report.
  void Report();

  std::string PageId;
  std::string ButtonId;
  std::string ExtraParam;
  std::string PPI;
  std::string Url;
};

class FullCollection : public BaseCollection {
 public:
  FullCollection();
  // Sends the behaviour event and clears its four fields.
  void Report();

  std::string ModuleId;
  std::string PageId;
  std::string ButtonId;
  std::string ExtraParam;
};

class GameAFCollection : public BaseCollection {
 public:
  GameAFCollection();
  // Sends event_name with {"selfEventName": event_args} once per installation, whatever the switch.
  void Report(const std::string& event_name, const std::string& event_args);
};

}  // namespace kx

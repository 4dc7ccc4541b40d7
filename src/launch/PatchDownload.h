#pragma once
// One patch fetched whole from the delivery node chosen for patches: its size asked for with a HEAD,
// the file resumed from its partial copy (Path + ".tmp") by ranged GETs, moved into place once
// complete and flushed, then verified by CRC-32. Writes, the flush and the CRC run on threads beside
// the frame, so no frame waits for the disk. The update runs
// these tasks on its own component, one patch at a time; stopping the component's tasks releases
// the request and closes the file.
//
// A chunk is written only from a 206 whose Content-Range starts at the byte asked for, or from a
// 200 to a request from byte 0; a 200 to a request from a later byte starts the partial file again
// from 0. Nothing of an error page is written, nor anything past the announced size; a partial file
// longer than the patch is deleted and fetched again from 0. A GET that moves less than a byte a
// second for 60 s is ended as failed and retried like any failed GET.

#include <cstdint>
#include <functional>
#include <string>

#include "launch/ListenerHandle.h"
#include "engine/core/Task.h"
#include "launch/IUpdateListener.h"
#include "launch/ResPkg.h"

namespace kx {

class PatchDownload {
 public:
  static constexpr int kHeadAttempts = 3;
  static constexpr int kHeadTimeoutSeconds = 10;
  static constexpr std::int64_t kStallSeconds = 60;  // a GET under a byte a second this long fails

  // A failed request for the telemetry's network-error report: the error address ("HEAD:" or
  // "GET:" + address), the response code and the request's error.
  using NetworkErrorReport = std::function<void(const std::string& errorUrl, long code, const std::string& error)>;

  struct Context {
    ListenerHandle<IUpdateListener> listener;
    std::string patchBase;   // ends with "/": the address is patchBase + "/" + Name + "?v=" + cdnVersion
    std::string cdnVersion;
    NetworkErrorReport report;  // may be empty
  };

  static std::string AddressOf(const Patch& patch, const Context& context) {
    return context.patchBase + "/" + patch.Name + "?v=" + context.cdnVersion;
  }

  // Ends with patch->Ready set when the file is in place and its CRC matches.
  static engine::Task DownloadPatch(PatchPtr patch, Context context);
  // patch->CurCrc = the CRC-32 of the file at Path, or 0 without one.
  static engine::Task GenCrc(PatchPtr patch);
};

}  // namespace kx

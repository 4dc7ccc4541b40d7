/*
 * Defines the process's one observer slot, empty until somebody sets it.
 */
#include "launch/LaunchObserver.h"

namespace kx {

ListenerHandle<ILaunchObserver> LaunchObserver::Current;

}  // namespace kx

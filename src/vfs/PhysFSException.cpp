/*
 * Captures the native library's last error text at construction time.
 */
#include "vfs/PhysFSException.h"

#include "native/physfs/Physfs.h"

namespace kx {

PhysFSException::PhysFSException() : IOException(native::physfs::LastError()) {}

}  // namespace kx

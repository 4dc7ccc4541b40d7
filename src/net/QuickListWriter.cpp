/*
 * Resolves each write's slot through Slot, which does the checking.
 */
#include "net/QuickListWriter.h"

#include "core/Exceptions.h"

namespace kx {

Value& QuickListWriter::At(std::int32_t index) { return Slot(index); }

}  // namespace kx

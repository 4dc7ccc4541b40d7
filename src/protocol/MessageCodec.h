#pragma once
// Message bodies in and out: parsing a received body into its message, and writing a client request.
//
// Parsing drops what the protocol does not keep: fields the schema does not declare are discarded
// after the parse, so a decoded message re-encodes to its declared fields only. A body that does not
// parse (malformed, or a string field that is not valid UTF-8, which the generated C++ code refuses
// whole) yields no message and one error line naming the message class.
//
// Writing a request normalises -0.0 to +0.0 in every float and double field first (sub-messages and
// lists included), so -0.0 is not written, as the protocol has it; the generated code would write it.
// The caller's message is left as it is.
//
// Every operation may run on any thread at once; a message itself is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/ProtocolMessages.h"

namespace kx {

class MessageCodec {
 public:
  // The body of a received frame, parsed with its opcode's class. Null when the opcode has no parser
  // (no log line: such frames are dropped silently) or when the body does not parse (an error line).
  static MessagePtr ParseBody(int opcode, std::span<const std::uint8_t> body);

  // The bytes parsed as a message of the prototype's class; null, with an error line, when they do
  // not parse.
  static MessagePtr Parse(const google::protobuf::Message& prototype, std::span<const std::uint8_t> body);

  template <class T>
  static std::shared_ptr<const T> Parse(std::span<const std::uint8_t> body) {
    return std::static_pointer_cast<const T>(Parse(T::default_instance(), body));
  }

  // The exact number of bytes SerializeRequest writes for the request.
  static std::size_t RequestSize(const google::protobuf::Message& request);

  // Writes the request's body at the start of the buffer and returns its size; ArgumentException
  // ("buffer") when the buffer is shorter than RequestSize.
  static std::size_t SerializeRequest(const google::protobuf::Message& request, std::span<std::uint8_t> buffer);
  static std::vector<std::uint8_t> SerializeRequest(const google::protobuf::Message& request);

  // True when a float or double field anywhere in the message holds -0.0.
  static bool HasNegativeZero(const google::protobuf::Message& message);
  // Sets every float and double field holding -0.0 to +0.0, recursively.
  static void NormaliseNegativeZero(google::protobuf::Message& message);
};

}  // namespace kx

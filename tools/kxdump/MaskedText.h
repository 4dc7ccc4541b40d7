#pragma once
// A message as readable text for people, with login secrets (passwords, session ids and tokens)
// replaced by "***" so a dump can be shared.

#include <string>

#include <google/protobuf/message.h>

namespace kxdump {

class MaskedText {
 public:
  // The text form, one field per line, each line indented by indent spaces; strings as UTF-8.
  static std::string Of(const google::protobuf::Message& message, int indent = 0);

  // True when the message's class holds a field that Of masks (its raw bytes carry a secret).
  static bool CarriesSecrets(const google::protobuf::Descriptor* type);
};

}  // namespace kxdump

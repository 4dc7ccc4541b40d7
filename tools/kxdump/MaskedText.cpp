/*
 * Prints a protobuf message as text while swapping listed login fields for a fixed mask. Of first
 * walks the message's descriptor and hooks a mask onto the printer for the secret fields it meets,
 * then prints and indents the result. CarriesSecrets walks descriptors with the same name list and
 * depth limit, so both agree on which types are affected.
 */
#include "kxdump/MaskedText.h"

#include <google/protobuf/text_format.h>

#include <array>
#include <memory>
#include <string_view>

namespace kxdump {

namespace {

// Full names, package and message included, so a field merely called Token in another message is
// printed as it is.
constexpr std::array<std::string_view, 5> SECRET_FIELDS = {
    "KXEngineProtocol.LoginRequestMsg.AccountToken",
    "KXEngineProtocol.LoginRequestMsg.LoginToken",
    "KXEngineProtocol.LoginRequestWithSessionMsg.SessionId",
    "KXEngineProtocol.LoginRequestWithSessionMsg.ReconnectToken",
    "KXEngineProtocol.LoginTokenMsg.Token",
};

bool IsSecret(const google::protobuf::FieldDescriptor* field) {
  for (std::string_view name : SECRET_FIELDS) {
    if (field->full_name() == name) return true;
  }
  return false;
}

class MaskPrinter : public google::protobuf::TextFormat::FastFieldValuePrinter {
 public:
  void PrintString(const std::string& /*value*/,
                   google::protobuf::TextFormat::BaseTextGenerator* generator) const override {
    // The quotes are part of the literal because this call replaces the printer's whole output for
    // the value.
    generator->PrintLiteral("\"***\"");
  }
};

// Registers the mask for every secret field the message can reach.
void RegisterMasks(google::protobuf::TextFormat::Printer& printer, const google::protobuf::Descriptor* type, int depth) {
  // Message types can contain themselves, directly or through others; this limit is what ends the
  // recursion.
  if (depth > 16) return;
  for (int i = 0; i < type->field_count(); ++i) {
    const google::protobuf::FieldDescriptor* field = type->field(i);
    if (IsSecret(field)) {
      // The printer owns a printer it registers; a field reached twice is registered once.
      auto mask = std::make_unique<MaskPrinter>();
      // A second registration for the same field returns false and leaves ownership here, so the
      // unique_ptr frees the spare mask.
      if (printer.RegisterFieldValuePrinter(field, mask.get())) mask.release();
    }
    if (field->message_type() != nullptr) RegisterMasks(printer, field->message_type(), depth + 1);
  }
}

bool ReachesSecret(const google::protobuf::Descriptor* type, int depth) {
  if (depth > 16) return false;
  for (int i = 0; i < type->field_count(); ++i) {
    const google::protobuf::FieldDescriptor* field = type->field(i);
    if (IsSecret(field)) return true;
    if (field->message_type() != nullptr && ReachesSecret(field->message_type(), depth + 1)) return true;
  }
  return false;
}

}  // namespace

std::string MaskedText::Of(const google::protobuf::Message& message, int indent) {
  google::protobuf::TextFormat::Printer printer;
  printer.SetUseUtf8StringEscaping(true);
  RegisterMasks(printer, message.GetDescriptor(), 0);
  std::string text;
  printer.PrintToString(message, &text);
  if (indent <= 0) return text;
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  std::string out;
  std::size_t start = 0;
  // Each pass copies one line with its newline. Text ending in a newline gets no padding after it,
  // because start then equals the size.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
    out += pad;
    out.append(text, start, stop - start);
    start = stop;
  }
  return out;
}

bool MaskedText::CarriesSecrets(const google::protobuf::Descriptor* type) {
  return ReachesSecret(type, 0);
}

}  // namespace kxdump

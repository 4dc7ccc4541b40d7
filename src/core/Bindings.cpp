// Core classes that scripts use: the Logger's log calls, GameConvert, CRC32, MD5 and TimeUtil.

#include "core/CRC32.h"
#include "core/GameConvert.h"
#include "core/Logger.h"
#include "core/MD5.h"
#include "core/TimeUtil.h"
#include "script/binding/Bind.h"

namespace kx {

namespace {

using lua::Params;
using lua::Pick;
using Text = GameConvert::Text;

// Through the build switches, as C++ callers go: a level switched off costs a script nothing.
void BindLogger(lua::Binder& binder) {
  using Context = const engine::Object*;
  // The log calls are macros and have no address to bind, hence the lambdas. An Overload carries
  // no name and adds a form to the StaticMethod before it, so moving one below another
  // StaticMethod would attach it to the wrong name. The context comes last in the plain forms but
  // first in the format forms, where the arguments take up the rest of the call.
  binder.StaticClass("Logger")
      .StaticMethod("LogDebug", [](const Value& message) { KX_LOGGER_DEBUG(message); })
      .Overload([](const Value& message, Context context) { KX_LOGGER_DEBUG(message, context); })
      .StaticMethod("LogDebugFormat", [](std::string_view format, const Params& args) {
        KX_LOGGER_DEBUG_FORMAT(format, args.values);
      })
      .Overload([](Context context, std::string_view format, const Params& args) {
        KX_LOGGER_DEBUG_FORMAT(context, format, args.values);
      })
      .StaticMethod("Log", [](const Value& message) { KX_LOGGER_LOG(message); })
      .Overload([](const Value& message, Context context) { KX_LOGGER_LOG(message, context); })
      .StaticMethod("LogFormat", [](std::string_view format, const Params& args) { KX_LOGGER_LOG_FORMAT(format, args.values); })
      .Overload([](Context context, std::string_view format, const Params& args) {
        KX_LOGGER_LOG_FORMAT(context, format, args.values);
      })
      .StaticMethod("LogWarning", [](const Value& message) { KX_LOGGER_WARNING(message); })
      .Overload([](const Value& message, Context context) { KX_LOGGER_WARNING(message, context); })
      .StaticMethod("LogWarningFormat", [](std::string_view format, const Params& args) {
        KX_LOGGER_WARNING_FORMAT(format, args.values);
      })
      .Overload([](Context context, std::string_view format, const Params& args) {
        KX_LOGGER_WARNING_FORMAT(context, format, args.values);
      })
      .StaticMethod("LogError", [](const Value& message) { KX_LOGGER_ERROR(message); })
      .Overload([](const Value& message, Context context) { KX_LOGGER_ERROR(message, context); })
      .StaticMethod("LogErrorFormat", [](std::string_view format, const Params& args) {
        KX_LOGGER_ERROR_FORMAT(format, args.values);
      })
      .Overload([](Context context, std::string_view format, const Params& args) {
        KX_LOGGER_ERROR_FORMAT(context, format, args.values);
      });
}

// A boxed value first: a number goes to the value form (as a boxed number would), a string or nil
// to the text form, which fits them exactly.
void BindGameConvert(lua::Binder& binder) {
  // The split character comes as a one-character string or as its code.
  auto splitOf = [](std::string_view split) -> char {
    // An empty string is refused as well, and so is a character that takes several bytes in UTF-8,
    // because the size counts bytes: "," passes, while a full-width comma has size 3 and throws.
    if (split.size() != 1) throw ArgumentException("the split character must be one character", "split");
    return split[0];
  };
  // Pick names the signature wanted, since the address of an overloaded function is ambiguous by
  // itself. The instantiations with Value are templates and are chosen by their argument instead.
  // Within each name the order of registration matters: with the text form ahead of the boxed one,
  // a number that can be read as text could be taken by it.
  binder.StaticClass("GameConvert")
      .StaticMethod("StringConvert", &GameConvert::StringConvert)
      .StaticMethod("BoolConvert", &GameConvert::BoolConvert<Value>)
      .Overload(Pick<bool(Text, bool)>(&GameConvert::BoolConvert))
      .Overload(Pick<bool(int)>(&GameConvert::BoolConvert))
      .StaticMethod("IntConvert", &GameConvert::IntConvert<Value>)
      .Overload(Pick<int(Text, int)>(&GameConvert::IntConvert))
      .Overload(Pick<int(std::int64_t)>(&GameConvert::IntConvert))
      .Overload(Pick<int(double)>(&GameConvert::IntConvert))
      .StaticMethod("LongConvert", &GameConvert::LongConvert<Value>)
      .Overload(Pick<std::int64_t(Text, std::int64_t)>(&GameConvert::LongConvert))
      .Overload(Pick<std::int64_t(std::int64_t)>(&GameConvert::LongConvert))
      .Overload(Pick<std::int64_t(double)>(&GameConvert::LongConvert))
      .StaticMethod("FloatConvert", &GameConvert::FloatConvert<Value>)
      .Overload(Pick<float(Text, float)>(&GameConvert::FloatConvert))
      .Overload(Pick<float(std::int64_t)>(&GameConvert::FloatConvert))
      .Overload(Pick<float(double)>(&GameConvert::FloatConvert))
      .StaticMethod("DoubleConvert", &GameConvert::DoubleConvert<Value>)
      .Overload(Pick<double(Text, double)>(&GameConvert::DoubleConvert))
      .Overload(Pick<double(std::int64_t)>(&GameConvert::DoubleConvert))
      .Overload(Pick<double(double)>(&GameConvert::DoubleConvert))
      .StaticMethod("Vector3Convert", [splitOf](Text value, std::string_view split) {
        // splitOf is captured by copy because scripts call this lambda long after BindGameConvert
        // has returned, when a reference to the local would dangle. The char overload that follows
        // serves callers that pass the character's code.
        return GameConvert::Vector3Convert(value, splitOf(split));
      })
      .Overload(Pick<engine::Vector3(Text, char)>(&GameConvert::Vector3Convert))
      .Overload([](const std::vector<std::string>& pieces) {
        // The span only views the vector, which lives until the call returns, so no piece is
        // copied here.
        return GameConvert::Vector3Convert(std::span<const std::string>(pieces));
      })
      .StaticMethod("ColorConvert", [splitOf](Text value, std::string_view split) {
        // Same pair of forms as Vector3Convert: a string split is checked by splitOf first, a
        // character code goes straight to the C++ function.
        return GameConvert::ColorConvert(value, splitOf(split));
      })
      .Overload(&GameConvert::ColorConvert)
      .StaticMethod("ColorConvertFor16", &GameConvert::ColorConvertFor16)
      .StaticMethod("StringSplit", [splitOf](Text value, std::string_view split) {
        // A bad split throws before StringSplit sees the text, so a script gets an
        // ArgumentException and not a list of wrong pieces.
        return GameConvert::StringSplit(value, splitOf(split));
      })
      .Overload(&GameConvert::StringSplit);
}

void BindChecksums(lua::Binder& binder) {
  // Scripts can feed a checksum in pieces on one instance: Update for each piece, then Final.
  // Final leaves the running value alone, so more data may follow it, and Reset is needed before
  // unrelated data. With nothing fed, Final gives 0, the complement of 0xFFFFFFFF. Only the array
  // form of GetCRC32 is bound; the other overload takes a C++ stream.
  binder.Class<CRC32>("CRC32")
      .Ctor<>()
      .Method("Reset", &CRC32::Reset)
      .Method("Update", &CRC32::Update)
      .Method("Final", &CRC32::Final)
      .StaticMethod("GetCRC32", Pick<std::uint32_t(std::span<const std::uint8_t>)>(&CRC32::GetCRC32));

  binder.StaticClass("MD5").StaticMethod("MD5UTF8String", &MD5::MD5UTF8String);

  // Lua compares two userdata by identity unless they have an __eq metamethod, so without this one
  // two separate objects holding the same time would be unequal in a script.
  binder.Struct<DateTime>("DateTime")
      .Ctor<>()
      .Field("milliseconds", &DateTime::milliseconds)
      .Field("isUtc", &DateTime::isUtc)
      .Method("__eq", [](const DateTime& a, const DateTime& b) { return a == b; });
  binder.StaticClass("TimeUtil")
      .StaticMethod("GetCurUnixTime", &TimeUtil::GetCurUnixTime)
      .StaticMethod("ToUnixTime", &TimeUtil::ToUnixTime)
      .StaticMethod("FromUnixTime", &TimeUtil::FromUnixTime)
      .StaticMethod("Double2Time", &TimeUtil::Double2Time)
      .StaticMethod("GetCurrentMillSecondTime", &TimeUtil::GetCurrentMillSecondTime)
      .StaticMethod("Now", &TimeUtil::Now)
      .StaticMethod("UtcNow", &TimeUtil::UtcNow);
}

}  // namespace

// The one function here with external linkage; the three helpers it runs are private to this
// source file, so a new group of core classes has to be called from here to reach scripts.
void RegisterCoreBindings(lua::Binder& binder) {
  BindLogger(binder);
  BindGameConvert(binder);
  BindChecksums(binder);
}

}  // namespace kx

# Third-party libraries, all from Debian packages (scripts/setup installs them).
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(RapidJSON REQUIRED)

# Debian's RapidJSON config exposes only variables; wrap it as a target.
if(NOT TARGET kx::rapidjson)
  add_library(kx::rapidjson INTERFACE IMPORTED)
  set_target_properties(kx::rapidjson PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${RAPIDJSON_INCLUDE_DIRS}"
    INTERFACE_COMPILE_DEFINITIONS "RAPIDJSON_HAS_STDSTRING=1")
endif()

if(KX_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KX_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

find_package(PkgConfig REQUIRED)
find_package(Protobuf REQUIRED)                  # libprotobuf + protoc, for the wire messages
pkg_check_modules(PHYSFS REQUIRED IMPORTED_TARGET physfs)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
# Lua 5.4 built as C++, so a Lua error unwinds C++ destructors.
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4-c++)
# The page view's small JavaScript machine for the scripts handed to it.
pkg_check_modules(DUKTAPE REQUIRED IMPORTED_TARGET duktape)
# XML configuration tables.
find_package(pugixml CONFIG REQUIRED)

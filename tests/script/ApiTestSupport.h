#pragma once
// A fresh engine and a Lua state over the default binder, for the script API and utility tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "ScriptTestSupport.h"

namespace apitest {

class ApiScriptTest : public scripttest::SystemScriptTest {};

}  // namespace apitest

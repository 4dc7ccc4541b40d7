#pragma once
// What a Bindings.cpp includes: the builders and every conversion the registrations may need.

#include "script/binding/Binder.h"
#include "script/binding/Call.h"
#include "script/binding/ClassBuilder.h"
#include "script/binding/LuaRef.h"
#include "script/binding/Registrations.h"
#include "script/binding/ScriptEvent.h"
#include "script/binding/Stack.h"
#include "script/binding/TypeToken.h"

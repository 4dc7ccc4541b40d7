// The members of the configuration classes and the small helpers that scripts see.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

const Exposed kRows[] = {
    // config: the Language component's pairs
    {"Language", "languageVos", kField},
    {"LanguageVo", "New", kCtor}, {"LanguageVo", "text", kField}, {"LanguageVo", "value", kField},
    // config: trajectory rows
    {"TrajectoryCfg", "New", kCtor}, {"TrajectoryCfg", "ID", kField}, {"TrajectoryCfg", "Data", kField},
    {"TrajectoryCfg", "Type", kField},
    // core: callbacks from script functions
    {"CallBackCreateUtil", "GetActionObjectCallBack", kStatic}, {"CallBackCreateUtil", "GetTweenCallBack", kStatic},
};

TEST(ConfigCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace

// What the SDK door and the image picker expose to scripts.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;

const kxtest::Exposed kRows[] = {
    {"SDKProxyManager", "Initialize", kStatic},
    {"SDKProxyManager", "Deinitialize", kStatic},
    {"SDKProxyManager", "Send", kStatic},
    {"SDKProxyManager", "FinalizeHandler", kStatic},
    {"SDKProxyManager", "Get", kStatic},
    {"SDKProxyManager", "Set", kStatic},
    {"SDKProxyManager", "go", kStaticProp},
    {"SDKProxyManager", "onMsgFromSDKProxy", kEvent},
    {"ImagePicker", "onResult", kField},
    {"ImagePicker", "Open", kMethod},
    {"ImagePicker", "OnImagePickerResult", kMethod},
};

TEST(PlatformCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace

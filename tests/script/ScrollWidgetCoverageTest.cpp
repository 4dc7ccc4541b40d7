// The scroll widgets that scripts see: the virtualised list and its items, paged scrolling with
// its two events.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// Holds a table of class, member and kind triples for the scroll widgets and passes it whole to
// kxtest::ExpectExposed in one test. The names are plain strings, so a binding that is renamed or
// dropped still compiles and can show up only when the test runs; a name must be spelled here
// exactly as scripts spell it. The kind is part of the claim: ScrollPage's two event members are
// rows of kind kProp, while its tuning values are kField. Both event types have rows of their own,
// with Add and Remove as methods and Count as a property.
const Exposed kRows[] = {
    {"ScrollPage", "RegisterPageChangeEvent", kMethod}, {"ScrollPage", "RegisterScrollValueChangeEvent", kMethod},
    {"ScrollPage", "GetCurrentPageIndex", kMethod},     {"ScrollPage", "ScrollToPage", kMethod},
    {"ScrollPage", "ScrollToNextPage", kMethod},        {"ScrollPage", "ScrollToPreviousPage", kMethod},
    {"ScrollPage", "OnBeginDrag", kMethod},             {"ScrollPage", "OnEndDrag", kMethod},
    {"ScrollPage", "OnPageChanged", kProp},             {"ScrollPage", "OnScrollValueChanged", kProp},
    {"ScrollPage", "smooting", kField},                 {"ScrollPage", "turnThreshold", kField},
    {"ScrollPage", "locatePage", kField},
    {"PageChangeEvent", "Add", kMethod},                {"PageChangeEvent", "Remove", kMethod},
    {"PageChangeEvent", "Count", kProp},                {"ScrollValueChangeEvent", "Add", kMethod},
    {"ScrollValueChangeEvent", "Remove", kMethod},      {"ScrollValueChangeEvent", "Count", kProp},
    {"UIVerticalList", "Init", kMethod},                {"UIVerticalList", "SetItemPrefab", kMethod},
    {"UIVerticalList", "SetUpdateFunc", kMethod},       {"UIVerticalList", "SetPageFunc", kMethod},
    {"UIVerticalList", "SetBottomFunc", kMethod},       {"UIVerticalList", "SetSelectedEffect", kMethod},
    {"UIVerticalList", "SetSelectedEffect2", kMethod},  {"UIVerticalList", "GetSelectedEffect", kMethod},
    {"UIVerticalList", "GetSelectedEffect2", kMethod},  {"UIVerticalList", "OpenClick", kMethod},
    {"UIVerticalList", "OpenEmptyClick", kMethod},      {"UIVerticalList", "UpdateDataCount", kMethod},
    {"UIVerticalList", "SetSelectedIndex", kMethod},    {"UIVerticalList", "SetConetntPosY", kMethod},
    {"UIVerticalList", "GetConetntPosY", kMethod},      {"UIVerticalList", "GetSelectedIndex", kMethod},
    {"UIVerticalList", "GetSelectedItem", kMethod},     {"UIVerticalList", "GetRow", kMethod},
    {"UIVerticalList", "SetSelectPos", kMethod},        {"UIVerticalList", "GetContentTopItemIndex", kMethod},
    {"UIVerticalList", "OnBeginDrag", kMethod},
    {"UIListItem", "GetTransform", kMethod},            {"UIListItem", "GetDataIndex", kMethod},
    {"UIListItem", "GetClickPos", kMethod},             {"UIListItem", "SetValues", kMethod},
    {"UIListItem", "SetXY", kMethod},                   {"UIListItem", "SetX", kMethod},
    {"UIListItem", "SetY", kMethod},                    {"UIListItem", "GetPos", kMethod},
    {"UIListItem", "GetXPos", kMethod},                 {"UIListItem", "GetYPos", kMethod},
    {"UIListItem", "SetActive", kMethod},               {"UIListItem", "Destory", kMethod},
};

// The table goes in without a count or a list of classes, so a newly bound member needs one more
// row above and no change here. Plain TEST is used because the check takes no fixture state from
// this file.
TEST(ScrollWidgetCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace

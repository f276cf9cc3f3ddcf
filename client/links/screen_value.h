// The value of a screen link: a screen index (optional sign, decimal) and
// then parameters in any order, each introduced by "&": "&id=", "&client_id=",
// "&name=" (texts, each cut at the next "&"), "&duplicate" (a flag) and
// "&tab=" (a notebook page). Pure, so that a table tests it.
#pragma once

#include <string>

namespace Varnock {

// Screens 0-14; 10-12 show an item found in a listing, so they need an id.
inline constexpr int kScreenLast = 14;
inline constexpr int kScreenFirstListedItem = 10;
inline constexpr int kScreenLastListedItem = 12;
// A listed-item screen without an id.
inline constexpr int kErrorInvalidName = 123;

struct ScreenRequest {
    int index = 0;
    bool numbersFit = true;  // false when the index or the tab does not fit an int
    std::string id;
    std::string clientId;
    std::string name;
    bool duplicate = false;
    int tab = 0;
};

ScreenRequest ParseScreenValue(const std::string& value);

// 87 for a number that does not fit or an index outside 0-14, 123 for a
// listed-item screen without an id, else 0.
int CheckScreenRequest(const ScreenRequest& request);

// The line written to standard output for every screen link.
std::string ScreenRequestLine(const ScreenRequest& request);

}  // namespace Varnock

// Comparison of protocol texts (host names, link schemes) ignoring ASCII case.
#pragma once

#include <string_view>

namespace Varnock {

// 0 when equal ignoring ASCII case, 1 when the lengths differ, -1 when a
// byte differs. Two empty texts are equal.
int CompareNoCase(std::string_view a, std::string_view b);

}  // namespace Varnock

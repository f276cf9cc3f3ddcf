/*
 * Compares byte by byte, folding only A to Z, so bytes outside ASCII must match exactly and the
 * locale plays no part.
 */
#include "vault/no_case.h"

namespace Varnock {
namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

int CompareNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return 1;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return -1;
    }
    return 0;
}

}  // namespace Varnock

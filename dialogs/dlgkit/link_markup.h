// The markup of link controls: anchors <a href="…" id="…">text</a> (tag and
// attribute names in any case, whitespace after "a", values in double or
// single quotes or bare). Everything else, other tags, an anchor tag without
// its closing ">", a stray "</a>", "&", is text as written. An anchor left
// open runs to the end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Dlgkit {

struct LinkMarkupRun {
    std::wstring text;
    int link = -1;  // index into links, or -1 for plain text
};

struct LinkMarkupItem {
    std::wstring id;
    std::wstring href;
};

struct LinkMarkup {
    std::vector<LinkMarkupRun> runs;
    std::vector<LinkMarkupItem> links;
    std::wstring PlainText() const;
};

LinkMarkup ParseLinkMarkup(std::wstring_view markup);

}  // namespace Dlgkit

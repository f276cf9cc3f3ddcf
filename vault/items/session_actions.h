// The file actions of one access session, and the folding of the low-level
// steps a vault client takes around its temporary files ("~ZR.TMP") into the
// actions a user recognises.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Varnock {

enum SessionActionCode : int32_t {
    kActionCreated = 1,
    kActionRemoved = 2,
    kActionDownloaded = 3,
    kActionModified = 4,
    kActionWritten = 5,
    kActionMoved = 6,
    kActionCopied = 7,
    kActionTo = 8,  // the target of the move or copy before it
};

struct SessionActionRecord {
    std::string path;
    uint64_t time = 0;
    int32_t action_code = 0;
    std::string action_text;
};

// The text of an action code: "Created" ... "To", "Unknown" for others.
std::string ActionText(int32_t code);
// Folds the steps a vault client takes around its temporary files into the
// actions a user recognises ("Updated", "Uploaded", "Created"), appending to
// `out`.
void FoldSessionActions(const std::vector<SessionActionRecord>& raw, std::vector<SessionActionRecord>& out);

}  // namespace Varnock

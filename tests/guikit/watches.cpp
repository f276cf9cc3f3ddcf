// Turns wx asserts, wx error logs and GLib warnings and criticals into test
// failures, so a dialog that misuses the toolkit cannot pass.
#include <glib.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/log.h>

#include <string>

#include "tests/guikit/guikit.h"
#include "tests/guikit/harness.h"

namespace Guikit {

void Fail(const std::string& what) {
    ADD_FAILURE() << what;
}

std::vector<std::string> FailuresOf(const std::function<void()>& body) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        body();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

namespace {

GLogWriterOutput WriteGlibLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
        std::string domain = "?", message;
        for (gsize i = 0; i < count; ++i) {
            std::string key = fields[i].key;
            if (fields[i].length != -1) continue;  // binary fields
            if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
            if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
        }
        const char* kind = (level & G_LOG_LEVEL_WARNING) ? "warning" : "critical";
        Fail("GLib " + std::string(kind) + " from " + domain + ": " + message);
    }
    return g_log_writer_default(level, fields, count, nullptr);
}

void OnWxAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                const wxString& msg) {
    Fail("wx assert " + cond.ToStdString() + " in " + func.ToStdString() + " (" + file.ToStdString() + ":" +
         std::to_string(line) + "): " + msg.ToStdString());
}

// wx's own errors fail the test; everything else goes to stderr, never to a
// window (wxLogGui would open a box at idle time).
class FailingLog : public wxLogStderr {
protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override {
        if (level <= wxLOG_Error) Fail("wx error: " + msg.ToStdString());
        wxLogStderr::DoLogRecord(level, msg, info);
    }
};

}  // namespace

void Harness::WatchGlibLog() {
    g_log_set_writer_func(WriteGlibLog, nullptr, nullptr);
}

void Harness::WatchWx() {
    wxSetAssertHandler(OnWxAssert);
    delete wxLog::SetActiveTarget(new FailingLog);
}

}  // namespace Guikit

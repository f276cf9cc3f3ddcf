// The demo's teacher page in the program's browser: its switch links work in
// place, so that no link moves under the pointer, and every click's line
// says what was done, however quick the next click.
#include <gtest/gtest.h>
#include <wx/webview.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/demo/demo_site.h"
#include "testkit/https_test_server.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/window_driving.h"

namespace {

using AppTest::PumpUntil;

class DemoPageTest : public AppTest::MainWindowTest {
protected:
    void SetUp() override {
        AppTest::MainWindowTest::SetUp();
        ASSERT_TRUE(server.StartHttps());
        site = std::make_unique<Demo::DemoSite>(
            Demo::SiteAddresses{server.BaseUrl(), "http://localhost:1", "localhost:2", "12-00-00-20-26",
                                "10000002026", "81-00-00-20-26"},
            std::string(TOLVANE_TESTKIT_DIR) + "/demo/pages");
        site->Install(server, live, nullptr);
        site->SetDemoSwitch([this](const std::string& action) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(action);
            return action == "plug-registered" ? std::string("no reader for the pupil token") : std::string();
        });
        PretendSignedIn(false);
        ASSERT_TRUE(LoadAndWait(server.BaseUrl() + "/teacher.html"));
    }

    // The page's answer to `script`, "" when it has none.
    std::string Run(const std::string& script) {
        wxString output;
        if (!window->browser().GetWindow()->RunScript(script, &output)) return {};
        return output.utf8_string();
    }
    size_t CallCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }

    Testkit::HttpsTestServer server;
    Testkit::HttpsTestServer live;  // never started: the page's links to it are not followed
    std::unique_ptr<Demo::DemoSite> site;
    std::mutex mutex;
    std::vector<std::string> calls;
};

// Where every link of the page is, and how far the page is scrolled.
constexpr char kWhereLinksAre[] =
    "JSON.stringify([window.scrollY].concat(Array.from(document.querySelectorAll('a'), "
    "function (a) { return Math.round(a.getBoundingClientRect().top); })))";

TEST_F(DemoPageTest, SwitchLinksStayInPlaceAndEachSaysWhatItDid) {
    // Scrolled so that the Master's links are in the middle, as a user reaches them.
    Run("document.getElementById('plug-master').scrollIntoView(); window.scrollBy(0, -100); 1");
    const std::string before = Run(kWhereLinksAre);
    ASSERT_NE(before, "");
    // Two quick clicks, the second before the first is answered, then a failing one.
    Run("document.getElementById('plug-master').click(); document.getElementById('plug-cleared').click(); 1");
    ASSERT_TRUE(PumpUntil([&] { return CallCount() == 2; }, 5000));
    const std::string shown =
        "['plug-master', 'plug-cleared'].every(function (id) {"
        " var link = document.getElementById(id);"
        " return link.closest('li').querySelector('.done').textContent == link.dataset.done; })";
    EXPECT_TRUE(PumpUntil([&] { return Run(shown) == "true"; }, 5000))
        << "a click's line did not say it was done";
    EXPECT_EQ(Run("document.querySelector('#plug-master').closest('li').querySelector('.done').textContent"),
              "Done: the Master token is in.");
    EXPECT_EQ(Run(kWhereLinksAre), before) << "links moved";
    EXPECT_EQ(LoadedUrl(), server.BaseUrl() + "/teacher.html");
    AppTest::SavePicture(window, "demo_page_switches_done");

    // A switch that fails says why, in the same place.
    Run("document.getElementById('plug-registered').click(); 1");
    const std::string note =
        "document.getElementById('plug-registered').closest('li').querySelector('.done')";
    EXPECT_TRUE(PumpUntil(
        [&] { return Run(note + ".textContent") == "Not done: no reader for the pupil token"; }, 5000));
    EXPECT_EQ(Run(note + ".classList.contains('failed')"), "true");
    EXPECT_EQ(Run(kWhereLinksAre), before) << "links moved";
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(calls, (std::vector<std::string>{"plug-master", "plug-cleared", "plug-registered"}));
}

}  // namespace

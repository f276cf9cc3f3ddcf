// The Master dialogs under test: the test deployment, a simulated smart-card
// service in which every token is a reader of its own (plugging one in adds a
// reader, pulling it out removes it, as USB tokens do), an unlocked Master or
// GrandMaster in its own token handle, and blank targets.
#pragma once

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testkit/sim_pcsc.h"
#include "testkit/sim_token_setup.h"
#include "testkit/test_deployment.h"
#include "testkit/token_sim.h"
#include "testkit/token_sim_features.h"
#include "tests/guikit/guikit.h"
#include "tests/guikit/pictures.h"
#include "token/card/card_connection.h"
#include "token/features/flash_layout.h"
#include "token/master/management_info.h"
#include "token/master/master_rules.h"
#include "token/master/operation_request.h"
#include "token/handle/token_handle.h"

namespace MasterTests {

inline constexpr uint8_t kOrdinaryKind = 0x12;
inline constexpr char kMasterPin[] = "8642";
inline constexpr char kTokenPin[] = "1357";  // of the tokens Registered() personalizes

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A static text's label as shown, line breaks taken out.
inline std::string Label(const wxStaticText* text) {
    wxString label = text->GetLabelText();
    label.Replace("\n", " ");
    return label.ToStdString(wxConvUTF8);
}

// An item chosen as the user chooses it.
inline void Choose(wxChoice* choice, int item) {
    choice->SetSelection(item);
    Guikit::Fire(choice, wxEVT_CHOICE);
}

// With TOLVANE_CLIENT_PICTURES=DIR, a picture of the dialog as shown.
inline void PictureIfAsked(wxWindow* dialog, const std::string& name) {
    if (const char* dir = std::getenv("TOLVANE_CLIENT_PICTURES")) {
        Guikit::Settle();  // the last changes drawn
        EXPECT_TRUE(Guikit::SavePicture(dialog, wxString(dir) + "/" + name + ".png")) << name;
    }
}

class MasterDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Testkit::UseTestDeployment(), 0);
        pcsc_ = std::make_unique<Testkit::SimPcsc>();
    }
    void TearDown() override {
        master_.reset();
        pcsc_.reset();
    }

    // A Master (0x81) or GrandMaster (0x82) in use, plugged in, unlocked in
    // MasterToken(): its description, PIN and groups (with their keys).
    Testkit::TokenSimulator& PlugMaster(uint8_t kind, uint32_t serial,
                                        const std::vector<Varnock::TokenGroup>& groups = {},
                                        int version = 114) {
        Testkit::TokenSimulator& sim = MakeMaster(kind, serial, groups, version);
        Plug(sim);
        masterSim_ = &sim;
        master_ = std::make_unique<Varnock::Token>();
        EXPECT_EQ(master_->SelectById(sim.AppletId()), 0);
        EXPECT_EQ(master_->VerifyPin(kMasterPin), 0);
        return sim;
    }
    // Such a Master, not plugged in.
    Testkit::TokenSimulator& MakeMaster(uint8_t kind, uint32_t serial,
                                        const std::vector<Varnock::TokenGroup>& groups = {},
                                        int version = 114) {
        Testkit::TokenSimulator& sim = Make(Varnock::MakeTokenId(serial, kind), version);
        sim.SetDataObject(Varnock::kTagDescription, Bytes("Teacher"));
        Varnock::ManagementInfo info;
        info.groups.push_back({Varnock::kEveryoneGroupId, "Everyone", 1});
        for (const Varnock::TokenGroup& group : groups) {
            info.groups.push_back(group);
            sim.SetNamedKey(group.id, std::vector<uint8_t>(32, static_cast<uint8_t>(group.id.bytes[4])));
        }
        info.managementServer = "mgmt.example:8443";
        sim.SetDataObject(Varnock::kTagManagementInfo, Varnock::EncodeManagementInfo(info));
        Testkit::SetSimTokenPin(sim, kMasterPin);
        return sim;
    }
    // A token as it leaves the factory (not plugged in yet); a flash disk of
    // `flashMb` with the factory layout when not 0.
    Testkit::TokenSimulator& Blank(uint8_t kind, uint32_t serial, int version = 114, uint32_t flashMb = 0) {
        Testkit::TokenSimulator& sim = Make(Varnock::MakeTokenId(serial, kind), version);
        sim.SetDataObject(Varnock::kTagManagementInfo, Varnock::EncodeManagementInfo({}));
        sim.SetDataObject(Varnock::kTagDescription, {});
        if (flashMb != 0) {
            sim.Features().flashPresent = true;
            sim.Features().flashCapacityKib = flashMb * 1024;
            sim.SetDataObject(Varnock::kTagFlashLayout, Varnock::FactoryFlashLayout());
        }
        return sim;
    }

    // A token registered to the Master (and personalized with `description`
    // when it is not empty), plugged in.
    Testkit::TokenSimulator& Registered(uint8_t kind, uint32_t serial, const std::string& description = "") {
        return Registered(Blank(kind, serial), description);
    }
    // `sim` plugged in and registered to `master` (the fixture's Master when
    // null) with `groups`, personalized with `description` when not empty.
    Testkit::TokenSimulator& Registered(Testkit::TokenSimulator& sim, const std::string& description,
                                        const std::vector<Varnock::TokenGroup>& groups = {},
                                        Varnock::Token* master = nullptr) {
        Plug(sim);
        Varnock::Token token;
        EXPECT_EQ(token.SelectById(sim.AppletId()), 0);
        Varnock::TokenOperationRequest request;
        request.type = Varnock::kOperationRegister;
        request.groups = groups;
        if (!description.empty()) {
            request.lockGiven = 1;
            request.description = description;
            request.pin = kTokenPin;
        }
        EXPECT_EQ((master ? *master : *master_).ApplyOperation(request, token), 0);
        return sim;
    }

    void Plug(Testkit::TokenSimulator& sim) {
        readers_.push_back(&sim);
        pcsc_->AddReader("Token " + std::to_string(++readerNames_), &sim);
    }
    void Unplug(Testkit::TokenSimulator& sim) {
        const auto at = std::find(readers_.begin(), readers_.end(), &sim);
        ASSERT_NE(at, readers_.end());
        pcsc_->RemoveReader(static_cast<int>(at - readers_.begin()));
        readers_.erase(at);
    }

    Varnock::Token& MasterToken() { return *master_; }
    Testkit::SimPcsc& Pcsc() { return *pcsc_; }
    Testkit::TokenSimulator& MasterSim() { return *masterSim_; }
    void UnplugMaster() { Unplug(*masterSim_); }

    // What the Master wrote into a token.
    static Varnock::ManagementInfo Management(const Testkit::TokenSimulator& sim) {
        std::vector<uint8_t> content;
        if (!sim.DataObject(Varnock::kTagManagementInfo, content)) return {};
        return Varnock::DecodeManagementInfo(content);
    }
    static std::vector<Varnock::FlashPartition> FlashLayout(const Testkit::TokenSimulator& sim) {
        std::vector<uint8_t> content;
        if (!sim.DataObject(Varnock::kTagFlashLayout, content)) return {};
        return Varnock::DecodeFlashLayout(content);
    }

    // Waits, pumping events, until `done` holds; false after about `ms`.
    static bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            Guikit::RunUntil([&] { return done() || std::chrono::steady_clock::now() >= end; });
        }
        return true;
    }

private:
    Testkit::TokenSimulator& Make(const Varnock::TokenId& id, int version) {
        sims_.push_back(std::make_unique<Testkit::TokenSimulator>(id, version));
        Testkit::TokenSimulator& sim = *sims_.back();
        sim.SetDataObject(Varnock::kTagFirstGroupList, Varnock::EncodeGroupList({}));
        sim.SetDataObject(Varnock::kTagSecondGroupList, Varnock::EncodeGroupList({}));
        return sim;
    }

    std::vector<std::unique_ptr<Testkit::TokenSimulator>> sims_;  // outlive the service
    std::unique_ptr<Testkit::SimPcsc> pcsc_;
    std::vector<Testkit::TokenSimulator*> readers_;  // in the service's reader order
    int readerNames_ = 0;
    Testkit::TokenSimulator* masterSim_ = nullptr;
    std::unique_ptr<Varnock::Token> master_;
};

}  // namespace MasterTests

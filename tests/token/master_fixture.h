// Simulated Master, GrandMaster and target tokens on one simulated service,
// each with its card connection, for the Master operations' tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testkit/sim_pcsc.h"
#include "testkit/test_deployment.h"
#include "testkit/token_sim.h"
#include "testkit/token_sim_master.h"
#include "token/card/card_connection.h"
#include "token/master/management_info.h"
#include "token/master/master_rules.h"
#include "token/master/operation_request.h"

namespace TokenTests {

inline constexpr uint8_t kOrdinary = 0x12;

struct SimToken {
    std::unique_ptr<Testkit::TokenSimulator> sim;
    std::unique_ptr<Varnock::CardConnection> card;
    int reader = -1;

    const Varnock::TokenId& Id() const { return sim->AppletId(); }
    std::vector<uint8_t> Key(const Varnock::TokenId& id) const {
        std::vector<uint8_t> key;
        sim->NamedKey(id, key);
        return key;
    }
    std::vector<uint8_t> OwnKey() const { return Key(Id()); }
    Varnock::ManagementInfo Info() const {
        std::vector<uint8_t> content;
        if (!sim->DataObject(Varnock::kTagManagementInfo, content)) return {};
        return Varnock::DecodeManagementInfo(content);
    }
    void SetInfo(const Varnock::ManagementInfo& info) {
        sim->SetDataObject(Varnock::kTagManagementInfo, Varnock::EncodeManagementInfo(info));
    }
    Varnock::GroupList List() const {
        std::vector<uint8_t> content;
        if (!sim->DataObject(Varnock::kTagFirstGroupList, content)) return {};
        return Varnock::DecodeGroupList(content);
    }
    void SetList(const Varnock::GroupList& list) {
        sim->SetDataObject(Varnock::kTagFirstGroupList, Varnock::EncodeGroupList(list));
    }
    // Transfers (EC) the token carried out since its trace was cleared.
    int Transfers() const {
        int n = 0;
        for (const Testkit::TraceEntry& e : sim->Trace()) {
            const Testkit::Bytes& header = e.inner.empty() ? e.command : e.inner;
            if (header.size() > 1 && header[1] == 0xEC) ++n;
        }
        return n;
    }
};

inline std::vector<uint8_t> Text(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

class MasterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Testkit::UseTestDeployment(), 0);
        service = std::make_unique<Testkit::SimPcsc>();
    }
    void TearDown() override {
        for (auto& token : tokens) token->card.reset();
    }

    // A token in a new reader, connected and selected, as it left the factory.
    SimToken& AddBlank(uint8_t kind, uint32_t serial, int version = 114) {
        auto token = std::make_unique<SimToken>();
        token->sim = std::make_unique<Testkit::TokenSimulator>(Varnock::MakeTokenId(serial, kind), version);
        // Master operations of the card layer, driven without a handle's session.
        token->sim->RequireChannelForChanges(false);
        token->reader = service->AddReader("Sim Reader " + std::to_string(tokens.size()), token->sim.get());
        // Tokens leave the factory with both group lists empty.
        token->sim->SetDataObject(Varnock::kTagFirstGroupList, Varnock::EncodeGroupList({}));
        token->sim->SetDataObject(Varnock::kTagSecondGroupList, Varnock::EncodeGroupList({}));
        token->card = std::make_unique<Varnock::CardConnection>();
        EXPECT_EQ(token->card->ConnectByIndex(token->reader, false), 0);
        EXPECT_EQ(token->card->SelectApplet(), 0);
        tokens.push_back(std::move(token));
        return *tokens.back();
    }
    // As AddBlank; a Master or GrandMaster is a top Master in use: its own
    // description and a management information with "Everyone".
    SimToken& Add(uint8_t kind, uint32_t serial, int version = 114) {
        SimToken& token = AddBlank(kind, serial, version);
        if (Varnock::IsMasterKindByte(kind)) {
            token.sim->SetDataObject(Varnock::kTagDescription, Text("Teacher " + std::to_string(serial)));
            Varnock::ManagementInfo info;
            info.groups.push_back({Varnock::kEveryoneGroupId, "Everyone", 1});
            token.SetInfo(info);
        }
        return token;
    }

    // Named groups the Master holds with their keys.
    void GiveGroups(SimToken& master, const std::vector<Varnock::TokenGroup>& groups) {
        Varnock::ManagementInfo info = master.Info();
        for (const Varnock::TokenGroup& g : groups) {
            info.groups.push_back(g);
            master.sim->SetNamedKey(g.id, Testkit::SimDeriveKey(Text("group"), g.id));
        }
        master.SetInfo(info);
    }

    static int Apply(SimToken& master, SimToken& target, Varnock::TokenOperationRequest& request) {
        return target.card->ApplyOperation(*master.card, request);
    }
    static int Register(SimToken& master, SimToken& target, uint8_t level = 1) {
        Varnock::TokenOperationRequest request;
        request.type = Varnock::kOperationRegister;
        request.settingsGiven = level != 1;
        request.securityLevel = level;
        return Apply(master, target, request);
    }

    std::unique_ptr<Testkit::SimPcsc> service;
    std::vector<std::unique_ptr<SimToken>> tokens;
};

inline Varnock::TokenId Group(uint32_t serial) {
    return Varnock::MakeTokenId(serial, 0x47);
}

}  // namespace TokenTests

// The token's own data objects: stored identifier, kind, personalization and
// the model information.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/token/card_fixture.h"
#include "platform/settings.h"
#include "token/card/tlv.h"

namespace TokenTests {
namespace {

using Bytes = std::vector<uint8_t>;

class DataObjectsTest : public CardFixture {
protected:
    // Replaces the token with one of the kind, and selects it.
    void UseToken(uint8_t kind) {
        // The card comes out first because the service was given a raw pointer to the simulator,
        // which the assignment below destroys.
        service->RemoveCard(0);
        token = std::make_unique<Testkit::TokenSimulator>(Id(kind, 7));
        service->InsertCard(0, token.get());
        ConnectAndSelect();
    }
};

Bytes Atr(const char* key) {
    Platform::SecureBytes value;
    Platform::DeploymentSettings::Get().GetBytes("token", key, 14, value);
    return Bytes(value.begin(), value.end());
}

// Management information 79 { 8C, 8D, [8E], filler } of about `size` bytes.
Bytes Management(const std::string& name, size_t size) {
    Varnock::TlvBuffer buffer(size + 16);
    buffer.AppendInteger(0x8C, 0x01020304);
    buffer.AppendInteger(0x8D, 9);
    // Without a name the 8E element is left out altogether, so the reader has to find the model
    // name elsewhere.
    if (!name.empty()) buffer.AppendString(0x8E, name);
    // The filler sets the object's size. With 600 it exceeds the 256 data bytes that one short
    // response APDU can carry, so the reader has to collect the rest.
    buffer.AppendBytes(0x84, Bytes(size, 0xFF));
    buffer.Enclose(0x79);
    return buffer.Release();
}

// A stored identifier counts only with five bytes, the kind and a big-endian serial: 12 00 00 00
// 09 is kind 0x12, serial 9. Four bytes are too few, so the result falls back to the token's own
// identifier with serial 7, as when the object is absent.
TEST_F(DataObjectsTest, StoredIdentifier) {
    struct Case {
        const char* name;
        Bytes content;  // empty: absent
        Varnock::TokenId expected;
    } cases[] = {
        {"absent", {}, Id(0x12, 7)},
        {"four bytes", {0x12, 0, 0, 9}, Id(0x12, 7)},
        {"five bytes", {0x12, 0, 0, 0, 9}, Id(0x12, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        if (!c.content.empty()) {
            token->SetDataObject(0x5FC501, c.content);
        }
        ConnectAndSelect();
        EXPECT_EQ(card->GetStoredId(), c.expected);
        // An unchanged command count proves that the second call did not ask the token. This holds
        // for the fallback rows as well, so a missing object is not looked up again.
        const size_t commands = token->Commands();
        EXPECT_EQ(card->GetStoredId(), c.expected);  // from the cache
        EXPECT_EQ(token->Commands(), commands);
    }
}

// Kinds 82, 81 and 80 have codes of their own; the two others tried here, 12 and F3, share 5. Kind
// 80 counts as personalized even without a description, while the others need one that is not
// empty.
TEST_F(DataObjectsTest, KindAndPersonalization) {
    struct Case {
        uint8_t kind;
        int code;
        const char* description;  // null: absent
        bool personalized;
    } cases[] = {
        {0x82, 2, nullptr, false}, {0x81, 3, "", false},     {0x80, 4, nullptr, true},
        {0x12, 5, "", false},      {0xF3, 5, "Ann", true},   {0x12, 5, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.kind) << " " << (c.description ? c.description : "-"));
        UseToken(c.kind);
        // Null leaves the object out and "" stores it empty: two different states on the token
        // that must give the same answer.
        if (c.description)
            token->SetDataObject(0x5FC502, Bytes(c.description, c.description + std::strlen(c.description)));
        EXPECT_EQ(card->GetKindCode(), c.code);
        EXPECT_EQ(card->IsPersonalized(), c.personalized);
    }
}

// The rows fix the order in which a model name is chosen: the 8E name first, then the name of a
// special kind, then the ATR, and last "USB token". A GrandMaster with a known ATR thus stays
// "GrandMaster", but becomes "Lab key" once the management information says so.
TEST_F(DataObjectsTest, ModelInformation) {
    struct Case {
        const char* name;
        uint8_t kind;
        const char* atrKey;      // null: the simulator's own ATR
        Bytes management;        // empty: absent
        int32_t value8C;
        uint8_t value8D;
        std::string model;
    } cases[] = {
        {"ordinary, first model", 0x12, "atr_model_varnock", {}, 0, 1, "Varnock"},
        {"ordinary, second model", 0x12, "atr_model_brontel", {}, 0, 1, "Brontel"},
        {"ordinary, unknown ATR", 0x12, nullptr, {}, 0, 1, "USB token"},
        {"GrandMaster with a model ATR", 0x82, "atr_model_varnock", {}, 0, 1, "GrandMaster"},
        {"Master", 0x81, nullptr, {}, 0, 1, "Master"},
        {"Server Token", 0x80, nullptr, {}, 0, 1, "Server Token"},
        {"management name wins, GrandMaster too", 0x82, nullptr, Management("Lab key", 10), 0x01020304, 9, "Lab key"},
        {"long management information", 0x12, "atr_model_brontel", Management("", 600), 0x01020304, 9, "Brontel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseToken(c.kind);
        if (c.atrKey) token->SetAtr(Atr(c.atrKey));
        if (!c.management.empty()) token->SetDataObject(0x5FC506, c.management);
        // The start values differ from the defaults 0 and 1 expected without management
        // information, so the call must really write them and not just leave them alone.
        int32_t value8C = -1;
        uint8_t value8D = 0;
        std::string model;
        card->ReadModelInfo(value8C, value8D, model);
        EXPECT_EQ(value8C, c.value8C);
        EXPECT_EQ(value8D, c.value8D);
        EXPECT_EQ(model, c.model);
    }
}

}  // namespace
}  // namespace TokenTests

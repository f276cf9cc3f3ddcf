#include "testkit/demo/demo_token.h"

#include "testkit/demo/demo_servers.h"
#include "testkit/sim_token_setup.h"
#include "token/management_info.h"

namespace Demo {

DemoToken::DemoToken() : card_(Varnock::ParseTokenId(kDemoTokenId)) {
    // Issued and personalized: management information, both group lists, and
    // registration data carrying a blob of the deployment's key 00-00-00-00-08.
    card_.SetNamedKey(Varnock::ParseTokenId("00-00-00-00-08"), std::vector<uint8_t>(32, 8));
    Testkit::PersonalizeSimToken(card_, kDemoTokenDescription, kDemoTokenPin);
    card_.SetDataObject(0x5FC506, Varnock::EncodeManagementInfo(Varnock::ManagementInfo{}));
    card_.SetDataObject(Varnock::kTagFirstGroupList, Varnock::EncodeGroupList(Varnock::GroupList{}));
    card_.SetDataObject(Varnock::kTagSecondGroupList, Varnock::EncodeGroupList(Varnock::GroupList{}));
}

DemoToken::~DemoToken() = default;

std::string DemoToken::Start() {
    // The test pcscd of testkit/ takes the machine's own socket, which the
    // demo must never touch.
    return "no pcscd can run beside the machine's own smart-card service";
}

}  // namespace Demo

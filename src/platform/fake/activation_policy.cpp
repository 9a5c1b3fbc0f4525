#include "platform/activation_policy.h"

#include "platform/fake/fake_calls.h"

namespace {
const char* policy_name(ActivationPolicy policy) {
    switch (policy) {
        case ActivationPolicy::regular: return "regular";
        case ActivationPolicy::accessory: return "accessory";
        case ActivationPolicy::prohibited: return "prohibited";
    }
    return "unknown";
}
}  // namespace

// Recorded as "activation_policy.set <regular|accessory|prohibited>".
std::expected<void, std::string> set_activation_policy(ActivationPolicy policy) {
    record_fake_call(std::string("activation_policy.set ") + policy_name(policy));
    return {};
}

#include "platform/permissions.h"

#include <algorithm>
#include <mutex>

#include "platform/fake/fake_calls.h"
#include "platform/fake/permissions_fake.h"

namespace {
std::mutex PERMISSIONS_MUTEX;
std::vector<bool> ACCESSIBILITY_ANSWERS{true};
std::size_t ACCESSIBILITY_CHECKS = 0;
bool INPUT_MONITORING = true;
}  // namespace

void fake_permissions_reset() {
    std::lock_guard guard(PERMISSIONS_MUTEX);
    ACCESSIBILITY_ANSWERS = {true};
    ACCESSIBILITY_CHECKS = 0;
    INPUT_MONITORING = true;
}

void fake_permissions_accessibility_answers(std::vector<bool> answers) {
    std::lock_guard guard(PERMISSIONS_MUTEX);
    ACCESSIBILITY_ANSWERS = answers.empty() ? std::vector<bool>{true} : std::move(answers);
    ACCESSIBILITY_CHECKS = 0;
}

void fake_permissions_input_monitoring(bool allowed) {
    std::lock_guard guard(PERMISSIONS_MUTEX);
    INPUT_MONITORING = allowed;
}

bool accessibility_trusted() {
    record_fake_call("permissions.accessibility");
    std::lock_guard guard(PERMISSIONS_MUTEX);
    std::size_t index = std::min(ACCESSIBILITY_CHECKS++, ACCESSIBILITY_ANSWERS.size() - 1);
    return ACCESSIBILITY_ANSWERS[index];
}

bool input_monitoring_allowed() {
    std::lock_guard guard(PERMISSIONS_MUTEX);
    return INPUT_MONITORING;
}

bool request_input_monitoring_access() {
    record_fake_call("permissions.request_input_monitoring");
    std::lock_guard guard(PERMISSIONS_MUTEX);
    return INPUT_MONITORING;
}

/*
 * Walks the engine's call log once to count the refused give-backs per handle, then sets those
 * counts against the references still live, so the log pass must come first.
 */
#include "reference_audit.h"

#include <map>

namespace tavfuzz {

namespace {

bool IsGiveBack(const std::string& method) {
    return method == "UnReferenceProfile" || method == "UnReferenceTransform";
}

}  // namespace

std::vector<std::string> AuditReferences(const tavhost::RecordingEngine& engine) {
    std::vector<std::string> violations;
    std::map<uint32_t, uint32_t> refusedGiveBacks;
    for (const tavhost::EngineCall& call : engine.Calls()) {
        if (!IsGiveBack(call.method)) continue;
        const auto handle = uint32_t(call.args.at(0));
        // Two injected failures on one handle excuse up to two leftover references there; a third
        // is reported below.
        if (call.result == tavhost::RecordingEngine::kInjectedFailure) ++refusedGiveBacks[handle];
        if (call.result == tavhost::RecordingEngine::kBadReference)
            violations.push_back(call.method + "(" + std::to_string(handle) + ") gave back a reference not held");
    }
    for (const auto& [handle, refs] : engine.LiveHandles()) {
        // A handle with no refused give-back gets a zero entry here, so even one remaining
        // reference is a violation.
        const uint32_t excused = refusedGiveBacks[handle];
        if (refs > excused)
            violations.push_back("handle " + std::to_string(handle) + " still holds " + std::to_string(refs) +
                                 " reference(s) after everything was deleted; refused give-backs: " +
                                 std::to_string(excused));
    }
    // The engine keeps this as one total, so it yields a single line without handle numbers.
    if (engine.StaleReleases() != 0)
        violations.push_back(std::to_string(engine.StaleReleases()) + " give-back(s) on handles already freed");
    return violations;
}

}  // namespace tavfuzz

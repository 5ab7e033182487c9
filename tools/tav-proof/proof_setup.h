// The steps of a proof run that the live viewer takes too (beside those in proof_run.h), so
// that both see the same input and build the same transform.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel_image.h"
#include "ink_source.h"
#include "chart.h"
#include "cli_options.h"
#include "host/lcms/lcms_engine.h"
#include "icc_profiles.h"
#include "ink_definition.h"
#include "proof_run.h"
#include "proof_session.h"

namespace tavproof {

// The plug-in to load: the given path made absolute, or ../lib/libtav.so beside the program.
std::string ResolvePluginPath(const std::optional<std::string>& given);

// The inks to proof, read band by band, with the chart's layout when it is the chart.
struct ProofInput {
    std::unique_ptr<InkSource> source;
    std::optional<ChartLayout> chart;
};

// Opens the input the options name; the chart takes `inks` (or the built-in inks).
ProofInput OpenInput(const CliOptions& options, std::vector<InkDefinition>& inks);

// The engine profile behind each alternate space, made once per space.
class AlternateProfiles {
public:
    AlternateProfiles(const ProofSession& session, const EngineProfile& process) : session_(session), process_(process) {}

    const EngineProfile& For(InkSpace space) {
        if (space == InkSpace::Cmyk) return process_;
        auto found = made_.find(space);
        if (found != made_.end()) return found->second;
        EngineProfile profile;
        switch (space) {
            case InkSpace::Lab: profile = session_.ProfileFromCode(tavhost::kLcmsProfileLab, "fLab"); break;
            case InkSpace::Xyz: profile = session_.ProfileFromCode(tavhost::kLcmsProfileXYZ, "fXYZ"); break;
            case InkSpace::Rgb: profile = session_.ProfileFromCode(tavhost::kLcmsProfileSRGB, "sRGB"); break;
            default: profile = session_.ProfileFromIcc(GrayGamma22Profile(), "gray gamma 2.2 profile"); break;
        }
        return made_.emplace(space, std::move(profile)).first->second;
    }

private:
    const ProofSession& session_;
    const EngineProfile& process_;
    std::map<InkSpace, EngineProfile> made_;
};

}  // namespace tavproof

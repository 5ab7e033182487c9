// The previewed colour at each probe as L*a*b* (D50): the probe's inks through a second
// overprint transform from the same source profile to the engine's Lab profile, so that a
// colour the output cannot show reads as what the model gives, not as its clipped output.
#pragma once

#include <vector>

#include "probe.h"
#include "proof_session.h"

namespace tavproof {

// Fills every reading's `lab`; throws a RunError when the plug-in refuses.
void AddProbeLab(const ProofSession& session, const PluginObject& sourceProfile, int intent,
                 std::vector<ProbeReading>& readings);

// The same transform kept, for a caller that reads probe after probe with one source
// profile (the viewer's densitometer). Add may be called from several threads at once.
class ProbeLabTransform {
public:
    // Throws a RunError when the plug-in refuses.
    ProbeLabTransform(const ProofSession& session, const PluginObject& sourceProfile, int intent);
    void Add(std::vector<ProbeReading>& readings) const;

private:
    const ProofSession& session_;
    EngineProfile lab_;
    PluginObject labOutput_;
    PluginObject transform_;
};

}  // namespace tavproof

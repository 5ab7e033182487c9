// An engine transform: what it computes (its chain description) and that chain compiled.
// Immutable once made; the compiled form builds its tables on first use.
#pragma once

#include <utility>

#include "host/lcms/chain_description.h"
#include "host/lcms/compiled_chain.h"

namespace tavhost {

class EngineTransform {
public:
    explicit EngineTransform(ChainDescription chain) : chain_(std::move(chain)), compiled_(chain_) {}

    const ChainDescription& Chain() const { return chain_; }
    const CompiledChain& Compiled() const { return compiled_; }

private:
    ChainDescription chain_;
    CompiledChain compiled_;
};

}  // namespace tavhost

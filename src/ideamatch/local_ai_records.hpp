#pragma once

// Progress of a local AI installation. Placeholder: the local AI files
// subsystem fills in its members.

namespace orvanta {

struct localAIInstallProgress {};

}  // namespace orvanta

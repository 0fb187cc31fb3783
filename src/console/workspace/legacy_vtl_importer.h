#pragma once

#include "console/workspace/workspace_model.h"

namespace vantorel::console {

// Turns an exported layout file, once parsed, into a document the console can open like any
// other. Stateless; writes nothing.
class LegacyVtlImporter {
public:
    VtlWorkspace importDocument(const Json& layout) const;
};

}  // namespace vantorel::console

#pragma once

#include "core/app.hpp"

namespace orvanta {

// Fills spaRows and spaSearchIndex from the retained workbook's dataset;
// any failure leaves both empty. Takes no lock (called by the load only).
void loadRetainedSPADataset(App& app);

}  // namespace orvanta

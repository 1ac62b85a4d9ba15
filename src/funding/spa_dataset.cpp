#include "funding/spa_dataset.hpp"

namespace orvanta {

// Reading the retained dataset joins with the workbook import; until then both stay empty.
void loadRetainedSPADataset(App&) {}

}  // namespace orvanta

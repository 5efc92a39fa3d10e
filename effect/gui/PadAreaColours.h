#pragma once

#include "effect/gui/MainControls.h"

/** The effect's colours for the pad area, in the order the editor lays them over the panel:
    the pad, the dot and the path editor, the selectors' texts, then the panel's own five. */
void applyPadAreaColours (MainControls& controls);

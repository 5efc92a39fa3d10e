#pragma once

#include "framework/gui/OrvanLookAndFeel.h"

/** Holds the one OrvanLookAndFeel of the process. Reach it only through
    juce::SharedResourcePointer<LnFHelper>: the first editor creates it, the last one
    to close destroys it, and while it lives it is JUCE's default look and feel. */
struct LnFHelper
{
    LnFHelper();
    ~LnFHelper();

    OrvanLookAndFeel lnf;

    JUCE_DECLARE_NON_COPYABLE (LnFHelper)
};

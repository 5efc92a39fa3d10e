#pragma once

#include "framework/processor/ProductFolders.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Constant tables shared by the processor, the effect and the editor. Each translation unit
// has its own copy; all of them are built during static initialisation and never change.

namespace product
{
static const juce::String productName { "Vexlune Keldrin" };
static const juce::String companyName { "Tarnwick" };
static const juce::String versionString { "1.0.0" };
static const juce::String fileName = productName.removeCharacters (" ");
} // namespace product

namespace FrameworkParameters
{
static const juce::StringArray modRateNames { "1/16", "1/8", "1/4", "2 beats", "3 beats", "4 beats",
                                              "8 beats", "12 beats", "16 beats", "24 beats", "32 beats" };

// Length of one modulation cycle in beats for each entry of modRateNames.
static constexpr std::array<float, 11> modRateLookup { 0.25f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f,
                                                       8.0f, 12.0f, 16.0f, 24.0f, 32.0f };

// The framework's own parameters, in the order its listener is registered on them.
static const juce::StringArray parameterIds { "mainOn", "mix", "mainIn", "mainOut", "modOn", "modRate" };
} // namespace FrameworkParameters

namespace Parameters
{
static const juce::StringArray parameterIds { "8ve", "size", "decay", "blend", "tone", "mod", "dyn" };

static const juce::String xParameterID { "blend" };
static const juce::String yParameterID { "tone" };
static const juce::String xParameterName { "blend" };
static const juce::String yParameterName { "tone" };

static const juce::StringArray octaveModeNames { "down", "down & up", "up" };

// Where the machine-wide factory presets live on this platform. Tests move every folder the
// processor touches with ProductFolders (see ProductFolders.h).
static const juce::File factoryPresetRoot { ProductFolders::foldersFor (ProductFolders::thisPlatform(),
                                                                        product::productName).factoryPresetRoot };
static const juce::File defaultPreset = factoryPresetRoot.getChildFile ("Static").getChildFile ("Classic Keldrin.twvp");

// The 13 host parameters, in host order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace Parameters

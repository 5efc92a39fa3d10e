#include "effect/gui/PluginEditor.h"
#include "effect/gui/PadAreaColours.h"
#include "framework/gui/EmbeddedArtwork.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
const juce::Colour effectAccent { 0xffb3d0e4 };
const char* const productName = "Vexlune Keldrin";

/** The interface scale a saved state asks for, as an allowed one: a damaged or absurd value
    opens the window at the nearest size it can have, and one that is no number at all at the
    design size. */
float allowedScale (float requested) noexcept
{
    if (std::isnan (requested))
        return 1.0f;
    return juce::jlimit (0.5f, 2.0f, requested);
}

} // namespace

VlxProcessorEditor::VlxProcessorEditor (VlxAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      mainControls (p),
      parameterControls (p),
      commonControls (p),
      mainMenu (p),
      presetControls (p, juce::StringRef (productName)),
      savePresetWindow (juce::StringRef (productName))
{
    // Every editor lays the effect's accent over the shared palette.
    auto& lnf = lnfHelper->lnf;
    lnf.setColour (juce::Slider::rotarySliderFillColourId, effectAccent);
    lnf.setColour (juce::ToggleButton::tickColourId, effectAccent);
    lnf.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff16171a).interpolatedWith (effectAccent, 0.1f));
    lnf.setColour (juce::PopupMenu::highlightedTextColourId, effectAccent);
    commonControlLookAndFeel.setColour (juce::Slider::thumbColourId, effectAccent);

    commonControls.inputMeter.backgroundColour = juce::Colour (0x1ab3d0e4);
    commonControls.outputMeter.backgroundColour = juce::Colour (0x1ab3d0e4);

    backgroundArtwork = juce::ImageCache::getFromMemory (BinaryData::vlx_background_png, BinaryData::vlx_background_pngSize);
    background.setImage (backgroundArtwork, juce::RectanglePlacement::stretchToFit);
    background.setOpaque (true);
    addAndMakeVisible (background);

    if (auto logo = EmbeddedArtwork::createDrawable (BinaryData::ProductLogo_svg, BinaryData::ProductLogo_svgSize))
    {
        logoButton.setImages (logo.get());
        const auto artwork = logo->getDrawableBounds();
        logoSize = { juce::roundToInt (artwork.getWidth()), juce::roundToInt (artwork.getHeight()) };
        logoButton.setSize (logoSize.getWidth(), logoSize.getHeight());
    }
    logoButton.onClick = [this] { toggleAboutScreen(); };
    logoButton.setTooltip ("Click to open the ABOUT screen.");
    addAndMakeVisible (logoButton);

    applyPadAreaColours (mainControls);

    addAndMakeVisible (mainControls);
    addAndMakeVisible (parameterControls);
    addAndMakeVisible (commonControls);
    addAndMakeVisible (mainMenu);

    mainMenu.onResetSize = [this] { resetSize(); };
    mainMenu.onShowAbout = [this] { toggleAboutScreen(); };
    mainMenu.onToggleTooltips = [this] { toggleTooltips(); };

    addAndMakeVisible (presetControls);

    masterButton.setTooltip ("MASTER ON/OFF :  Toggles the whole effect on or off.");
    masterAttachment = std::make_unique<juce::ButtonParameterAttachment> (*audioProcessor.valueTreeState.getParameter ("mainOn"),
                                                                          masterButton, nullptr);
    addAndMakeVisible (masterButton);

    addChildComponent (savePresetWindow);

    presetControls.onSave = [this] { openSaveWindow(); };
    savePresetWindow.onSave = [this] { writePreset(); };

    setResizable (true, true);
    // Read before the limits are set: applying them lays the window out once at its smallest.
    const auto openingScale = allowedScale (audioProcessor.interfaceSize);
    scale = openingScale;
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    // The smallest window is 250 x 342, whose exact width on the ratio is 249.6. A host that
    // checks 250 x 342 with the VST3 wrapper is answered with the ratio's width where the width
    // limit admits it (250 once rounded up), else with the height that fits the limit's width,
    // 342.5, rounded up to 343. So the width limit admits the ratio's own width, 249; the
    // ratio and the height limit still keep every size at 250 x 342 or larger.
    const auto smallestWidthOnRatio = (defaultHeight / 2) * defaultWidth / defaultHeight;
    setResizeLimits (smallestWidthOnRatio, defaultHeight / 2, defaultWidth * 2, defaultHeight * 2);
    setSize (juce::roundToInt (designWidth * openingScale), juce::roundToInt (designHeight * openingScale));

    addChildComponent (aboutScreen);

    if (auto* settings = audioProcessor.settingsFile.get())
        tooltipWindow.hidden = settings->getBoolValue ("tipsHidden", false);

    startTimer (20);

    commonControls.setLookAndFeel (&commonControlLookAndFeel);
}

VlxProcessorEditor::~VlxProcessorEditor()
{
    stopTimer();
    commonControls.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
void VlxProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

juce::Rectangle<int> VlxProcessorEditor::constrainedSize (juce::Rectangle<int> bounds) const
{
    // The same rule a host is given when it asks before resizing: within the limits, on the
    // ratio, inside the box the host chose where the ratio allows.
    const auto ratio = (double) designWidth / (double) designHeight;
    const auto minW = (double) defaultWidth / 2, maxW = (double) defaultWidth * 2;
    const auto minH = (double) (defaultHeight / 2), maxH = (double) defaultHeight * 2;

    auto width = juce::jlimit (minW, maxW, (double) bounds.getWidth());
    auto height = juce::jlimit (minH, maxH, (double) bounds.getHeight());

    if (width / height > ratio)
    {
        width = height * ratio;
        if (width > maxW || width < minW)
        {
            width = juce::jlimit (minW, maxW, width);
            height = width / ratio;
        }
    }
    else
    {
        height = width / ratio;
        if (height > maxH || height < minH)
        {
            height = juce::jlimit (minH, maxH, height);
            width = height * ratio;
        }
    }

    // A pixel either way is the rounding of the ratio itself (250 x 342 is the smallest size).
    const auto w = bounds.getWidth(), h = bounds.getHeight();
    const bool withinLimits = w >= minW && w <= maxW && h >= minH && h <= maxH;
    if (withinLimits && std::abs ((double) h - (double) w / ratio) <= 1.0)
        return bounds.withZeroOrigin();

    return { juce::roundToInt (width), juce::roundToInt (height) };
}

void VlxProcessorEditor::resized()
{
    const auto wanted = constrainedSize (getLocalBounds());

    // Some hosts size the window without asking first. The panels are laid out at the size the
    // window should have, and the host is asked for that size, so nothing is drawn squeezed.
    if (wanted.getWidth() != getWidth() || wanted.getHeight() != getHeight())
    {
        layOut (wanted.getWidth(), wanted.getHeight());
        if (! correctionPending)
        {
            correctionPending = true;
            juce::Component::SafePointer<VlxProcessorEditor> safeThis (this);
            juce::MessageManager::callAsync ([safeThis]
            {
                if (auto* editor = safeThis.getComponent())
                {
                    editor->correctionPending = false;
                    const auto size = editor->constrainedSize (editor->getLocalBounds());
                    if (size.getWidth() != editor->getWidth() || size.getHeight() != editor->getHeight())
                        editor->setSize (size.getWidth(), size.getHeight());
                }
            });
        }
        return;
    }

    layOut (getWidth(), getHeight());
}

void VlxProcessorEditor::layOut (int w, int h)
{
    const auto s = (float) w / designWidth;
    const auto u = [s] (float units) { return juce::roundToInt (units * s); };

    scale = s;
    lnfHelper->lnf.scale = s;
    commonControlLookAndFeel.scale = s;

    // The window reopens at the size it was left at.
    audioProcessor.interfaceSize = s;

    // The artwork is stretched once per size, not on every repaint: the pad's dot repaints the
    // square under it fifty times a second, and resampling the whole picture there cost more
    // than everything else the window draws.
    // Held without alpha and marked opaque, so its blit is a copy and nothing is drawn beneath it.
    if (w > 0 && h > 0 && (background.getImage().getWidth() != w || background.getImage().getHeight() != h))
    {
        juce::Image stretched (juce::Image::RGB, w, h, false);
        {
            juce::Graphics g (stretched);
            g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (backgroundArtwork, stretched.getBounds().toFloat());
        }
        background.setImage (stretched, juce::RectanglePlacement::stretchToFit);
    }
    background.setBounds (0, 0, w, h);

    const auto top = juce::jmin (h, u (70.0f));
    auto rest = h - top;
    savePresetWindow.setBounds (0, top, w, rest);
    aboutScreen.setBounds (0, top, w, rest);

    const auto mainH = juce::jmin (rest, u (361.0f));
    rest -= mainH;
    const auto gap = juce::jmin (rest, u (1.0f));
    rest -= gap;
    const auto paramH = juce::jmin (rest, u (203.0f));
    rest -= paramH;

    mainControls.setBounds (0, top, w, mainH);
    parameterControls.setBounds (0, top + mainH + gap, w, paramH);
    commonControls.setBounds (0, top + mainH + gap + paramH, w, rest);

    masterButton.setBounds (u (24.0f), u (24.0f), u (22.0f), u (22.0f));
    mainMenu.setBounds (u (460.0f), u (27.0f), u (16.0f), u (16.0f));
    presetControls.setBounds (u (190.0f), u (15.0f), u (250.0f), u (40.0f));

    placeLogo ({ u (66.0f), u (20.0f), u (110.0f), u (31.0f) });
}

void VlxProcessorEditor::placeLogo (juce::Rectangle<int> box)
{
    // Fitted by the artwork's own proportions: fitting by the button's last rounded size would
    // let the logo drift out of shape a little with every resize.
    const auto W = box.getWidth(), H = box.getHeight();
    if (logoSize.getWidth() <= 0 || logoSize.getHeight() <= 0 || W < 1 || H < 1)
        return;

    const auto a = (double) logoSize.getHeight() / (double) logoSize.getWidth();
    int newW = 0, newH = 0;
    if ((double) H / (double) W >= a)
    {
        newW = W;
        newH = juce::jmin (H, juce::roundToInt (W * a));
    }
    else
    {
        newH = H;
        newW = juce::jmin (W, juce::roundToInt (H / a));
    }

    if (newW > 0 && newH > 0)
        logoButton.setBounds (box.getX() + (W - newW) / 2, box.getY() + (H - newH) / 2, newW, newH);
}

//==============================================================================
void VlxProcessorEditor::toggleAboutScreen()
{
    aboutScreen.setVisible (! aboutScreen.isVisible());
}

void VlxProcessorEditor::resetSize()
{
    setSize (defaultWidth, defaultHeight);
}

void VlxProcessorEditor::toggleTooltips()
{
    tooltipWindow.hidden = ! tooltipWindow.hidden;
    if (auto* settings = audioProcessor.settingsFile.get())
        settings->setValue ("tipsHidden", tooltipWindow.hidden);
}

void VlxProcessorEditor::openSaveWindow()
{
    const auto file = audioProcessor.lastPresetPath;
    const bool factory = audioProcessor.factoryContent.load();

    savePresetWindow.warningLabel.setVisible (false);
    savePresetWindow.nameEditor.setText (file.getFileNameWithoutExtension(), juce::sendNotification);

    if (! factory)
    {
        const auto category = file.getParentDirectory().getFileNameWithoutExtension();
        const auto index = savePresetWindow.categories.indexOf (category);
        if (index >= 0)
            savePresetWindow.categoryBox.setSelectedId (index + 1, juce::dontSendNotification);
    }

    savePresetWindow.setVisible (true);
    savePresetWindow.nameEditor.grabKeyboardFocus();
}

void VlxProcessorEditor::writePreset()
{
    const auto file = savePresetWindow.presetFile;

    // Only a preset that really reached the disk becomes the loaded one: on a failed write the
    // save window stays open with its message and the bar keeps showing what is loaded.
    if (! file.existsAsFile())
        return;

    // The file becomes the last preset before the state is taken, so that the document it holds
    // names itself as a user preset ("FactoryContent" 0, "LastPreset" its own path).
    const auto previousPresetPath = audioProcessor.lastPresetPath;
    const bool previousFactoryContent = audioProcessor.factoryContent;
    audioProcessor.lastPresetPath = file;
    audioProcessor.factoryContent = false;

    const auto state = audioProcessor.getStateAsXml();
    if (state == nullptr || ! state->writeTo (file, juce::XmlElement::TextFormat()))
    {
        audioProcessor.lastPresetPath = previousPresetPath;
        audioProcessor.factoryContent = previousFactoryContent;
        savePresetWindow.showMessage (SavePresetWindow::notWrittenMessage);
        return;
    }

    savePresetWindow.setVisible (false);
    savePresetWindow.giveAwayKeyboardFocus();
    presetControls.setLoadedPreset (file, false);
}

//==============================================================================
void VlxProcessorEditor::timerCallback()
{
    auto& p = audioProcessor;

    // 1. the processor's state was replaced (host state, preset)
    if (p.controlsNeedUpdate.exchange (false))
        mainControls.resetControls();

    // 2. playback settings
    if (mainControls.playbackSettingsChanged.exchange (false))
    {
        const auto direction = juce::jlimit (0, 3, mainControls.directionSelector.getSelectedItemIndex());
        const auto mode = mainControls.modeSelector.getSelectedItemIndex();
        p.modDirection.exchange (direction);
        p.modRateMode.exchange (mode != 0 ? 1 : 0);
        p.modSettingsChanged.exchange (true);
    }

    // 3. an edited path, only once the audio thread has taken the previous one
    auto& editor = mainControls.pathEditor;
    if (editor.pathChanged && ! p.modPathChanged.load())
    {
        editor.pathChanged = false;
        p.modData.copyPropertiesFrom (editor.modData, nullptr);
        p.generateModPath (editor.closedLoop);
    }

    // 4. pad position
    const auto x = p.currentPadX.load(), y = p.currentPadY.load();
    mainControls.valueDisplay.position = { x, 1.0f - y };
    mainControls.valueDisplay.repaint();
    mainControls.xValueLabel.setText (juce::String (x * 100.0f, 1), juce::dontSendNotification);
    mainControls.yValueLabel.setText (juce::String (y * 100.0f, 1), juce::dontSendNotification);

    // 5. meters: a rise shows at once, a fall by 5 % a tick
    commonControls.inputMeter.followPeaks (p.inputPeakLeft.load(), p.inputPeakRight.load());
    commonControls.outputMeter.followPeaks (p.outputPeakLeft.load(), p.outputPeakRight.load());

    // 6. loudness difference and the gain change that would match it
    const auto difference = p.loudnessDifference.load();
    commonControls.matchGainOffset = -difference;
    commonControls.loudnessDisplay.showDifference (difference);

    // 7. preset bar
    if (p.presetInfoNeedsUpdate.exchange (false))
        presetControls.setLoadedPreset (juce::File (p.lastPresetPath), p.factoryContent.load());
}

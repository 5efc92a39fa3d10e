#pragma once

#include "GuiTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <optional>

// Helpers for the menu, preset and save-window tests: scratch folders, real mouse and key
// events, and reading popup menus the way a user sees them.
namespace menutest
{
    /** A fresh folder under the scratch area, removed afterwards. */
    struct TempFolder
    {
        TempFolder()
        {
            root = juce::File::createTempFile ("vk-menus");
            root.createDirectory();
        }

        ~TempFolder() { root.deleteRecursively(); }

        juce::File file (const juce::String& relativePath, const juce::String& text = "<x/>") const
        {
            auto f = root.getChildFile (relativePath);
            f.getParentDirectory().createDirectory();
            f.replaceWithText (text);
            return f;
        }

        juce::File folder (const juce::String& relativePath) const
        {
            auto f = root.getChildFile (relativePath);
            f.createDirectory();
            return f;
        }

        /** Every file and folder below the root, as paths relative to it, sorted. */
        juce::StringArray listing() const
        {
            juce::StringArray paths;
            for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
                paths.add (entry.getFile().getRelativePathFrom (root));
            paths.sort (false);
            return paths;
        }

        juce::File root;
    };

    inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false);
    }

    /** A left click (press and release) at a point of the component, or at its centre. */
    inline void click (juce::Component& component, std::optional<juce::Point<float>> at = {})
    {
        const auto position = at.value_or (component.getLocalBounds().toFloat().getCentre());
        component.mouseDown (mouseEventAt (component, position));
        component.mouseUp (mouseEventAt (component, position));
    }

    /** Types one key into a component as the keyboard would. */
    inline bool press (juce::Component& component, const juce::KeyPress& key) { return component.keyPressed (key); }

    inline void type (juce::Component& component, const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            press (component, juce::KeyPress ((int) c, juce::ModifierKeys(), c));
        }
    }

    /** One line per entry: "---" for a separator, "[Title]" for a section header, the text for
        an item, followed by " *" when ticked, " >" when it opens a sub-menu and " (off)" when
        disabled. */
    inline juce::StringArray describe (const juce::PopupMenu& menu)
    {
        juce::StringArray lines;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                lines.add ("---");
            else if (item.isSectionHeader)
                lines.add ("[" + item.text + "]");
            else
                lines.add (item.text + (item.isTicked ? " *" : "") + (item.subMenu != nullptr ? " >" : "")
                           + (item.isEnabled ? "" : " (off)"));
        }
        return lines;
    }

    /** Finds an item by the texts a user reads on the way to it: sub-menu names, optionally a
        section header (which limits the search to the items below it), then the item's text. */
    inline const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, std::initializer_list<juce::String> path)
    {
        const auto* level = &menu;
        auto segment = path.begin();
        auto searchFrom = 0;

        while (segment != path.end())
        {
            const juce::PopupMenu::Item* found = nullptr;
            auto index = 0, foundIndex = -1;
            for (juce::PopupMenu::MenuItemIterator it (*level); it.next(); ++index)
            {
                const auto& item = it.getItem();
                if (index >= searchFrom && item.text == *segment && ! item.isSeparator)
                {
                    found = &item;
                    foundIndex = index;
                    break;
                }
            }

            if (found == nullptr)
                return nullptr;

            if (++segment == path.end())
                return found->isSectionHeader ? nullptr : found;

            if (found->isSectionHeader)
            {
                searchFrom = foundIndex + 1;
            }
            else if (found->subMenu != nullptr)
            {
                level = found->subMenu.get();
                searchFrom = 0;
            }
            else
            {
                return nullptr;
            }
        }

        return nullptr;
    }

    /** Chooses an item as a click on it would: runs its action. Fails the test when the item is
        missing or has no action. */
    inline void choose (const juce::PopupMenu& menu, std::initializer_list<juce::String> path)
    {
        const auto* item = findItem (menu, path);
        ASSERT_NE (item, nullptr) << "no item " << juce::StringArray (path.begin(), (int) path.size()).joinIntoString (" > ");
        ASSERT_TRUE (item->isEnabled);
        ASSERT_TRUE (item->action != nullptr) << item->text << " does nothing";
        item->action();
    }

    /** Closes whatever popup a real click opened; true when one was open. */
    inline bool closeOpenMenus()
    {
        const auto wasOpen = juce::PopupMenu::dismissAllActiveMenus();
        guitest::dispatchPendingMessages();
        return wasOpen;
    }
}

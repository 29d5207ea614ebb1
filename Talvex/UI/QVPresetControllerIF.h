#pragma once

// What an inspector controller that owns a presets pop-up offers the
// pop-up: the chosen preset's objects, and the channel to save.

#include <optional>

class QVChannelBase;
class QVLibraryPresetsMapDatum;
class QVPasteList;

namespace ui {
class MenuItem;
}

class QVPresetControllerIF {
public:
    virtual ~QVPresetControllerIF() = default;
    /// Applies the chosen preset's objects.
    virtual void loadPreset(QVPasteList& list) = 0;
    /// The same, knowing the menu item chosen; by default the item is not
    /// used.
    virtual void loadPreset(QVPasteList& list, ui::MenuItem* sender)
    {
        (void)sender;
        loadPreset(list);
    }
    /// Told the chosen datum before the preset is loaded.
    virtual void setPreset(const QVLibraryPresetsMapDatum* datum) { (void)datum; }
    /// Whether the preset is applied on the next pass of the main loop (after
    /// the menu has closed) or at once; none: the next pass.
    virtual std::optional<bool> shouldApplyPresetOnNextRunLoop() const { return std::nullopt; }
    /// The channel saved when the pop-up has no object of its own to save.
    virtual QVChannelBase* associatedChannel() const { return nullptr; }
};

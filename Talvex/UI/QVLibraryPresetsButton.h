#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGPopUpButton.h>

#include <kernwell/KWUUID.h>

#include <string>

class QVFactoryBase;
class QVLibraryPresetsCell;
class QVPresetControllerIF;

/// The pop-up of saved presets of one kind: its cell builds the menu each
/// time it pops up; the button passes its settings on to the cell and shows
/// the presets glyph.
class QV_EXPORT QVLibraryPresetsButton : public WGPopUpButton {
public:
    /// The glyph drawn on the button.
    static constexpr const char* kGlyphName = "M_Inspector_LibraryPresetMenuGlyph";

    explicit QVLibraryPresetsButton(const ui::Rect& frame = ui::Rect());
    ~QVLibraryPresetsButton() override;

    QVLibraryPresetsCell& presetsCell() const;
    void setViewController(QVPresetControllerIF* controller);
    QVPresetControllerIF* viewController() const;
    void setSaveObject(QVFactoryBase* object);
    void setSaveItemText(const std::string& text);
    void setPresetType(const KWUUID& type);
    const KWUUID& presetType() const;
    void excludeType(const KWUUID& type);

    /// The menu is rebuilt, then pops up.
    void mouseDown(const ui::Event& e) override;
    /// Shows the presets glyph, image only.
    void viewDidMoveToWindow() override;

private:
    void _commonInit();
};

#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGPopUpButtonCell.h>

#include <kernwell/KWUUID.h>
#include <ui/Image.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVFactoryBase;
class QVLibraryPresetsMap;
class QVLibraryPresetsMapDatum;
class QVPresetControllerIF;

namespace ui {
class Menu;
class MenuItem;
} // namespace ui

/// The cell of a presets pop-up: a menu of the library's presets of one kind
/// (a submenu per folder), rebuilt each time it pops up, with an optional
/// save item at the top. Choosing a preset hands its objects to the owning
/// controller; the save item opens the save panel.
class QV_EXPORT QVLibraryPresetsCell : public WGPopUpButtonCell {
public:
    /// Image positions: 1 is the image only.
    static constexpr int kImageOnly = 1;

    QVLibraryPresetsCell();
    /// A cell showing `image` only.
    explicit QVLibraryPresetsCell(const ui::Image& image);
    ~QVLibraryPresetsCell() override;

    void setViewController(QVPresetControllerIF* controller) { _pController = controller; }
    QVPresetControllerIF* viewController() const { return _pController; }
    /// The object to save; none: the controller's associated channel.
    void setSaveObject(QVFactoryBase* object) { _pSaveObject = object; }
    QVFactoryBase* saveObject() const { return _pSaveObject; }
    /// The save item's title; none: no save item.
    void setSaveItemText(std::optional<std::string> text) { _pSaveItemText = std::move(text); }
    const std::optional<std::string>& saveItemText() const { return _pSaveItemText; }
    void setPresetType(const KWUUID& type) { _pPresetType = type; }
    const KWUUID& presetType() const { return _pPresetType; }
    void excludeType(const KWUUID& type) { _pExcludeType = type; }
    const std::optional<KWUUID>& excludedType() const { return _pExcludeType; }
    void setHUD(bool hud) { _isHUD = hud; }
    bool isHUD() const { return _isHUD; }
    int imagePosition() const { return _imagePosition; }
    void setImagePosition(int position) { _imagePosition = position; }

    /// The library's presets of the kind (less the excluded kind), as a new
    /// map; null when the kind has no preset folder.
    std::unique_ptr<QVLibraryPresetsMap> getPresetsMap() const;
    /// One item per pair of the map in its order: a submenu for a group, a
    /// preset item otherwise; each item's represented object is its datum.
    std::shared_ptr<ui::Menu> buildMenu(const QVLibraryPresetsMap* presets);
    /// Before the menu pops up: a new map, and the menu built from it (the
    /// save item and a separator first); no menu without map and save text.
    void menuWillPopUp();
    /// The map behind the menu shown last.
    const std::shared_ptr<QVLibraryPresetsMap>& presets() const { return _pPresets; }

    /// An item of the menu was chosen: a preset, or the save item.
    void performItem(ui::MenuItem& item);
    /// A preset was chosen: loaded on the next pass of the main loop, or at
    /// once when the controller asks for it.
    void loadNotify(ui::MenuItem& item);
    /// Hands the preset's objects to the controller (nothing without one).
    void doDelayedLoad(const QVLibraryPresetsMapDatum* datum, ui::MenuItem* item);
    /// Whether a delayed load waits for the next pass.
    bool hasPendingLoad() const { return !_pendingLoads.empty(); }
    /// The save item: the save panel for the save object.
    void saveNotify();

    /// The glyph, and the glyph while pressed.
    void setImage(const ui::Image& image) override;
    const ui::Image& decalImage() const { return _decalImage; }
    void setAlternateImage(const ui::Image& image) { _alternateDecalImage = image; }
    const ui::Image& alternateImage() const { return _alternateDecalImage; }
    /// No width is kept beside the glyph.
    double extraWidthForCellHeight(double height) const;
    /// The glyph's rectangle: its natural size, centred in the bounds.
    ui::Rect imageRectForBounds(const ui::Rect& bounds) const;
    /// The glyph (the alternate one while highlighted, when set).
    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;

private:
    void cancelPendingLoads();

    QVPresetControllerIF* _pController = nullptr;
    QVFactoryBase* _pSaveObject = nullptr;
    std::shared_ptr<QVLibraryPresetsMap> _pPresets;
    std::optional<std::string> _pSaveItemText;
    ui::Image _decalImage;
    ui::Image _alternateDecalImage;
    KWUUID _pPresetType;
    std::optional<KWUUID> _pExcludeType;
    bool _isHUD = false;
    int _imagePosition = 0;
    /// Delayed loads not run yet (main-loop perform identifiers).
    std::vector<std::uint64_t> _pendingLoads;
};

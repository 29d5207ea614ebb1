#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/View.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QVKBSColorPickerController;
class QVKBSDocumentFunctionBarManager;
class QVKBSProjectNavigatorViewController;
class QVKBSSliderBarItemBaseController;
class QVKBSTextAppearanceViewController;
class QVKBSTextToggle3DViewController;
class QVKBSTimingOptionsViewController;
class QVKBSToolSelectionViewController;
struct QVKBSItem;
struct QVKBSSliderBarItem;

/// The function strip along the bottom of a project window: the items its
/// manager chooses, drawn as buttons, sliders, pop-up panels and the project
/// navigator. Opening a pop-up item shows its inner items in the strip's
/// place with a close button, as the hardware strip does; the Done item
/// stands at the left while text is being edited. Items drop by priority
/// when the strip is too narrow.
class QV_EXPORT QVKBSFunctionStripView : public ui::View {
public:
    static constexpr double kHeight = 40;
    static constexpr double kItemHeight = 30;
    static constexpr double kSpacing = 6;

    explicit QVKBSFunctionStripView(QVKBSDocumentFunctionBarManager& manager);
    ~QVKBSFunctionStripView() override;

    QVKBSDocumentFunctionBarManager& manager() const { return _manager; }
    /// Remakes the items from the manager's current set.
    void reloadItems();
    /// Shows the pop-up item's inner items (a short identifier), or closes it.
    void openPopover(const std::string& shortIdentifier);
    void closePopover();
    const std::string& openPopoverIdentifier() const { return _popover; }
    /// The short identifiers shown, left to right (after dropping).
    const std::vector<std::string>& shownShortIdentifiers() const { return _shown; }
    /// The subview standing for a short identifier, or null.
    ui::View* viewForShortIdentifier(const std::string& shortIdentifier) const;
    QVKBSProjectNavigatorViewController* navigator() const { return _navigator.get(); }
    QVKBSSliderBarItemBaseController* fontSizeSlider() const;
    /// Ends any slider or colour drag still open (the strip is hidden or its
    /// window closes), as done.
    void endOpenDrags();
    /// Places the strip and lays its items out again.
    void setStripFrame(const ui::Rect& frame);
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    struct Entry;
    void layoutEntries();
    void reloadLater();
    std::shared_ptr<ui::View> makeView(const QVKBSItem& item, double& width);
    std::shared_ptr<ui::View> makeCustomView(const QVKBSItem& item, double& width);

    QVKBSDocumentFunctionBarManager& _manager;
    std::vector<std::unique_ptr<Entry>> _entries;
    std::vector<std::string> _shown;
    std::string _popover;
    std::unique_ptr<QVKBSProjectNavigatorViewController> _navigator;
    std::unique_ptr<QVKBSToolSelectionViewController> _tools;
    std::unique_ptr<QVKBSTimingOptionsViewController> _timing;
    std::unique_ptr<QVKBSTextToggle3DViewController> _toggle3D;
    std::unique_ptr<QVKBSTextAppearanceViewController> _appearance;
    /// One for each button of the appearance panel's rows: sets the button
    /// from the panel's state, false once the button has gone.
    std::vector<std::function<bool()>> _appearanceButtons;
    std::unique_ptr<QVKBSColorPickerController> _color;
    std::vector<std::unique_ptr<QVKBSSliderBarItem>> _sliderItems;
    std::vector<std::unique_ptr<QVKBSSliderBarItemBaseController>> _sliders;
    std::shared_ptr<int> _alive;
};

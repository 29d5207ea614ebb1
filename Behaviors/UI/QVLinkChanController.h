#pragma once

// The Link behaviour's parameter chooser: a pull-down of the parameters of an
// object as nested submenus beside a text field showing the current choice.
// The target chooser lists the parameters of the object the link is applied
// to; the source chooser the source object's parameters that can drive the
// target, after a submenu of the source's measured attributes.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVChooseChanController.h>

#include <cstdint>
#include <memory>
#include <string>

class QVBehavior;
class QVLinkBehavior;
class WGTextField;

namespace ui {
class View;
} // namespace ui

class BH_EXPORT QVLinkChanController : public QVChooseChanController {
public:
    static constexpr const char* kNib = "QVLinkChanController";

    /// `forDestChan`: the target chooser (its full menu built at once);
    /// otherwise the source chooser (its title item only).
    QVLinkChanController(QVBehavior* behavior, bool forDestChan, YNBuildContext* context);
    ~QVLinkChanController() override;

    bool isKindOfClass(const std::string& name) const override;
    bool forDestChan() const { return _bForDestChan; }
    QVLinkBehavior* linkBH() const;
    QVObjectManipulator* appliedToObject() const override;
    QVDocument* document() const override;

    /// The current choice in the text field: the parameter's name after its
    /// folders' names up to the object's root, or the attribute's title, or
    /// "Set Chan Controller None".
    void update() override;
    /// The pop-up's title item alone, then update.
    void buildDummyMenu();
    /// Everything but the title item made again: the target's parameters,
    /// or the source's attributes and parameters (nothing without a source).
    void buildMenu();
    using QVChooseChanController::buildMenu;
    /// The owner builds the menu (an open menu is not filled here).
    void menuNeedsUpdate(ui::Menu& menu) override;
    void chooseItem(const ui::MenuItem& item) override;

    /// Curve channels and the link's own channels always; for the source
    /// chooser what would make a cycle and what can drive the target nowhere
    /// below it.
    bool shouldIgnoreChannel(QVChannelBase* channel) override;
    bool shouldIgnoreSubchannels(QVChannelBase* folder) override;
    /// The whole compound's item, for the source chooser only when the
    /// compound can drive the target.
    void addToMenu(ui::Menu& menu, QVChannelBase* compound) override;
    bool sourceChanCreatesCircularDependency(QVChannelBase* channel);

    void buildAttributesMenu(ui::Menu& menu);
    bool shouldIgnoreSizeAttributes();
    bool shouldIgnoreEdgeAttributes();
    void buildSizeAttributesSubmenu(ui::Menu& menu, QVChannelBase* target, long sizeTag, long widthTag,
                                    long heightTag);
    void buildEdgeAttributesSubmenu(ui::Menu& menu, QVChannelBase* target);
    void buildTextAttributesSubmenu(ui::Menu& menu, QVChannelBase* target);

    /// A parameter's item: performed on the next pass of the run loop, once
    /// the menu has closed. The parameter is found again then by its object
    /// and path; nothing happens when it or this chooser is gone.
    void setChannelCB(const ui::MenuItem& item) override;
    /// Target: the link moves to `channel` (keeping its place among its
    /// object's behaviours); source: `channel` becomes the source parameter
    /// when it can drive the target, the attribute cleared. One undo step;
    /// notification 0x8080008.
    void setChannel(QVChannelBase* channel, std::uint32_t excludeFlags);
    /// An attribute's item: the tag becomes the source attribute and the
    /// source parameter is cleared.
    void setAttribute(const ui::MenuItem& item);

    /// The text the field shows.
    const std::string& text() const;
    WGTextField* pathField() const override { return _pTF.get(); }

    // Outlets (the nib sets them).
    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<QVChooserPathField> _pTF;

private:
    bool _bForDestChan = false;
    /// Lives as long as the chooser: a deferred choice holds it weakly.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

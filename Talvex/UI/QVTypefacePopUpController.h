#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewController.h>

#include <runtime/NotificationCenter.h>

#include <memory>
#include <string>

class QVChannelEnum;
class QVChannelFontBase;
class QVFontCollection;
class QVFontFace;
class QVFontFamily;
class WGPopUpButton;

namespace ui {
class Menu;
class MenuItem;
} // namespace ui

/// The typeface half of a font row: a pop-up of the typefaces of the family
/// the font channel selects, editing the typeface sub-channel (ID 2). After
/// a family change the position stays, counted in the new family, clamped
/// to its last typeface (and that clamped value written). When the selected
/// objects' fonts differ the pop-up is disabled and empty and shows "-".
/// Made in two steps, like the family pop-up. Main thread only.
class QV_EXPORT QVTypefacePopUpController : public QVViewController {
public:
    QVTypefacePopUpController(QVChannelBase* channel, YNBuildContext* context);
    ~QVTypefacePopUpController() override;

    virtual void initWithChan();
    virtual std::string nibName() const { return "QVTypefacePopUp"; }

    WGPopUpButton* popUpButton() const { return _popUpButton.get(); }
    void setPopUpButton(std::shared_ptr<WGPopUpButton> button);
    QVChannelEnum* enumChannel() const;

    virtual void setupNotifications();
    virtual void removeNotifications();

    /// True without associated channels; otherwise whether every channel is
    /// an enumeration whose font face is the same face as this one's.
    bool areAllFontsEqual();
    /// The typeface the font channel's positions at time zero select in the
    /// core all-fonts collection.
    std::shared_ptr<QVFontFace> getFontFaceForChannel(QVChannelBase* channel);
    virtual QVFontCollection* getCurrentCollection();
    virtual QVFontFamily* getCurrentFamily();
    void updatePopUpMenu(bool allEqual);
    void setMenuTitle();
    void selectItemAtIndex(int position, bool setChannel);
    void familyChanged();
    void update() override;
    void reset();
    void enable() override;
    void disable() override;
    bool addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force) override;

    virtual void setChannelValue(WGPopUpButton* sender);
    /// Sets the typeface at the sender's position; any other sender (null:
    /// the highlight left the items) sets the first typeface.
    void changeChannel(WGPopUpButton* sender);
    void changeChannel(ui::MenuItem* sender);
    virtual void setChannel(QVChannelBase* channel, int value, const CMTime& time);
    /// Nothing in the core pop-up.
    virtual void _saveDefaultFont(int position);

    virtual void menuWillOpen(ui::Menu& menu);
    virtual void menuWillHighlightItem(ui::Menu& menu, ui::MenuItem* item);
    virtual void menuDidClose(ui::Menu& menu);
    bool isMenuOpen() const { return _isMenuOpen; }
    void inspectorWillDealloc();
    bool areAllFontsEqualForMenu() const { return _areAllFontsEqual; }

    bool isKindOfClass(const std::string& name) const override;

protected:
    CMTime timeFor(QVChannelBase* channel);
    bool inspectorShowsNoNodes();
    virtual bool loadNib();
    void changeChannelAt(int position);

    std::shared_ptr<WGPopUpButton> _popUpButton;
    bool _areAllFontsEqual = true;
    bool _isMenuOpen = false;
    rt::NotificationCenter::ObserverToken _familyObserver = 0;
    rt::NotificationCenter::ObserverToken _collectionObserver = 0;
};

#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewControllerGroup.h>

#include <runtime/NotificationCenter.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KWString;
class QVChannelEnum;
class QVChannelFontBase;
class QVFontCollection;
class QVFontFamily;
struct QVFontMenuImageCache;
class WGPopUpButton;

namespace ui {
class Image;
class Menu;
class MenuItem;
class Window;
} // namespace ui

/// Posted by a family pop-up (object: the pop-up) once it has set a family;
/// every typeface pop-up rebuilds its menu for the new family.
QV_EXPORT extern const char* const kQVNtfyFontFamilyChanged;
/// Observed by the pickers (they rebuild their menus); nothing posts it on
/// this system, which has no named font collections.
QV_EXPORT extern const char* const kQVNtfyFontCollectionChanged;

/// The family half of a font row: a pop-up of the families of a collection,
/// each drawn in its own face from the font-menu image cache, that edits the
/// family sub-channel (ID 1) of a font channel and of the same channel of
/// every other selected object. Moving the highlight through the open menu
/// sets each family in turn (the canvas shows it before the menu closes);
/// the whole time the menu is open is one undo step. Differing families show
/// "-" and nothing selected.
///
/// The channel's value is a position both in the collection and in the
/// menu: a family whose first typeface cannot be opened keeps its item (its
/// name as text, disabled), so the two always coincide.
///
/// Made in two steps: construct, then initWithChan (which calls the
/// subclass hooks). Main thread only.
class QV_EXPORT QVFontFamilyPopUpController : public QVViewControllerGroup {
public:
    /// The menu's point size.
    static constexpr double kMenuFontSize = 14.0;

    QVFontFamilyPopUpController(QVChannelBase* channel, YNBuildContext* context);
    ~QVFontFamilyPopUpController() override;

    /// Loads the nib, builds the menu, selects the channel's family and
    /// starts observing.
    virtual void initWithChan();
    /// The class's one-time start: with an application that has a screen,
    /// the core image cache is built (or read) for the last screen's scale.
    static void initializeClass();
    virtual std::string nibName() const { return "QVFontFamilyPopUp"; }

    WGPopUpButton* popUpButton() const { return _popUpButton.get(); }
    /// The nib's outlet.
    void setPopUpButton(std::shared_ptr<WGPopUpButton> button);
    /// The family sub-channel as an enumeration (null for another kind).
    QVChannelEnum* enumChannel() const;
    /// The font channel the sub-channel belongs to (null when none).
    static QVChannelFontBase* fontChannelOf(QVChannelBase* channel);

    virtual void setupNotifications();
    virtual void removeNotifications();

    /// True without associated channels; otherwise whether every channel is
    /// an enumeration with the value of this one at time zero.
    bool areAllChannelsEqual() override;
    /// A reset makes the channel the pop-up's own (the font row's rule).
    bool addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force) override;
    void updatePopUpMenu(bool allEqual);
    void selectItemAtIndex(int position);
    void update() override;
    void reset();
    void enable() override;
    void disable() override;
    void collectionChanged();
    void windowDidChangeBackingProperties(ui::Window* window);
    /// Observes the backing scale of the window the view is in now.
    void observeBackingOfWindow();

    /// The pop-up's action.
    void setChannelValue(WGPopUpButton* sender);
    /// Sets the family at the sender's position (a pop-up's selected item,
    /// a menu item's place in its menu; null: nothing).
    void changeChannel(WGPopUpButton* sender);
    void changeChannel(ui::MenuItem* sender);
    /// Sets the channel's value at time, then the font channel's font.
    virtual void setChannel(QVChannelBase* channel, int value, const CMTime& time);
    /// In a HUD, the typeface the font channel selects becomes the default
    /// font of new objects.
    virtual void saveDefaultFont(int position);
    virtual void fontFamilyControllerDidChange();
    virtual QVFontCollection* getCurrentCollection();
    /// The menu images (null while none is ready: the names are shown as
    /// text; the menu is never held up for them).
    virtual std::shared_ptr<const QVFontMenuImageCache> getFontImageCache();

    virtual void menuWillOpen(ui::Menu& menu);
    virtual void menuWillHighlightItem(ui::Menu& menu, ui::MenuItem* item);
    virtual void menuDidClose(ui::Menu& menu);
    bool isMenuOpen() const { return _isMenuOpen; }
    void inspectorWillDealloc();
    bool areAllChansEqualForMenu() const { return _areAllChansEqual; }

    bool isKindOfClass(const std::string& name) const override;

protected:
    /// The current time of a channel (the delegate's; zero without one).
    CMTime timeFor(QVChannelBase* channel);
    /// Whether the document's main inspector shows no scene nodes (an
    /// action then does nothing).
    bool inspectorShowsNoNodes();
    /// Loads nibName() for the concrete class (false: logged, no pop-up).
    virtual bool loadNib();
    void commonSetUp();

    std::shared_ptr<WGPopUpButton> _popUpButton;
    bool _areAllChansEqual = true;
    bool _isMenuOpen = false;
    rt::NotificationCenter::ObserverToken _collectionObserver = 0;
    /// The backing-change observer of the view's window (see observeBackingOfWindow).
    std::uint64_t _backingObserver = 0;
    ui::Window* _backingWindow = nullptr;
    double _backingScale = 1;

private:
    /// What the last build found for each family (its first face's font ID,
    /// which no other face ever takes, tells the family again): menus are
    /// rebuilt often and the faces and images do not change in between.
    struct MenuEntry {
        const QVFontFamily* family = nullptr;
        std::uint32_t fontID = 0;
        std::string title;
        std::shared_ptr<const ui::Image> image;
        std::string fontFamily;
        bool enabled = false;
    };
    std::vector<MenuEntry> _menuEntries;
    std::shared_ptr<const QVFontMenuImageCache> _entriesCache;
};

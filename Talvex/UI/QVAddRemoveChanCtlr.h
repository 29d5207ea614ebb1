#pragma once

#include <Talvex/Behaviors/QVAddRemoveChanIF.h>
#include <Talvex/TalvexExport.h>

#include <paneline/QVViewController.h>

#include <kernwell/KWString.h>

#include <memory>
#include <vector>

class QVDocument;
class QVObjectManipulator;
class WGMenu;
class WGPopUpButton;

namespace ui {
class Menu;
class MenuItem;
class Responder;
}

/// The add and remove pull-downs of such a behaviour's page: each lists the
/// candidate parameters as a tree of folders; choosing one adds or removes
/// it with undo. After a change the controller stays alive for 10 seconds
/// (a main-loop timer shares its state), so that the inspector rebuild the
/// change brings does not free it while its action still runs.
class QV_EXPORT QVAddRemoveChanCtlr : public QVViewController {
public:
    QVAddRemoveChanCtlr(QVAddRemoveChanIF* addRemove, bool isHUD);
    ~QVAddRemoveChanCtlr() override;

    WGMenu* addMenu() const;
    WGMenu* removeMenu() const;
    void buildAddChanMenu(QVAddRemoveChanIF* addRemove);
    void buildRemoveChanMenu(QVAddRemoveChanIF* addRemove);
    /// One level of a menu (a new menu).
    std::shared_ptr<WGMenu> buildChannelMenu(const std::string& title, const std::vector<QVChannelBase*>& channels,
                                             bool isAdd);
    /// Folder titles follow the channels' names; then the kit's update.
    void update() override;
    static void updateMenuNames(ui::Menu& menu);
    void enable() override;
    void disable() override;
    QVObjectManipulator* appliedToObject() const;
    QVDocument* document() const;
    void addChannelCB(const ui::MenuItem& item);
    void removeChannelCB(const ui::MenuItem& item);
    /// Keeps the controller's state alive for 10 seconds of the main loop.
    void delayedRelease();
    /// Whether the state of a controller (by its token) is still alive.
    std::weak_ptr<void> aliveToken() const;
    /// The target of the menus' channel items: it sends a choice to
    /// addChannelCB or removeChannelCB while the controller exists.
    ui::Responder* menuTarget() const;

    /// Outlets of the nib.
    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<WGPopUpButton> _addPopUp;
    std::shared_ptr<WGPopUpButton> _removePopUp;

private:
    struct State;
    void change(const ui::MenuItem& item, bool add);
    static std::string menuTitle(WGPopUpButton* popUp, const char* fallback);
    /// Puts the title item first and makes the menu the pop-up's.
    void installMenu(WGPopUpButton* popUp, std::shared_ptr<WGMenu> menu, bool isAdd);
    void setPopUpsEnabled(bool on);
    std::shared_ptr<State> _state;
};

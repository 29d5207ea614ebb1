/*
 * Passes preset settings on to the button's cell and has the cell make a new menu at each press.
 * mouseDown lets the cell build the menu, installs it on the button and then leaves the tracking
 * to the base class. The chosen item comes back through the action set at construction and goes to
 * the cell's performItem.
 */
#include <Talvex/UI/QVLibraryPresetsButton.h>

#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVLibraryPresetsCell.h>

#include <ui/Menu.h>

QVLibraryPresetsButton::QVLibraryPresetsButton(const ui::Rect& frame)
    : WGPopUpButton(frame, std::make_shared<QVLibraryPresetsCell>())
{
    _commonInit();
}

QVLibraryPresetsButton::~QVLibraryPresetsButton() = default;

void QVLibraryPresetsButton::_commonInit()
{
    // A pop-up (not a pull-down) whose chosen item goes to the cell.
    setAction([](WGPopUpButton& sender) {
        if (ui::MenuItem* item = sender.itemAtIndex(sender.indexOfSelectedItem()))
            static_cast<QVLibraryPresetsButton&>(sender).presetsCell().performItem(*item);
    });
}

// The cast holds because the constructor makes the cell a QVLibraryPresetsCell; the forwarding
// methods here all rely on it.
QVLibraryPresetsCell& QVLibraryPresetsButton::presetsCell() const { return static_cast<QVLibraryPresetsCell&>(cell()); }

void QVLibraryPresetsButton::setViewController(QVPresetControllerIF* controller)
{
    presetsCell().setViewController(controller);
}

QVPresetControllerIF* QVLibraryPresetsButton::viewController() const { return presetsCell().viewController(); }

void QVLibraryPresetsButton::setSaveObject(QVFactoryBase* object) { presetsCell().setSaveObject(object); }

void QVLibraryPresetsButton::setSaveItemText(const std::string& text) { presetsCell().setSaveItemText(text); }

void QVLibraryPresetsButton::setPresetType(const KWUUID& type) { presetsCell().setPresetType(type); }

const KWUUID& QVLibraryPresetsButton::presetType() const { return presetsCell().presetType(); }

void QVLibraryPresetsButton::excludeType(const KWUUID& type) { presetsCell().excludeType(type); }

void QVLibraryPresetsButton::mouseDown(const ui::Event& e)
{
    // This comes first because it replaces the cell's menu, which the next line hands to the
    // button.
    presetsCell().menuWillPopUp();
    setMenu(presetsCell().menu());
    WGPopUpButton::mouseDown(e);
}

void QVLibraryPresetsButton::viewDidMoveToWindow()
{
    // Without a window, the glyph and its position are left as they are.
    if (!window())
        return;
    presetsCell().setImage(KWImageForResource(kGlyphName));
    presetsCell().setImagePosition(QVLibraryPresetsCell::kImageOnly);
}

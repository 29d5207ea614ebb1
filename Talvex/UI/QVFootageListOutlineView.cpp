#include <Talvex/UI/QVFootageListOutlineView.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVFootageListModule.h>
#include <Talvex/UI/QVFootageNodeWrapper.h>

#include <ui/Application.h>
#include <ui/Menu.h>
#include <widgetry/WGCommandsController.h>

namespace {

/// The function keys the command table takes first.
bool isCommandKey(const std::string& characters)
{
    // U+F702 left, U+F703 right, U+F72C page up, U+F72D page down, in UTF-8.
    static const char* const keys[] = {"\xEF\x9C\x82", "\xEF\x9C\x83", "\xEF\x9C\xAC", "\xEF\x9C\xAD"};
    for (const char* key : keys)
        if (characters.rfind(key, 0) == 0)
            return true;
    return false;
}

} // namespace

QVFootageListOutlineView::QVFootageListOutlineView(const ui::Rect& frame) : VHOutlineView(frame) {}

QVFootageListOutlineView::~QVFootageListOutlineView() = default;

void QVFootageListOutlineView::keyDown(const ui::Event& e)
{
    if (isCommandKey(e.charactersIgnoringModifiers)) {
        // The command table's binding of the key (its first character) with
        // the device-independent modifiers only.
        WGCommandsController& commands = WGCommandsController::sharedController();
        const std::string first = e.charactersIgnoringModifiers.substr(0, 3);
        if (const std::shared_ptr<const WGCommand> command =
                commands.commandWithCharacter(first, e.modifierFlags & ui::kDeviceIndependentModifierFlagsMask))
            if (commands.performCommand(*command))
                return;
    }
    VHOutlineView::keyDown(e);
}

void QVFootageListOutlineView::mouseDown(const ui::Event& e)
{
    if (e.clickCount == 2) {
        // Double clicks open the media viewer once it exists; nothing else.
        return;
    }
    VHOutlineView::mouseDown(e);
}

std::shared_ptr<ui::Menu> QVFootageListOutlineView::menuForEvent(const ui::Event& e)
{
    QVDocument* document = _list ? _list->currentQVDocument() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    const long row = rowAtPoint(convertFromWindow(e.locationInWindow));
    if (!scene)
        return VHOutlineView::menuForEvent(e);
    if (row < 0) {
        scene->clearSelection();
        document->postNotification(0x20);
        return menu();
    }
    auto* wrapper = dynamic_cast<QVFootageNodeWrapper*>(itemAtRow(row));
    if (QVSceneNode* node = wrapper ? wrapper->sceneNode() : nullptr) {
        if (!node->isSelected()) {
            scene->selectObject(node, false, false);
            document->postNotification(0x20);
        }
    }
    return _objectMenu;
}

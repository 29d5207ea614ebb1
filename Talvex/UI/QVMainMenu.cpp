#include <Talvex/UI/QVMainMenu.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <ui/Event.h>
#include <ui/Menu.h>

namespace {

struct ViewItem {
    const char* key;
    const char* command;
    long tag;
    const char* keyEquivalent;
    ui::ModifierFlags modifiers;
};

// Overlay items carry the viewer state's overlay bit as their tag.
const ViewItem kViewItems[] = {
    {"Main Menu Show Rulers", "setOverlayOption:", 4, "r", ui::kCommandKeyMask | ui::kShiftKeyMask},
    {"Main Menu Show Guides", "setOverlayOption:", 2, ";", ui::kCommandKeyMask},
    {"Main Menu Show Dynamic Guides", "setOverlayOption:", 3, "", 0},
    {"Main Menu Show Grid", "setOverlayOption:", 1, "'", ui::kCommandKeyMask},
    {"Main Menu Show Safe Zones", "setOverlayOption:", 5, "", 0},
    {"Main Menu Show Film Zone", "setOverlayOption:", 6, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Show Full View Area", "setOverlayOption:", 12, "", 0},
    {"Main Menu Show 3D Overlays", "setOverlayOption:", 15, "", 0},
    {"Main Menu Show Lights and Cameras", "setOverlayOption:", 14, "", 0},
    {"Main Menu Show Camera Options", "setOverlayOption:", 8, "", 0},
    {"Main Menu Show Compass", "setOverlayOption:", 9, "", 0},
    {"Main Menu Show Inset View", "setOverlayOption:", 11, "", 0},
    {"Main Menu Show Out Of Gamut", "setOverlayOption:", 17, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Show Overlays", "setOSCOption:", 4, "/", ui::kCommandKeyMask},
    {"Main Menu Snapping", "toggleSnapping:", 0, "n", ui::kCommandKeyMask | ui::kShiftKeyMask},
};

} // namespace

std::shared_ptr<ui::Menu> QVMakeMainMenu()
{
    auto main = std::make_shared<ui::Menu>();
    auto view = std::make_shared<ui::Menu>(QVLocalizedString("Main Menu View").toUTF8());
    for (const ViewItem& v : kViewItems) {
        if (!v.key) {
            view->addItem(ui::MenuItem::separator());
            continue;
        }
        view->addItem(QVLocalizedString(v.key).toUTF8(), v.command, v.keyEquivalent, v.modifiers).setTag(v.tag);
    }
    auto viewItem = std::make_shared<ui::MenuItem>(view->title(), "");
    viewItem->setSubmenu(view);
    main->addItem(viewItem);
    return main;
}

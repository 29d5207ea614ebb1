// The Share commands in the menu of the window toolbar's overflow.

#include <Talvex/Transcode/QVShareManager.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <ui/Menu.h>

// New items are appended after whatever the menu already holds: three direct commands, a
// separator, then one item that opens the destinations submenu.
void QVShareManager::initializeShareSubmenuInToolbarOverflowMenu(ui::Menu& menu)
{
    // A row with a null key is read no further, so its command and image may be null as well.
    struct Entry {
        const char* key;     ///< null: a separator
        const char* command;
        const char* image;
    };
    static constexpr Entry kTop[] = {
        {"Window Toolbar Share Movie", "exportMovie:", "M_LayersList_ObjectIconGrey-Movie"},
        {"Window Toolbar Share Frame", "exportCurrentFrame:", "M_LayersList_ObjectIconGrey-Image"},
        {"Window Toolbar Share Group", "exportSelectionMovie:", "M_LayersList_ObjectIconGrey-2DGroup"},
    };
    static constexpr Entry kDestinations[] = {
        {"Window Toolbar Share Orvane Devices", "exportTunevault:", nullptr},
        {"Window Toolbar Share DVD", "burnDVD:", nullptr},
        {"Window Toolbar Share Blu-ray", "burnBluray:", nullptr},
        {nullptr, nullptr, nullptr},
        {"Window Toolbar Share Email", "sendEmail:", nullptr},
        {nullptr, nullptr, nullptr},
        {"Window Toolbar Share YouTube", "publishYouTube:", nullptr},
        {"Window Toolbar Share Vimeo", "publishVimeo:", nullptr},
        {nullptr, nullptr, nullptr},
        {"Window Toolbar Share Image Sequence", "exportImageSequence:", nullptr},
        {"Window Toolbar Share Audio", "exportAudio:", nullptr},
        {"Window Toolbar Share HTTP Live Streaming", "exportHTTPLiveStreaming:", nullptr},
        {nullptr, nullptr, nullptr},
        {"Window Toolbar Share Encodra", "openInEncodra:", nullptr},
        {"Window Toolbar Share Encodra With Settings", "exportUsingEncodraSettings:", nullptr},
    };
    auto add = [](ui::Menu& to, const Entry& e) {
        // This test has to come first, because a separator row has no key to localise and no
        // command to pass on.
        if (!e.key) {
            to.addItem(ui::MenuItem::separator());
            return;
        }
        ui::MenuItem& item = to.addItem(QVLocalizedUTF8(e.key), e.command);
        // The destination rows carry no image, so their items keep the default look.
        if (e.image)
            item.setImageName(e.image);
    };
    for (const Entry& e : kTop)
        add(menu, e);
    menu.addItem(ui::MenuItem::separator());
    // The one title serves twice, as the name of the submenu and as the label of the item that
    // opens it.
    const std::string title = QVLocalizedUTF8("Window Toolbar Share Destination Submenu");
    auto submenu = std::make_shared<ui::Menu>(title);
    for (const Entry& e : kDestinations)
        add(*submenu, e);
    // The command is left empty because this item only opens its submenu.
    ui::MenuItem& destinations = menu.addItem(title, std::string());
    // The submenu is filled before it is moved into the item, since the local pointer is empty
    // afterwards.
    destinations.setSubmenu(std::move(submenu));
}

// The function strip's item table: identifier → item, with the priorities
// that decide what a narrow strip drops first.

#include <Talvex/UI/FunctionBar/QVKBSItemFactory.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/FunctionBar/QVKBSDocumentFunctionBarManager.h>
#include <Talvex/UI/QVKBSDocumentOwnerController.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>
#include <runtime/NotificationCenter.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace {

// The text is looked up in the strip's own string table and converted to UTF-8, because the items
// hold plain std::string.
std::string kbsText(const char* key) { return QVLocalizedString(key, QVKBS_StringTable).toUTF8(); }

// An identifier without a model gives an empty title instead of dereferencing null. The text was
// localised when the model was built, so it does not go through kbsText again.
std::string kbsTitleOf(const char* sid)
{
    const QVKBSIdentifier* m = QVKBSIdentifier::modelForShortIdentifier(sid);
    return m ? m->accessibilityTitle : std::string();
}

std::string kbsActionOf(const char* sid)
{
    const QVKBSIdentifier* m = QVKBSIdentifier::modelForShortIdentifier(sid);
    return m ? m->actionName : std::string();
}

} // namespace

// The owner is borrowed: it may be null, and the destructor does not delete it. The observer
// captures this, so the registration must not outlive the factory; the token is kept for that.
QVKBSItemFactory::QVKBSItemFactory(QVKBSDocumentOwnerController* owner) : _owner(owner)
{
    if (isRLT())
        _ownerChangedToken = rt::NotificationCenter::defaultCenter().addObserver(
            QVKBSHostObservations::kCurrentDocumentOwnerChanged, nullptr, [this](const rt::Notification& n) {
                // A notification without the owner key is still forwarded, with an empty
                // identifier.
                auto it = n.userInfo.find(QVKBSHostObservations::kDocumentOwnerKey);
                onCurrentDocumentOwnerChanged(it == n.userInfo.end() ? std::string() : it->second);
            });
}

QVKBSItemFactory::~QVKBSItemFactory()
{
    // A token of 0 means the constructor registered nothing.
    if (_ownerChangedToken)
        rt::NotificationCenter::defaultCenter().removeObserver(_ownerChangedToken);
}

void QVKBSItemFactory::onCurrentDocumentOwnerChanged(const std::string& ownerIdentifier)
{
    // A factory made without an owner ignores the change.
    if (_owner)
        _owner->onCurrentDocumentOwnerChanged(ownerIdentifier);
}


std::optional<double> QVKBSItemFactory::widthForCustomWidth(std::uint64_t customWidth, bool isButton)
{
    // This test must come first. All bits set is the largest unsigned value, so it would pass the
    // button minimum untouched and come out as an enormous width.
    if (customWidth == QVKBS_MinButtonWidthConstraintDisabled)
        return std::nullopt;
    // Raising to the minimum comes before the zero test, so 0 means different things: a button
    // given 0 gets 72, while a label given 0 gets no constraint. A button given 40 also gets 72,
    // one given 100 keeps 100, and a label given 40 keeps 40.
    if (isButton && customWidth < QVKBS_MinButtonWidth)
        customWidth = QVKBS_MinButtonWidth;
    if (customWidth == 0)
        return std::nullopt;
    return double(customWidth);
}

QVKBSItem QVKBSItemFactory::buttonItem(const std::string& identifier, const std::string& title,
                                       const std::string& imageName, const std::string& accessibilityTitle,
                                       const std::string& action, std::uint64_t customWidth)
{
    QVKBSItem item;
    item.kind = QVKBSItem::Kind::button;
    item.identifier = identifier;
    item.shortIdentifier = QVKBSIdentifier::shortIdentifierForIdentifier(identifier);
    item.title = title;
    item.imageName = imageName;
    item.accessibilityTitle = accessibilityTitle;
    item.action = action;
    item.width = widthForCustomWidth(customWidth, true);
    return item;
}

QVKBSItem QVKBSItemFactory::labelItem(const std::string& identifier, const std::string& title, std::uint64_t customWidth)
{
    QVKBSItem item;
    item.kind = QVKBSItem::Kind::label;
    item.identifier = identifier;
    item.shortIdentifier = QVKBSIdentifier::shortIdentifierForIdentifier(identifier);
    item.title = title;
    item.width = widthForCustomWidth(customWidth, false);
    return item;
}

QVKBSItem QVKBSItemFactory::popoverItem(const std::string& identifier, const std::string& title,
                                        const std::string& imageName, const std::string& accessibilityTitle,
                                        bool showsCloseButton, bool pressAndHold, std::uint64_t customWidth)
{
    QVKBSItem item;
    item.kind = QVKBSItem::Kind::popover;
    item.identifier = identifier;
    item.shortIdentifier = QVKBSIdentifier::shortIdentifierForIdentifier(identifier);
    item.title = title;
    item.imageName = imageName;
    item.accessibilityTitle = accessibilityTitle;
    item.showsCloseButton = showsCloseButton;
    item.pressAndHold = pressAndHold;
    // The collapsed representation is a button.
    item.width = widthForCustomWidth(customWidth, true);
    return item;
}

// Builds the item by testing the short identifier against one case after another; the first match
// returns. The result is a value holding copies of its children, so later changes to the owner or
// its document do not reach an item already made.
std::optional<QVKBSItem> QVKBSItemFactory::makeItemForIdentifier(const std::string& identifier) const
{
    if (identifier.empty())
        return std::nullopt;
    // A string without the prefix comes back unchanged, so a short identifier passed here finds
    // the same case as its full form.
    const std::string sid = QVKBSIdentifier::shortIdentifierForIdentifier(identifier);
    auto full = [](const char* s) { return QVKBSIdentifier::identifierForShortIdentifier(s); };
    // Fills a popover by calling this method again for each inner identifier, in the order listed;
    // one that yields no item is left out. The recursion stops after one level, since the inner
    // identifiers used below make custom items, sliders or flexible spaces, which have no
    // children.
    auto popover = [&](QVKBSItem item, std::initializer_list<const char*> inner) {
        for (const char* s : inner)
            if (auto child = makeItemForIdentifier(full(s)))
                item.children.push_back(*child);
        return item;
    };
    if (sid == QVKBS_FlexibleSpace) {
        QVKBSItem item;
        item.kind = QVKBSItem::Kind::flexibleSpace;
        item.identifier = item.shortIdentifier = sid;
        return item;
    }
    // The width is read from the text after the last point: "FixedSpace.20" gives 20, and text
    // that is not a number gives 0. The named MinButtonSized form has no digits to parse, so it is
    // tested first and gives 72.
    if (sid.rfind(QVKBS_FixedSpace_Prefix, 0) == 0) {
        long n = 0;
        if (sid == QVKBS_SID_FixedSpace_MinButtonSized)
            n = long(QVKBS_MinButtonWidth);
        else
            n = std::strtol(sid.substr(sid.rfind('.') + 1).c_str(), nullptr, 10);
        // Negative values must go before the cast to unsigned below: -1 would become all bits set,
        // which means no constraint, and others would become huge widths.
        if (n < 0)
            return std::nullopt;
        QVKBSItem item;
        item.kind = QVKBSItem::Kind::fixedSpace;
        item.identifier = identifier;
        item.shortIdentifier = sid;
        // A space of 0 ends up with no width constraint and a minWidth of 0.
        item.width = widthForCustomWidth(std::uint64_t(n), false);
        item.minWidth = double(n);
        return item;
    }
    if (sid == QVKBS_SID_CurrentTool) {
        // The tool is read while the item is being made, so the item shows the tool of that moment
        // and has to be made again to show another. Without a model for the tool, both titles stay
        // empty.
        QVDocument* document = _owner ? _owner->getDocument() : nullptr;
        const std::string tool = QVKBSIdentifier::currentToolShortIdentifierWithDocument(document);
        const QVKBSIdentifier* model = QVKBSIdentifier::modelForShortIdentifier(tool);
        QVKBSItem item = popover(popoverItem(identifier, model ? model->accessibilityTitle : std::string(),
                                             QVKBSIdentifier::imageNameForShortIdentifier(tool),
                                             model ? model->accessibilityTitle : std::string(), true, false, 0),
                                 {QVKBS_SID_Popover_Tools});
        item.priority = 1000;
        return item;
    }
    // Both groups hold two buttons in a fixed left-to-right order. The camera and light buttons
    // have no visible title and show only their image, but keep the accessibility title; the
    // project buttons show title and image.
    if (sid == QVKBS_SID_Group_ImportNewProject || sid == QVKBS_SID_Group_AddCameraAddLight) {
        const bool add = sid == QVKBS_SID_Group_AddCameraAddLight;
        QVKBSItem item;
        item.kind = QVKBSItem::Kind::buttonGroup;
        item.identifier = identifier;
        item.shortIdentifier = sid;
        const char* first = add ? QVKBS_SID_AddCamera : QVKBS_SID_NewProject;
        const char* second = add ? QVKBS_SID_AddLight : QVKBS_SID_Import;
        for (const char* s : {first, second}) {
            // The custom width of 0 gives each button the 72-point minimum; the group itself
            // carries no width.
            QVKBSItem button = buttonItem(full(s), add ? std::string() : kbsTitleOf(s),
                                          QVKBSIdentifier::imageNameForShortIdentifier(s), kbsTitleOf(s), kbsActionOf(s), 0);
            item.children.push_back(button);
        }
        return item;
    }
    if (sid == QVKBS_SID_Label_Add)
        return labelItem(identifier, kbsText("KBS - Add:"), QVKBS_MinButtonWidthConstraintDisabled);
    if (sid == QVKBS_SID_Timing) {
        // The width is left unconstrained and the 72 points go into minWidth instead, so the
        // button has a lower bound but no set width for its localised title.
        QVKBSItem item = popover(popoverItem(identifier, kbsText("KBS - Timing"), "", "", true, false,
                                             QVKBS_MinButtonWidthConstraintDisabled),
                                 {QVKBS_SID_Popover_Timing});
        item.minWidth = double(QVKBS_MinButtonWidth);
        item.priority = 1000;
        return item;
    }
    if (sid == QVKBS_SID_Group) {
        // The command is spelled out here instead of being taken from the model table. The
        // priority stays at 0, so a narrow strip drops this button before the items at 1000.
        QVKBSItem item = buttonItem(identifier, kbsText("KBS - Group"), "", "", "group:",
                                    QVKBS_MinButtonWidthConstraintDisabled);
        item.minWidth = double(QVKBS_MinButtonWidth);
        return item;
    }
    if (sid == QVKBS_SID_Navigator) {
        QVKBSItem item = popover(popoverItem(identifier, "", QVKBSIdentifier::imageNameForShortIdentifier(sid),
                                             kbsText("KBS - Navigator"), true, false, 0),
                                 {QVKBS_SID_Popover_Navigator});
        item.priority = 1000;
        return item;
    }
    struct Custom {
        const char* sid;
        double priority;
    };
    // Identifiers that differ only in priority and a few texts; the remaining fields keep their
    // defaults. An explicit 0 ranks the same as kDefaultPriority.
    static const Custom kCustom[] = {{"popover.Tools", kDefaultPriority},
                                     {"popover.Timing", kDefaultPriority},
                                     {"popover.Navigator", kDefaultPriority},
                                     {"text.3D", 5},
                                     {"popover.text.AppearanceAlignBoldItalic", 1000},
                                     {"popover.text.AppearanceFaceOutlineGlowDropShadow", 0},
                                     {"popover.text.FontSizeLabel", kDefaultPriority},
                                     {"popover.text.KerningLabel", kDefaultPriority}};
    for (const Custom& c : kCustom)
        if (sid == c.sid) {
            QVKBSItem item;
            item.kind = QVKBSItem::Kind::custom;
            item.identifier = identifier;
            item.shortIdentifier = sid;
            item.priority = c.priority;
            if (sid == "text.3D")
                item.accessibilityTitle = kbsText("KBS - (Text) Toggle 3D");
            if (sid == "popover.text.FontSizeLabel")
                item.title = kbsText("KBS - (Text) Font Size");
            if (sid == "popover.text.KerningLabel")
                item.title = kbsText("KBS - (Text) Kerning");
            return item;
        }
    if (sid == QVKBS_SID_Text_Appearance) {
        QVKBSItem item = popover(popoverItem(identifier, "", "NSTouchBarTextOptionsTemplate",
                                             kbsText("KBS - (Text) Appearance"), true, false, 0),
                                 {"popover.text.AppearanceAlignBoldItalic", QVKBS_FlexibleSpace,
                                  "popover.text.AppearanceFaceOutlineGlowDropShadow"});
        // The text items are ranked 3D 5, appearance 4, font size 3, kerning 2 and colour 1, so
        // among them colour is dropped first and 3D last. Changing one value means checking the
        // others.
        item.priority = 4;
        return item;
    }
    // These are the only popovers made with pressAndHold set. Each holds its slider first, then
    // its label.
    if (sid == QVKBS_SID_Text_FontSize || sid == QVKBS_SID_Text_Kerning) {
        const bool size = sid == QVKBS_SID_Text_FontSize;
        QVKBSItem item =
            popover(popoverItem(identifier, "", QVKBSIdentifier::imageNameForShortIdentifier(sid),
                                kbsText(size ? "KBS - (Text) Font Size" : "KBS - (Text) Kerning"), true, true, 0),
                    {size ? "popover.text.FontSizeSlider" : "popover.text.KerningSlider",
                     size ? "popover.text.FontSizeLabel" : "popover.text.KerningLabel"});
        item.priority = size ? 3 : 2;
        return item;
    }
    if (sid == QVKBS_SID_Popover_Text_FontSizeSlider || sid == QVKBS_SID_Popover_Text_KerningSlider) {
        QVKBSItem item;
        item.kind = QVKBSItem::Kind::slider;
        item.identifier = identifier;
        item.shortIdentifier = sid;
        // Set directly, since the button minimum does not apply to a slider.
        item.width = QVKBS_SliderWidth;
        return item;
    }
    if (sid == QVKBS_SID_Text_Color) {
        QVKBSItem item;
        item.kind = QVKBSItem::Kind::colorPicker;
        item.identifier = identifier;
        item.shortIdentifier = sid;
        // With 0 and no button this yields no constraint.
        item.width = widthForCustomWidth(0, false);
        item.priority = 1;
        return item;
    }
    return std::nullopt;
}

// Keeps the order of the identifiers but skips those without an item, so the result can be shorter
// than the input. Widths passed to visibleItemsForWidth must therefore be indexed by the returned
// items, not by the identifiers.
std::vector<QVKBSItem> QVKBSItemFactory::makeItemsWithIdentifiers(const std::vector<std::string>& identifiers) const
{
    std::vector<QVKBSItem> items;
    for (const std::string& id : identifiers)
        if (auto item = makeItemForIdentifier(id))
            items.push_back(std::move(*item));
    return items;
}

bool QVKBSItemFactory::callSelectorWithShortIdentifier(const std::string& shortIdentifier)
{
    const QVKBSIdentifier* model = QVKBSIdentifier::modelForShortIdentifier(shortIdentifier);
    // Nothing is sent for an unknown identifier or an empty command; otherwise the answer is what
    // sendAction returns.
    return model && !model->actionName.empty() && QVKBSDocumentFunctionBarManager::sendAction(model->actionName);
}

// Drops items one at a time until the rest fit. With priorities 1000, 1, 0, 0, widths 100, 80, 72,
// 72 and 200 available, the total is 324: the last item goes (252), then the third (180), and the
// first two stay.
std::vector<bool> QVKBSItemFactory::visibleItemsForWidth(const std::vector<QVKBSItem>& items,
                                                         const std::vector<double>& widths, double available)
{
    std::vector<bool> shown(items.size(), true);
    double total = 0;
    // An item without a matching width counts as 0, here and when it is dropped; surplus widths
    // are ignored.
    for (std::size_t i = 0; i < items.size() && i < widths.size(); ++i)
        total += widths[i];
    // Indices are sorted instead of the items, so the flags in the result keep the caller's order.
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    // Lowest priority first; of equal ones the rightmost first.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (items[a].priority != items[b].priority)
            return items[a].priority < items[b].priority;
        return a > b;
    });
    for (std::size_t i : order) {
        // Tested before each drop, so an exact fit loses nothing.
        if (total <= available)
            break;
        // Flexible spaces stay shown whatever their priority, and any width given for them stays
        // in the total. The loop can thus run out of items with the total still above the
        // available width.
        if (items[i].kind == QVKBSItem::Kind::flexibleSpace)
            continue;
        shown[i] = false;
        total -= i < widths.size() ? widths[i] : 0;
    }
    return shown;
}

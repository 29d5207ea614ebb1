/*
 * Fills a library folder with an entry for each visible behaviour factory, grouped by category,
 * and answers the library's questions about such an entry. An entry records its factory's class ID
 * at construction, and the later answers go through getFactory(). Names that identify something
 * (folders, previews) come from the unlocalised texts, while the shown names are localised. A
 * missing factory is tolerated throughout and leads to a fallback such as the entry's own name or
 * no icon.
 */
#include <Talvex/Library/QVBehaviorLibEntry.h>

#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>

#include <Talvex/Behaviors/QVBehavior.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <exception>

namespace {
const KWUUID kBehaviorClass(0x6ba535fe, 0xf69c11d6, 0x96f70003, 0x93670732);
} // namespace

// Finds or makes the folder by its English name, so the same folder is met in every language:
// category "Basic Motion" gives "Basic Motion.localized". The returned pointer does not own the
// folder; the tree does.
QVLibraryEntry* QVLibraryCategoryFolderForFactory(QVLibraryEntry& root, const QVFactory& factory)
{
    // A factory without a category goes straight into the category folder
    // (a folder named ".localized" alone would be hidden and nameless).
    const std::string english = factory.getEnglishCategoryName().toUTF8();
    if (english.empty())
        return &root;
    const std::string name = english + ".localized";
    QVLibraryEntry* folder = nullptr;
    for (const auto& child : root.getDescendants())
        if (child->getName() == name)
            folder = child.get();
    if (!folder) {
        auto made = std::make_shared<QVFileSystemLibEntry>(nullptr, name, 0x200040);
        root.addDescendant(made);
        folder = made.get();
    }
    // Set for a folder that already existed too, so it takes the current localised name.
    folder->setDisplayName(factory.getCategoryName().toUTF8());
    return folder;
}

std::string QVLibraryDescriptionLine(const std::string& text, std::size_t n)
{
    if (n == 0)
        return {};
    std::size_t start = 0;
    for (std::size_t line = 1;; ++line) {
        if (start >= text.size())
            return {};
        std::size_t end = text.find_first_of("\r\n", start);
        if (end != std::string::npos) {
            end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        } else {
            end = text.size();
        }
        if (line == n)
            return text.substr(start, end - start);
        start = end;
    }
}

QVBehaviorLibEntry::QVBehaviorLibEntry(QVLibraryEntry* parent, const std::string& name, QVFactory* factory)
    : QVLibraryEntry(parent, name)
{
    // Without a factory the entry gets a default-constructed ID; copy() builds its entry this way
    // and then relies on copyFieldsTo.
    setFactoryID(factory ? factory->getClassID() : KWUUID());
}

QVLibraryEntry::Ref QVBehaviorLibEntry::copy() const
{
    auto made = std::make_shared<QVBehaviorLibEntry>(nullptr, _name, nullptr);
    copyFieldsTo(*made);
    return made;
}

void QVBehaviorLibEntry::buildTreeWithRoot(QVLibraryEntry* folder)
{
    if (!folder)
        return;
    for (QVFactory* factory : QVFactories::getInstance().getFactories()) {
        if (!factory || factory->isHidden() || !factory->isKindOfClass(kBehaviorClass))
            continue;
        QVLibraryEntry* category = QVLibraryCategoryFolderForFactory(*folder, *factory);
        auto entry = std::make_shared<QVBehaviorLibEntry>(category, factory->description().toUTF8(), factory);
        // A factory of another type still gets its entry, only without a long description.
        if (auto* behaviorFactory = dynamic_cast<QVBehaviorFactory*>(factory))
            entry->setDescription(behaviorFactory->longDescription().toUTF8(), false);
        category->addDescendant(entry);
    }
}

std::string QVBehaviorLibEntry::getPreviewName() const
{
    QVFactory* factory = getFactory();
    if (!dynamic_cast<QVBehaviorFactory*>(factory))
        return _name;
    // The unlocalised description keeps preview names the same in every language.
    const std::string description = factory->unlocalizedDescription().toUTF8();
    static const std::pair<const char*, const char*> kPreviewNames[] = {
        {"Channel Behavior", "Parameter Behavior"},       {"Generic Behavior", "Custom"},
        {"Viscous Drag Behavior", "Drag"},                {"Vortex Around Behavior", "Orbit Around"},
        {"Replicator Sequence Behavior", "Sequence Replicator"}, {"Text Sequence Behavior", "Sequence Text"},
        {"Text Credit Scroll Behavior", "Scroll Text"}};
    // The table goes before the suffix rule, which would turn "Vortex Around Behavior" into
    // "Vortex Around" instead of "Orbit Around".
    for (const auto& [from, to] : kPreviewNames)
        if (description == from)
            return to;
    const auto at = description.find(" Behavior");
    // Cuts the nine characters of " Behavior" only at the very end: in "Throw Behavior" it starts
    // at 5, and 5 + 9 = 14 is the length, leaving "Throw".
    if (at != std::string::npos && at + 9 == description.size())
        return description.substr(0, at);
    return description;
}

std::int32_t QVBehaviorLibEntry::getPreviewType()
{
    // A nonzero type from the base class wins; the factory's kind is consulted only when that is
    // 0.
    if (const std::int32_t type = QVLibraryEntry::getPreviewType(); type != 0)
        return type;
    QVFactory* factory = getFactory();
    return factory && (factory->isKindOfClass(kNoDefaultPreviewType1()) || factory->isKindOfClass(kNoDefaultPreviewType2()))
               ? 4
               : 0;
}

bool QVBehaviorLibEntry::getPasteEntries(QVPasteList& list)
{
    auto* factory = dynamic_cast<QVBehaviorFactory*>(getFactory());
    if (!factory)
        return false;
    QVBehavior* behavior = nullptr;
    try {
        // Each call makes a new behaviour with an ID from nextID. An exception or a null result
        // returns false with the list untouched.
        behavior = factory->createBehavior(factory->description(), QVChannelBase::nextID());
    } catch (const std::exception&) {
        return false;
    }
    if (!behavior)
        return false;
    appendOwnedPasteEntry(list, behavior, behavior->getSerializer());
    return true;
}

std::string QVBehaviorLibEntry::getDescriptionLine(std::size_t n) const
{
    return QVLibraryDescriptionLine(_description, n);
}

namespace {

QVLibraryIconRef behaviorLibraryIcon(const QVFactory* factory)
{
    if (!factory)
        return nullptr;
    // A behaviour that names no icon of its own takes its kind's (the
    // factories it descends from), at last the behaviours' own.
    std::string named;
    int depth = 0;
    // The nearest factory with an icon name wins. The limit of 16 steps ends the walk even if the
    // chain of super factories were to loop.
    for (const QVFactory* f = factory; f && named.empty() && depth < 16; f = f->getSuperFactory(), ++depth)
        named = f->getLibraryIconName().toUTF8();
    return QVLibraryEntry::loadLibraryIcon(named.empty() ? QVBehaviorLibEntry::kDefaultIconName : named);
}

} // namespace

QVLibraryIconRef QVBehaviorLibEntry::getIconForEntry(double width, double height, bool& retain)
{
    // Set before the lookup, so it is true even when no icon is returned.
    retain = true;
    QVLibraryIconRef icon = behaviorLibraryIcon(getFactory());
    if (icon)
        rescaleIcon(icon, width, height);
    return icon;
}

QVLibraryIconRef QVBehaviorLibEntry::getSmallPreviewIconForEntry(bool) { return behaviorLibraryIcon(getFactory()); }

/*
 * Lists the registry's text generators in the library and turns a listed one into a node that can
 * be pasted. TXRegisterLibrarySources hands addTextGenerators to the library module; when that
 * runs, buildTreeWithRoot walks the factory registry and files one entry per accepted generator
 * under its category folder. The entry is given the factory's class ID, and getPasteEntries later
 * asks for the factory again to create the node.
 */
#include <Letterloom/TXGeneratorLibEntry.h>

#include <Letterloom/TXLibraryListBuilder.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Library/QVBehaviorLibEntry.h>
#include <Talvex/Library/QVLibraryEntryCommon.h>
#include <Talvex/UI/QVLibraryModule.h>

#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <exception>

namespace {

const KWUUID kTextGeneratorParent(0xe1a985fa, 0x20fd4993, 0xa85ab64f, 0x7628bf75);

void addTextGenerators(QVLibraryModule& module)
{
    // buildTreeWithRoot returns at once on a null folder, so the result of the path lookup needs
    // no check here.
    TXGeneratorLibEntry::buildTreeWithRoot(
        QVLibraryModuleBase::getEntryForPath(std::string("Generators.localized"), module.getRootEntry(), false));
}

} // namespace

TXGeneratorLibEntry::TXGeneratorLibEntry(QVLibraryEntry* parent, const std::string& name, QVFactory* factory)
    : QVLibraryEntry(parent, name)
{
    // A null factory gives a default-constructed ID. copy() uses this: it passes null and leaves
    // the fields to copyFieldsTo.
    setFactoryID(factory ? factory->getClassID() : KWUUID());
}

QVLibraryEntry::Ref TXGeneratorLibEntry::copy() const
{
    auto made = std::make_shared<TXGeneratorLibEntry>(nullptr, _name, nullptr);
    copyFieldsTo(*made);
    return made;
}

QVLibraryIconRef TXGeneratorLibEntry::getIconForEntry(double width, double height, bool& retain)
{
    retain = true;
    return QVLibraryEntryCommon::factoryLibraryIcon(*this, true, width, height);
}

QVLibraryIconRef TXGeneratorLibEntry::getSmallPreviewIconForEntry(bool)
{
    return QVLibraryEntryCommon::factoryLibraryIcon(*this, false);
}

bool TXGeneratorLibEntry::getPasteEntries(QVPasteList& list)
{
    // A null factory and one that is not a scene-node factory both end here, with the list
    // untouched.
    auto* factory = dynamic_cast<QVSceneNodeFactory*>(getFactory());
    if (!factory)
        return false;
    QVSceneNode* node = nullptr;
    try {
        node = factory->createNode(factory->description(), 0);
    } catch (const std::exception&) {
        // A creation that throws a std::exception looks to the caller like one that made no node:
        // false, and nothing appended.
        return false;
    }
    if (!node)
        return false;
    appendOwnedPasteEntry(list, node, node->getSerializer());
    return true;
}

bool TXGeneratorLibEntry::isTypeOfObject(const KWUUID& id) const
{
    return id == kTextGeneratorParent || QVLibraryEntry::isTypeOfObject(id);
}

// A key from this map is also a membership test: buildTreeWithRoot accepts a visible factory whose
// ID is listed here even when it is not a kind of the generators' base.
const char* TXGeneratorLibEntry::_getDisplayName(const KWUUID& id)
{
    static const std::pair<KWUUID, const char*> kNames[] = {
        {KWUUID(0x6d5e3b5e, 0x92ee4a34, 0x9864eb75, 0xa700d6a1), "Text Number Generator Library Name"},
        {KWUUID(0x213b4cd0, 0x21c2492b, 0x9591e32c, 0x571f1eba), "Text Timecode Generator Library Name"},
        {KWUUID(0xd50d5edf, 0xe0da4075, 0xa15238ea, 0x73d201bf), "Text From File Generator Library Name"},
        {KWUUID(0x5459a366, 0xbe234379, 0xb5bed117, 0x06cbf91a), "Text Time Date Generator Library Name"},
    };
    for (const auto& [known, key] : kNames)
        if (known == id)
            return key;
    return nullptr;
}

void TXGeneratorLibEntry::buildTreeWithRoot(QVLibraryEntry* folder)
{
    if (!folder)
        return;
    for (QVFactory* factory : QVFactories::getInstance().getFactories()) {
        // The kinds of the generators' base, and any factory of the name map
        // (a generator registered without the base); the base itself makes
        // nothing.
        if (!factory || factory->isHidden() || factory->getClassID() == kTextGeneratorParent ||
            (!factory->isKindOfClass(kTextGeneratorParent) && !_getDisplayName(factory->getClassID())))
            continue;
        QVLibraryEntry* category = QVLibraryCategoryFolderForFactory(*folder, *factory);
        // The factory's description names the entry; a localized display name is set only for IDs
        // found in the name map.
        auto entry = std::make_shared<TXGeneratorLibEntry>(category, factory->description().toUTF8(), factory);
        if (const char* key = _getDisplayName(factory->getClassID()))
            entry->setDisplayName(QVLocalizedString(key).toUTF8());
        category->addDescendant(entry);
    }
}

std::string TXGeneratorLibEntry::getDescriptionLine2() { return QVLibraryDescriptionLine(_description, 1); }
std::string TXGeneratorLibEntry::getDescriptionLine3() { return QVLibraryDescriptionLine(_description, 2); }
std::string TXGeneratorLibEntry::getDescriptionLine4() { return QVLibraryDescriptionLine(_description, 3); }
std::string TXGeneratorLibEntry::getDescriptionLine5() { return QVLibraryDescriptionLine(_description, 4); }

void TXRegisterLibrarySources()
{
    // Keeps a repeated call from handing the content builder to the module again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QVLibraryModule::addContentBuilder(&addTextGenerators);
    QVFontLibEntry::setFontListBuilder(&TXLibraryListBuilder::buildFontList);
    QVFontLibEntry::setFontFormatReader(&TXLibraryListBuilder::fontFormat);
}

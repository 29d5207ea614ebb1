/*
 * Fills the library's generator folder with entries and turns an entry into a scene node when it
 * is pasted. buildTreeWithRoot gives each entry a factory, of which the constructor keeps the
 * class ID; getPasteEntries later asks getFactory for the factory and chooses the creation call by
 * its type. For plug-in factories the entry's name is part of that call, so it must stay the class
 * name, while the other entries are created by display name. The preview type and the preview
 * controller both start from getPreviewPath.
 */
#include <Talvex/Library/QVGeneratorLibEntry.h>

#include <Talvex/Application/Factories/QVCIPluginGenerator_Factory.h>
#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/Application/Factories/QVGradientEnvironment_Factory.h>
#include <Talvex/Application/Factories/QVPolyhedron_Factory.h>
#include <Talvex/Application/Factories/QVSphere_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/CompositorObject/QVGradientEnvironment.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVPolyhedron.h>
#include <Talvex/CompositorObject/QVSolid.h>
#include <Talvex/CompositorObject/QVSphere.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugIn.h>
#include <runtime/FileSystem.h>
#include <runtime/UserDefaults.h>

#include <algorithm>
#include <exception>

namespace {

/// The plug-in version a new plug-in generator is made with: the plug-in's
/// current one.
constexpr int kNewGeneratorInstance = -1;

std::optional<bool>& generatorSolidsSetting()
{
    // Empty means the preference has not been read yet, which is different from a stored false.
    static std::optional<bool> setting;
    return setting;
}

} // namespace

QVGeneratorLibEntry::QVGeneratorLibEntry(QVLibraryEntry* parent, const std::string& name, QVFactory* factory)
    : QVLibraryEntryCommon(parent, name)
{
    // A null factory is accepted and gives a default-constructed ID. copy() relies on this, as it
    // passes null here and leaves the rest to copyFieldsTo.
    setFactoryID(factory ? factory->getClassID() : KWUUID());
}

QVLibraryEntry::Ref QVGeneratorLibEntry::copy() const
{
    auto made = std::make_shared<QVGeneratorLibEntry>(nullptr, _name, nullptr);
    copyFieldsTo(*made);
    return made;
}

bool QVGeneratorLibEntry::isDynamicOrRemote(const ADNPlugIn& plugIn) { return plugIn.service; }

// One valid plug-in is enough, so the walk stops at the first hit and later candidates are not
// checked. The bundle check comes last in the condition and runs only for plug-ins that pass the
// class or service test. Null pointers are skipped, and an empty group is not valid.
bool QVGeneratorLibEntry::groupContainsValidPlugins(const std::vector<std::shared_ptr<const ADNPlugIn>>& plugIns)
{
    // Each candidate's bundle is checked (a failure is logged and the walk
    // goes on); the host's own stabiliser, the one generator left out, is no
    // plug-in here.
    for (const auto& plugIn : plugIns)
        if (plugIn && (hasClassAndBundle(*plugIn) || isDynamicOrRemote(*plugIn)) && preflightLogged(*plugIn))
            return true;
    return false;
}

bool QVGeneratorLibEntry::solidsEnabled()
{
    // Once filled, the setting is no longer compared with the preference, so a change made there
    // while the program runs has no effect here.
    std::optional<bool>& setting = generatorSolidsSetting();
    if (!setting)
        setting = rt::UserDefaults::standard().boolForKey("3dobjects");
    return *setting;
}

// Passing an empty optional makes the next solidsEnabled() read the preference again.
void QVGeneratorLibEntry::setSolidsEnabled(std::optional<bool> enabled) { generatorSolidsSetting() = enabled; }

void QVGeneratorLibEntry::buildTreeWithRoot(QVLibraryEntry* folder)
{
    if (!folder)
        return;
    // 1, 2. The plug-in groups in the order the plug-ins were found.
    PlugInGroupWalk walk;
    walk.protocol = "FxGenerator";
    walk.groupIsValid = &QVGeneratorLibEntry::groupContainsValidPlugins;
    // This judges a single plug-in, whereas groupIsValid judges the group as a whole. The obsolete
    // flag is looked at only here.
    walk.offers = [](const ADNPlugIn& plugIn) {
        return !plugIn.obsolete && (hasClassAndBundle(plugIn) || isDynamicOrRemote(plugIn));
    };
    QVFxGenerator_Factory* factory = QVFxGenerator_Factory::_instance;
    walk.make = [factory](QVLibraryEntry* into, const ADNPlugIn& plugIn) {
        // The class name becomes the entry's name because getPasteEntries hands its last path
        // component to the factory. Storing a display name here would break pasting.
        return std::make_shared<QVGeneratorLibEntry>(into, plugIn.className, factory);
    };
    addPlugInGroups(*folder, walk);
    // The solids.
    if (solidsEnabled()) {
        // A "Solids" folder that is already there is reused, so that the tree does not get a
        // second one.
        QVLibraryEntry* solids = childNamed(*folder, "Solids");
        if (!solids) {
            auto made = std::make_shared<QVFileSystemLibEntry>(nullptr, "Solids", 0x200040);
            folder->addDescendant(made);
            // The raw pointer is used after made has gone out of scope, so it depends on the
            // folder keeping its own reference.
            solids = made.get();
        }
        using StringLookup = KWString (*)(const char*, const char*);
        // The word is the key for two lookups: "Sphere" is looked up once under "DisplayName" and
        // once under "Description", each time through the solid's own class.
        struct Solid {
            QVFactory* factory;
            const char* word;
            StringLookup lookup;
        };
        const Solid kSolids[] = {{QVSphere_Factory::_instance, "Sphere", &QVSphere::getString2},
                                 {QVPolyhedron_Factory::_instance, "Polyhedron", &QVPolyhedron::getString2}};
        for (const Solid& solid : kSolids) {
            // A missing factory drops just its own solid; the other one is still added.
            if (!solid.factory)
                continue;
            const std::string name = solid.lookup("DisplayName", solid.word).toUTF8();
            auto entry = std::make_shared<QVGeneratorLibEntry>(solids, name, solid.factory);
            entry->setDisplayName(name);
            entry->setDescription(solid.lookup("Description", solid.word).toUTF8(), false);
            solids->addDescendant(entry);
        }
    }
    // The gradient environment, unless its factory is hidden.
    QVFactory* environment = QVGradientEnvironment_Factory::_instance;
    // Returning is possible because this is the last step. Anything added below would also be
    // skipped when the factory is null or hidden.
    if (!environment || environment->isHidden())
        return;
    std::string displayName = "Gradient Environment";
    std::string description = displayName;
    if (QVGradientEnvironment::isLocalized()) {
        displayName = QVLocalizedString("GradientEnvironment::_DisplayName").toUTF8();
        description = QVLocalizedString("GradientEnvironment::_Description").toUTF8();
    }
    // Into the category's own Generators folder, made when the library's
    // folders hold none.
    QVLibraryEntry* generators2 = childNamed(*folder, "Generators");
    if (!generators2)
        generators2 = childNamed(*folder, "Generators.localized");
    if (!generators2)
        generators2 = groupFolder(*folder, "Generators");
    auto entry = std::make_shared<QVGeneratorLibEntry>(generators2, displayName, environment);
    entry->setDisplayName(displayName);
    entry->setDescription(description, false);
    generators2->addDescendant(entry);
}

bool QVGeneratorLibEntry::getPasteEntries(QVPasteList& list)
{
    // The cast turns both a missing factory and one that makes no scene nodes into null.
    auto* factory = dynamic_cast<QVSceneNodeFactory*>(getFactory());
    if (!factory)
        return false;
    QVSceneNode* node = nullptr;
    try {
        // This factory is called through its own createNode, which also takes the plug-in version.
        // The node is made by class name, so the display name has to be set on it afterwards.
        if (auto* plugIn = dynamic_cast<QVFxGenerator_Factory*>(factory)) {
            node = plugIn->createNode(KWString(lastPathComponent(_name)), 0, kNewGeneratorInstance, false);
            if (node)
                node->setName(KWString(getDisplayName()), false);
        } else if (dynamic_cast<QVCIPluginGenerator_Factory*>(factory)) {
            node = factory->createNode(KWString(lastPathComponent(_name)), 0);
            if (node)
                node->setName(KWString(getDisplayName()), false);
        } else {
            node = factory->createNode(KWString(getDisplayName()), 0);
        }
    } catch (const std::exception&) {
        // The node is set here only when naming it threw after it was made. If creation itself
        // threw, the pointer is still null and the delete does nothing.
        delete node;
        return false;
    }
    if (!node)
        return false;
    appendOwnedPasteEntry(list, node, node->getSerializer());
    return true;
}

std::optional<std::string> QVGeneratorLibEntry::getPreviewPath() const
{
    return plugInPreviewPath(_previewName);
}

std::int32_t QVGeneratorLibEntry::getPreviewType()
{
    const std::optional<std::string> path = getPreviewPath();
    // A path ending in ".mov" gives 2. A missing path, a project and any other ending give 4, so
    // "Clouds.mov" is 2 and "Clouds.png" is 4.
    if (!path || endsWith(*path, "plxp") || endsWith(*path, ".plxn"))
        return 4;
    return endsWith(*path, ".mov") ? 2 : 4;
}

std::shared_ptr<QVLibraryPreviewCtrl> QVGeneratorLibEntry::getPreviewController()
{
    // Type 4 does not tell whether a file exists, so the path is asked for again here.
    if (getPreviewPath())
        return QVLibraryEntry::getPreviewController();
    return makeGeneratorPreviewController(*this);
}

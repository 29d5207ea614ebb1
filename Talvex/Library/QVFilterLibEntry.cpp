/*
 * Offers plug-ins of the FxFilter protocol as library entries and turns an entry into a new effect
 * when it is pasted. The tree builder hands the shared group walk callbacks that choose groups,
 * choose plug-ins and make an entry named by the plug-in's class name. That name is the key later
 * on: pasting takes its last path component and lets the type of the entry's factory decide how
 * the effect is created. The preview methods work from one optional preview name, which can lead
 * to a project, a movie or a default, and which is copied and archived beside the base fields.
 */
#include <Talvex/Library/QVFilterLibEntry.h>

#include <Talvex/Application/Factories/QVCIPluginEffect_Factory.h>
#include <Talvex/Application/Factories/QVCrystineReplacementEffect_Factory.h>
#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Application/QVEffectFactory.h>
#include <Talvex/Effects/QVCrystineReplacementEffect.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugIn.h>
#include <paramlink/QVChannelBase.h>
#include <runtime/FileSystem.h>
#include <runtime/Json.h>
#include <runtime/Log.h>

#include <algorithm>
#include <exception>

#include <unistd.h>

namespace {

/// The plug-in version a new plug-in filter is made with: the plug-in's
/// current one.
constexpr int kNewFilterInstance = -1;

} // namespace

// Only the factory's class ID is passed on, not the pointer. A null factory, as copy() gives, sets
// a default KWUUID.
QVFilterLibEntry::QVFilterLibEntry(QVLibraryEntry* parent, const std::string& name, QVFactory* factory)
    : QVLibraryEntryCommon(parent, name)
{
    setFactoryID(factory ? factory->getClassID() : KWUUID());
}

// The copy has no parent, so the caller has to place it in a tree.
QVLibraryEntry::Ref QVFilterLibEntry::copy() const
{
    auto made = std::make_shared<QVFilterLibEntry>(nullptr, _name, nullptr);
    copyFieldsTo(*made);
    if (_previewName)
        made->setPreviewName(*_previewName);
    return made;
}

void QVFilterLibEntry::encode(rt::Json& object)
{
    QVLibraryEntry::encode(object);
    // The key is written even without a preview name, as a JSON null, which decode reads back as
    // no name.
    object.set("filterPreviewName", _previewName ? rt::Json::string(*_previewName) : rt::Json());
}

// The base is decoded first, so a preview name of the wrong type returns false after the base
// fields may have changed; _previewName itself is then untouched. A missing or null key clears the
// name instead of keeping the old one.
bool QVFilterLibEntry::decode(const rt::Json& object)
{
    if (!QVLibraryEntry::decode(object))
        return false;
    const rt::Json* name = object.find("filterPreviewName");
    if (name && !name->isNull() && !name->isString())
        return false;
    _previewName = name && name->isString() ? std::optional<std::string>(name->asString()) : std::nullopt;
    return true;
}

bool QVFilterLibEntry::isDynamicOrRemote(const ADNPlugIn& plugIn) { return plugIn.service; }

// The match is exact and case-sensitive, and an empty class name is never on the list.
bool QVFilterLibEntry::RLTOnlyFilter(const std::string& className)
{
    // Filters that only the host application itself may offer. The host's
    // own stabiliser is not a plug-in here, so it is not on the list.
    static const char* const kHostOnly[] = {"KOLDropShadow", "KOLHDRTools", "KOLFisheyeTo360", "KOL360Patch"};
    return !className.empty() &&
           std::any_of(std::begin(kHostOnly), std::end(kHostOnly), [&](const char* n) { return className == n; });
}

bool QVFilterLibEntry::groupContainsValidPlugins(const std::vector<std::shared_ptr<const ADNPlugIn>>& plugIns)
{
    for (const auto& plugIn : plugIns) {
        // A plug-in needs either a class with its bundle or the service flag. This test comes
        // before the preflight, so plug-ins with neither are not preflighted.
        if (!plugIn || !(hasClassAndBundle(*plugIn) || isDynamicOrRemote(*plugIn)))
            continue;
        if (!preflightLogged(*plugIn))
            continue;
        if (!RLTOnlyFilter(plugIn->className))
            return true;
    }
    return false;
}

void QVFilterLibEntry::buildInternalTreeWithRoot(QVLibraryEntry* folder)
{
    if (!folder)
        return;
    PlugInGroupWalk walk;
    walk.protocol = "FxFilter";
    walk.groupIsValid = &QVFilterLibEntry::groupContainsValidPlugins;
    // The conditions run from left to right, so the preflight is reached only by plug-ins that
    // have something to run. Obsolete ones are left out last.
    walk.offers = [](const ADNPlugIn& plugIn) {
        return (hasClassAndBundle(plugIn) || isDynamicOrRemote(plugIn)) && preflightLogged(plugIn) &&
               !RLTOnlyFilter(plugIn.className) && !plugIn.obsolete;
    };
    QVFxFilter_Factory* factory = QVFxFilter_Factory::_instance;
    // The factory is captured by value because the callback is kept in the walk. If there is no
    // factory instance, entries are still made, with a default factory ID.
    walk.make = [factory](QVLibraryEntry* into, const ADNPlugIn& plugIn) {
        return std::make_shared<QVFilterLibEntry>(into, plugIn.className, factory);
    };
    addPlugInGroups(*folder, walk);
}

bool QVFilterLibEntry::getPasteEntries(QVPasteList& list)
{
    // The cast gives null both for a missing factory and for one that does not make effects, so
    // one test covers the two.
    auto* factory = dynamic_cast<QVEffectFactory*>(getFactory());
    if (!factory)
        return false;
    // The last component identifies the filter to the factory, while the display name is only the
    // label the user sees.
    const KWString last(lastPathComponent(_name));
    const KWString shown(getDisplayName());
    QVEffect* effect = nullptr;
    try {
        // The particular factory types are tested before the general case, because each wants its
        // own key: the class name, a name found by UUID, or the last component. The final branch
        // takes the remaining effect factories and passes the display name.
        if (auto* plugIn = dynamic_cast<QVFxFilter_Factory*>(factory)) {
            effect = plugIn->createEffect(last, QVChannelBase::nextID(), kNewFilterInstance, false);
            if (effect)
                effect->setName(shown, false);
        } else if (auto* legacy = dynamic_cast<QVCrystineReplacementEffect_Factory*>(factory)) {
            // An unknown UUID does not stop here: the factory is asked with an empty name, and a
            // null result or one that is not an effect ends in the false return below.
            const std::optional<KWString> legacyName = QVCrystineReplacementEffect::FindNameForUUID(last);
            effect = dynamic_cast<QVEffect*>(legacy->create(legacyName.value_or(KWString()), 0));
            if (effect)
                effect->setName(shown, false);
        } else if (dynamic_cast<QVCIPluginEffect_Factory*>(factory)) {
            effect = factory->createEffect(last, QVChannelBase::nextID());
            if (effect)
                effect->setName(shown, false);
        } else {
            effect = factory->createEffect(shown, 0);
        }
    } catch (const std::exception&) {
        // Reached with an effect when setName throws after creation. If creation itself threw, the
        // pointer is still null and the delete does nothing.
        delete effect;
        return false;
    }
    if (!effect)
        return false;
    // The list is touched only here, so every false return leaves it unchanged.
    appendOwnedPasteEntry(list, effect, effect->getSerializer());
    return true;
}

std::optional<std::string> QVFilterLibEntry::getPreviewPath() const { return plugInPreviewPath(_previewName); }

std::int32_t QVFilterLibEntry::getPreviewType()
{
    // An entry without a preview path counts as a movie, type 2.
    const std::optional<std::string> path = getPreviewPath();
    return path && (endsWith(*path, "plxp") || endsWith(*path, ".plxn")) ? 4 : 2;
}

std::optional<std::string> QVFilterLibEntry::getPreviewMovie()
{
    if (!_previewName || !endsWith(*_previewName, ".mov"))
        return defaultPreviewMoviePath(true);
    static const std::string kPrefix = "$LibraryPath/";
    const std::string& path = *_previewName;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // "$LibraryPath/Glow/a.mov" goes on as "Glow/a.mov".
    if (path.rfind(kPrefix, 0) == 0) {
        // An entry that names no root of its own (the plug-in entries are
        // made so) resolves under the machine-wide root, never against the
        // process's current folder.
        const std::uint32_t flags = getRootFlags() ? getRootFlags() : kInGlobalDir;
        // The first root set in the flags decides, in this order. Its result is returned even when
        // it holds no such file; later roots are not tried.
        for (std::uint32_t root : {kInUserDir, kInOlderUserDir, kInGlobalDir, kInAppBundle})
            if (flags & root)
                return fileInLibraryFolder(path.substr(kPrefix.size()), root);
        return std::nullopt;
    }
    // A name without the prefix is used as written, and only if it is an existing file.
    return isFile(path) ? std::optional<std::string>(path) : std::nullopt;
}

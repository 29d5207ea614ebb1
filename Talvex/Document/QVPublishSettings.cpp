#include <Talvex/Document/QVPublishSettings.h>

#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelObjectRootBase.h>

namespace {

constexpr std::uint32_t kPublishedFolderID = 1;
constexpr std::uint64_t kNotSavedFlag = 0x8;

std::unique_ptr<QVChannelFolder> makePublishedFolder()
{
    return std::make_unique<QVChannelFolder>(QVChannelFolder_Factory::getInstance(), KWString("Published Folder"),
                                             nullptr, kPublishedFolderID, kNotSavedFlag);
}

} // namespace

QVPublishSettings::QVPublishSettings(QVScene* scene) : _publishedFolder(makePublishedFolder()), _scene(scene) {}

QVPublishSettings::QVPublishSettings(const QVPublishSettings& other) : QVPublishSettings(other, other._scene) {}

QVPublishSettings::QVPublishSettings(const QVPublishSettings& other, QVScene* scene)
    : KWSerializer(other), _publishedFolder(makePublishedFolder()), _scene(scene)
{
    copyFrom(other);
}

QVPublishSettings& QVPublishSettings::operator=(const QVPublishSettings& other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

QVPublishSettings::~QVPublishSettings() = default;

void QVPublishSettings::copyFrom(const QVPublishSettings& other)
{
    _entries.clear();
    _publishedFolder.reset(new QVChannelFolder(*other._publishedFolder, nullptr));
    _mediaRefsMade = other._mediaRefsMade;
    for (const auto& entry : other._entries)
        _entries.push_back(std::make_unique<Entry>(*entry));
}

QVChannelBase* QVPublishSettings::addChannel(QVChannelBase*) { return nullptr; }
QVChannelBase* QVPublishSettings::addChannel(QVChannelBase*, bool, QVChannelBase*) { return nullptr; }
void QVPublishSettings::removeChannel(QVChannelBase* channel) { removeChannel(channel, true); }
void QVPublishSettings::removeChannel(QVChannelBase*, bool) {}
bool QVPublishSettings::isChannelPublished(const QVChannelBase*) const { return false; }
bool QVPublishSettings::isObjectPublished(std::uint32_t objectID) const
{
    for (const auto& entry : _entries)
        if (entry->objectID == objectID)
            return true;
    return false;
}
bool QVPublishSettings::TreatTargetFolderAsUnit(const QVChannelBase*) { return false; }
QVChannelBase* QVPublishSettings::getProxyChannelForTarget(QVChannelBase*) const { return nullptr; }
QVChannelBase* QVPublishSettings::getTargetChannelForProxy(QVChannelBase* channel) const { return channel; }
QVChannelBase* QVPublishSettings::getTargetChannel(const KWString&) const { return nullptr; }
QVChannelBase* QVPublishSettings::getChannelAtIndex(std::uint32_t index) const { return resolveEntry(index); }
QVChannelBase* QVPublishSettings::findChannelWithValue(const QVChannelFolder*, std::uint32_t) { return nullptr; }
std::uint32_t QVPublishSettings::getHighestChanID(const QVChannelFolder*) { return 0; }
std::uint32_t QVPublishSettings::getNextAvailableChanID() const { return getHighestChanID(_publishedFolder.get()) + 1; }
void QVPublishSettings::publishedNameForChannel(const QVChannelBase* channel, KWString& name)
{
    name = channel ? channel->getName() : KWString();
}
QVChannelBase* QVPublishSettings::resolveEntry(std::size_t) const { return nullptr; }
void QVPublishSettings::cleanUpMissingChannels() {}
void QVPublishSettings::didFinishLoadingIntoScene() {}
void QVPublishSettings::clearAll()
{
    _entries.clear();
    _publishedFolder->deleteAllDescendants();
}
void QVPublishSettings::writeHeader(KWSerializerWriteStream&, bool) {}
void QVPublishSettings::writeBody(KWSerializerWriteStream&, bool, bool, bool) {}
void QVPublishSettings::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}
bool QVPublishSettings::parseBegin(KWSerializerReadStream&) { return true; }
bool QVPublishSettings::parseEnd(KWSerializerReadStream&) { return true; }
bool QVPublishSettings::parseElement(KWSerializerReadStream&, KWStreamElement&) { return true; }
QVChannelBase* QVPublishSettings::addChannelRec(QVChannelBase*, QVChannelBase*) { return nullptr; }
void QVPublishSettings::removeChannelRec(QVChannelBase*) {}
void QVPublishSettings::recordUndo() {}
QVChannelBase* QVPublishSettings::makeProxy(const KWString&, std::uint32_t, QVChannelBase*, bool) { return nullptr; }
void QVPublishSettings::removeProxyChannelWithValue(QVChannelFolder*, std::uint32_t) {}
long QVPublishSettings::findEntry(const QVChannelBase*) const { return -1; }
QVChannelObjectRootBase* QVPublishSettings::objectRoot(std::uint32_t objectID) const
{
    const QVDocumentSceneHooks& hooks = QVDocument::getSceneHooks();
    return hooks.objectRoot && _scene ? hooks.objectRoot(_scene, objectID) : nullptr;
}

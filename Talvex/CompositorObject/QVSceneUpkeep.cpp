// Upkeep of a scene's media: footage whose file is missing, frozen images
// and their files, and the optical-flow cache files of image elements.
//
// The paths of freeze and optical-flow files come from the project file, so
// a crafted project could name any file of the user's. Files are deleted only
// inside the preference store's freeze-cache and optical-flow folders; a path
// outside them is kept, logged, and counts as a failed deletion.

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVMissingFootageSearch.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVOpticalFlow.h>

#include <kernwell/KWURL.h>
#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <string>
#include <vector>

namespace {

/// Retime sampling values of an image element.
constexpr int upkRetimeSamplingFrameBlending = 1;

/// Notification of removed optical-flow caches.
constexpr std::uint32_t upkNotifyOpticalFlowRemoved = 0xC;

std::string upkPreferenceFolder(const KWString& path) { return path.toUTF8(); }

/// Deletes path when it lies inside folder; logs and answers false
/// otherwise.
bool upkRemoveConfinedFile(const std::string& folder, const KWString& path, const char* what)
{
    const std::string file = path.toUTF8();
    std::vector<std::string> roots;
    if (!folder.empty())
        roots.push_back(folder);
    const rt::FileSystem::Result result = rt::FileSystem::removeConfinedToAny(roots, file);
    if (!result)
        rt::Log::writef(rt::LogLevel::Warning, "%s \"%s\" not deleted: %s", what, file.c_str(),
                        result.reason.c_str());
    return result.ok;
}

} // namespace

// --- Missing footage ------------------------------------------------------------------------------------

bool QVScene::isMissingFootage()
{
    for (auto it = begin_t<QVFootage>(); it != end_t<QVFootage>(); ++it)
        if (*it && (*it)->getIsFileMissing())
            return true;
    return false;
}

void QVScene::reconnectMissingFootageSelected()
{
    std::vector<QVFootage*> footage;
    for (auto it = begin_t<QVFootage>(); it != end_t<QVFootage>(); ++it)
        if (*it && (*it)->isSelected() && (*it)->getIsFileMissing())
            footage.push_back(*it);
    QVMissingFootageSearch::askForAllMissingFootage(footage);
}

void QVScene::reconnectMissingFootageAll()
{
    std::vector<QVFootage*> footage;
    for (auto it = begin_t<QVFootage>(); it != end_t<QVFootage>(); ++it)
        if (*it && (*it)->getIsFileMissing())
            footage.push_back(*it);
    QVMissingFootageSearch::askForAllMissingFootage(footage);
}

void QVScene::reconnectFootageSelected()
{
    std::vector<QVFootage*> footage;
    for (auto it = begin_t<QVFootage>(); it != end_t<QVFootage>(); ++it)
        if (*it && (*it)->isSelected())
            footage.push_back(*it);
    QVMissingFootageSearch::askForAllMissingFootage(footage);
}

int QVScene::findAllMissingItems(const KWURL& folder, bool showUI)
{
    return QVMissingFootageSearch::findAllMissingItems(this, folder, showUI);
}

// --- Freezing -------------------------------------------------------------------------------------------------

namespace {

/// Frozen images change what playback shows: the window document stops it.
void upkStopPlayback(QVDocument* document)
{
    if (QVObjCDocument* window = document ? document->getObjCDocument() : nullptr)
        window->stopPlayBack();
}

} // namespace

void QVScene::freeze(const std::set<std::uint32_t>* ids)
{
    if (!ids || ids->empty())
        return;
    // The frozen images themselves are made by the callers.
    upkStopPlayback(_document);
    abortRenders(true);
}

void QVScene::unfreeze(const std::set<std::uint32_t>* ids, bool alert)
{
    if (!ids || ids->empty())
        return;
    upkStopPlayback(_document);
    abortRenders(true);
    const std::string folder = upkPreferenceFolder(QVPreferenceManager::Instance()->getFreezeCacheVaultPath());
    bool deletionFailed = false;
    for (std::uint32_t id : *ids) {
        QVSceneNode* node = getNode(id);
        if (!node || !node->isFrozen())
            continue;
        node->unfreeze();
        auto* element = dynamic_cast<QVElement*>(node);
        QVFootage* footage = element ? element->getFreezeFootage() : nullptr;
        if (!footage)
            continue;
        element->setFreezeFootage(nullptr);
        if (!upkRemoveConfinedFile(folder, footage->getFilename(), "Freeze file"))
            deletionFailed = true;
        footage->deleteThis(footage->getRootChannel());
    }
    if (deletionFailed && alert) {
        rt::Alert sheet;
        sheet.message = QVLocalizedString(KWString("Unfreeze File Deletion Failed")).toUTF8();
        rt::Interaction::postAlert(sheet);
    }
}

void QVScene::addInvalidFreezeNodeID(std::uint32_t id) { _invalidFreezeNodeIDs.insert(id); }

void QVScene::updateInvalidFreezeNodeIDs() {}

// --- Optical-flow cache ------------------------------------------------------------------------------------------

bool QVScene::alertRemoveOpticalFlowCache()
{
    rt::Alert alert;
    alert.style = rt::Alert::Style::warning;
    alert.message = QVLocalizedString(KWString("Optical Flow Delete All Message")).toUTF8();
    alert.informativeText = QVLocalizedString(KWString("Optical Flow Delete All Info")).toUTF8();
    alert.buttons = {QVLocalizedString(KWString("Optical Flow Delete Cache Remove")).toUTF8(),
                     QVLocalizedString(KWString("Button label Cancel")).toUTF8()};
    return rt::Interaction::runAlertOnMainThread(alert) == rt::kAlertFirstButton;
}

void QVScene::removeOpticalFlowCache()
{
    if (!alertRemoveOpticalFlowCache())
        return;
    std::set<KWString> paths;
    for (auto it = begin_t<QVImageElement>(); it != end_t<QVImageElement>(); ++it) {
        QVImageElement* element = *it;
        if (!element || !element->isUsingOpticalFlow())
            continue;
        const KWString path = element->getOpticalFlowFile();
        if (!path.empty())
            paths.insert(path);
        QVOpticalFlow::Analyzer::cancel(element);
        element->setRetimeSamplingValue(upkRetimeSamplingFrameBlending);
    }
    removeFiles(paths);
    postNotification(upkNotifyOpticalFlowRemoved);
}

std::size_t QVScene::removeFiles(const std::set<KWString>& paths) const
{
    const std::string folder = upkPreferenceFolder(QVPreferenceManager::Instance()->getOpticalFlowCachePath());
    std::size_t failed = 0;
    for (const KWString& path : paths)
        if (!upkRemoveConfinedFile(folder, path, "Optical-flow cache file"))
            ++failed;
    return failed;
}

bool QVScene::incompatibleOpticalFlowCache()
{
    // Files from 5.9 on keep caches this version reads. A scene without a
    // document has no older file behind it.
    if (!_document)
        return false;
    const std::uint32_t major = _document->getMajorVersion();
    const std::uint32_t minor = _document->getMinorVersion();
    if (major > 5 || (major == 5 && minor > 8))
        return false;
    for (auto it = begin_t<QVImageElement>(); it != end_t<QVImageElement>(); ++it)
        if (*it && (*it)->isUsingOpticalFlow())
            return true;
    return false;
}

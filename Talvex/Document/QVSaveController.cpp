/*
 * Keeps the state of the save panel's collect-media controls in step with the free disk space and
 * the size of the document's media. prepForSave comes first: it hands the document to the shared
 * save manager, whose sizes the later steps depend on. User choices and folder changes then update
 * this state and the manager, and end in refreshPanel, which rebuilds the texts, copies the
 * choices to the panel and calls the change handler.
 */
#include <Talvex/Document/QVSaveController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVCopyFootage.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVSaveManager.h>

#include <runtime/Interaction.h>
#include <runtime/VolumeSpace.h>

#include <limits.h>
#include <unistd.h>

namespace {

std::string controllerCurrentFolder()
{
    // When the working directory can't be read, "." still names it for the calls that take the
    // path.
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

std::string controllerLocalized(const char* key)
{
    return QVLocalizedString(key).toUTF8();
}

} // namespace

QVSaveController& QVSaveController::sharedInstance()
{
    static QVSaveController* instance = new QVSaveController;
    return *instance;
}

QVSaveController::QVSaveController()
    : _collectMediaOff1(controllerLocalized("Collect Media Off1")), _collectMediaOff2(controllerLocalized("Collect Media Off2")),
      _collectMediaFolder1(controllerLocalized("Collect Media Folder1")),
      _collectMediaFolder2(controllerLocalized("Collect Media Folder2")),
      _collectMediaNoSpace1(controllerLocalized("Collect Media No Space1")),
      _collectMediaNoSpace2(controllerLocalized("Collect Media No Space2"))
{
    // The second line is shown here as the unfilled format; the sizes go in at the first refresh.
    _descriptionText1 = _collectMediaOff1;
    _descriptionText2 = _collectMediaOff2;
}

std::uint64_t QVSaveController::freeSpaceForPath(const std::string& path)
{
    // With 0 for an unmeasurable volume, refreshPanel finds that media of even one byte does not
    // fit.
    return rt::VolumeSpace::freeBytes(path).value_or(0);
}

void QVSaveController::prepForSave(QVObjCDocument* document, rt::SavePanel* panel)
{
    const std::string folder = controllerCurrentFolder();
    const std::uint64_t freeSize = freeSpaceForPath(folder);
    _savePanel = panel;
    _objCDoc = document;
    _saveManager = &QVSaveManager::sharedInstance();
    // Must run before refreshPanel: it gives the manager the document that mediaSize and
    // footageListSize work on.
    _saveManager->buildFootageListForDocument(document, folder);
    _freeSize = freeSize;
    if (document && document->savePanelRan()) {
        _collectItem = document->saveMethod() == kQVCollectNone ? 0 : 1;
        _saveManager->setSaveMethod(document->saveMethod());
        _includeUnusedEnabled = _collectItem != 0;
    } else {
        _collectItem = 0;
        _saveManager->setSaveMethod(kQVCollectNone);
        _includeUnusedEnabled = false;
    }
    refreshPanel();
}

void QVSaveController::panelDidEnd()
{
    _savePanel = nullptr;
}

void QVSaveController::forgetDocument(const QVObjCDocument* document)
{
    // Without the null test, a null argument would equal an empty _objCDoc and drop the current
    // panel.
    if (!document || document != _objCDoc)
        return;
    _objCDoc = nullptr;
    _savePanel = nullptr;
}

void QVSaveController::selectCollectMethod(std::uint32_t item)
{
    _collectItem = item == 0 ? 0 : 1;
    if (!_saveManager)
        _saveManager = &QVSaveManager::sharedInstance();
    // The item number is passed on as the method, so the pop-up's order has to match the method
    // values. Other items count as 1: item 3 gives 1.
    _saveManager->setSaveMethod(_collectItem);
    if (_collectItem != 0) {
        _includeUnusedEnabled = true;
        _includeUnusedChecked = true;
        _saveManager->setIncludeUnused(true);
    } else {
        _includeUnusedEnabled = false;
    }
    refreshPanel();
}

void QVSaveController::selectUnused(bool checked)
{
    _includeUnusedChecked = checked;
    if (!_saveManager)
        _saveManager = &QVSaveManager::sharedInstance();
    _saveManager->setIncludeUnused(checked);
    refreshPanel();
}

void QVSaveController::panelDidChangeToDirectory(const std::string& folder)
{
    const std::uint64_t freeSize = freeSpaceForPath(folder);
    // Skips the refresh when the number is unchanged, since each refresh has the manager build its
    // footage map twice.
    if (freeSize == _freeSize)
        return;
    _freeSize = freeSize;
    refreshPanel();
}

void QVSaveController::refreshPanel()
{
    if (!_saveManager)
        _saveManager = &QVSaveManager::sharedInstance();
    const std::uint64_t mediaSize = _saveManager->mediaSize();
    const std::uint64_t fileCount = _saveManager->footageListSize();
    const std::string freeText = QVCopyFootage::fileSizeStringFromNumBytes(_freeSize);
    const std::string sizeText = QVCopyFootage::fileSizeStringFromNumBytes(mediaSize);
    // An exact fit is allowed: with 500 bytes free, 500 bytes of media can be collected and 501
    // switch collecting off. A later folder with more room does not switch it on again; the user
    // has to choose it.
    if (mediaSize > _freeSize) {
        _descriptionText1 = QVCopyFootage::fillFormat(_collectMediaNoSpace1, {sizeText});
        _descriptionText2 = _collectMediaNoSpace2;
        _collectItem = 0;
        _saveManager->setSaveMethod(kQVCollectNone);
    } else if (_collectItem == 1) {
        _descriptionText1 = _collectMediaFolder1;
        _descriptionText2 =
            QVCopyFootage::fillFormat(_collectMediaFolder2, {std::to_string(fileCount), sizeText, freeText});
    } else {
        _descriptionText1 = _collectMediaOff1;
        _descriptionText2 = QVCopyFootage::fillFormat(_collectMediaOff2, {sizeText, freeText});
    }
    const std::uint32_t type = _objCDoc ? std::uint32_t(_objCDoc->getType()) : 0u;
    _requiredFileType = QVObjCDocument::fileExtensionForDocumentType(type);
    if (_savePanel) {
        _savePanel->collectMethod = _collectItem;
        _savePanel->includeUnused = _includeUnusedChecked;
    }
    // Comes last, so that the handler reads texts, file type and panel that agree.
    notifyChanged();
}

void QVSaveController::notifyChanged()
{
    if (_changed)
        _changed();
}

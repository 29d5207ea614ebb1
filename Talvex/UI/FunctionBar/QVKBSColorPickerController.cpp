/*
 * Applies colours from a picker to the selected text and reads the text's colour back when the
 * document changes. A tracked change runs as begin, colours, end: the first colour opens a
 * continuous channel change, later ones are written at a limited rate, and the end writes the last
 * colour again and closes the change. The phase ties these calls together and also holds off
 * reading from the document while tracking lasts.
 */
#include <Talvex/UI/FunctionBar/QVKBSColorPickerController.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTextInfoDelegate.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/FunctionBar/QVKBSDocumentFunctionBarManager.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>

#include <kernwell/KWColorSpaceCache.h>

namespace {
double& kbsColorPickerLastUpdate()
{
    // One time for the whole process, so the rate limit is shared by the pickers.
    static double last = 0;
    return last;
}

KWColor kbsPickerInSRGB(const KWColor& c)
{
    // A colour of no colour space is taken as sRGB already.
    if (c.getColorSpace().isNull())
        return KWColor(c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha(), KWColorSpaceCache::sRGB());
    float r = 0, g = 0, b = 0, a = 1;
    c.getRGBA(KWColorSpaceCache::sRGB(), r, g, b, a);
    return KWColor(r, g, b, a, KWColorSpaceCache::sRGB());
}
} // namespace

QVKBSColorPickerController::QVKBSColorPickerController(std::string shortIdentifier, QVDocument* document)
    : _shortIdentifier(std::move(shortIdentifier)), _owner(document),
      _color(0, 0, 0, 1, KWColorSpaceCache::sRGB()), _pickerColor(_color)
{
    _owner.setDelegate([this](std::uint32_t flags) { updateWithNotificationFlags(flags); });
    updateToCurrentDocumentState();
}

QVKBSColorPickerController::~QVKBSColorPickerController()
{
    // A drag still open ends as done (its undo step closes).
    if (_phase == 2)
        onPickerDone();
    _owner.setDelegate({});
}

void QVKBSColorPickerController::onWillBeginContinuousTracking() { _phase = 1; }

void QVKBSColorPickerController::onDidEndContinuousTracking()
{
    // Tracking that ends with the phase still at 1 brought no colour, so no step was opened and
    // none is closed.
    const int was = _phase;
    _phase = 0;
    if (was == 2)
        onPickerDone();
}

void QVKBSColorPickerController::onChangedColor(const KWColor& color)
{
    // The old phase is kept because _phase moves on before the update: the first colour of a
    // tracking finds 1 and starts the step, later ones find 2.
    const int was = _phase;
    if (was == 1)
        _phase = 2;
    _pickerColor = kbsPickerInSRGB(color);
    _color = _pickerColor;
    updateDocumentIsStarting(was == 1, false);
}

void QVKBSColorPickerController::onPickerDone() { updateDocumentIsStarting(false, true); }

void QVKBSColorPickerController::updateWithNotificationFlags(std::uint32_t flags)
{
    // The mask takes bits 0 to 3 and bit 21. The flag 0x200000 that didChangeChannel passes on is
    // bit 21.
    if (flags & 0x20000f)
        updateToCurrentDocumentState();
}

void QVKBSColorPickerController::updateToCurrentDocumentState()
{
    // While tracking, _color may be newer than the document, since the rate limit holds writes
    // back; reading here would overwrite it.
    if (_phase != 0)
        return;
    QVTextInfoDelegate* d =
        QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocumentOwner(&_owner);
    if (!d)
        return;
    d->textGetColorForCurrent(d->getCurrentTime(), _color);
    _pickerColor = kbsPickerInSRGB(_color);
}

void QVKBSColorPickerController::updateDocumentIsStarting(bool isStarting, bool isDone)
{
    const double now = QVKBSAbsoluteTime();
    double& last = kbsColorPickerLastUpdate();
    // A colour skipped here is not lost: _color already holds it, and the done call passes this
    // test and writes it.
    if (!isStarting && !isDone && now - last < QVKBS_MinTimeBetweenUpdates)
        return;
    last = now;
    QVTextInfoDelegate* d =
        QVKBSDocumentFunctionBarManager::getTextInfoDelegateForCurrentlySelectedObjectInDocumentOwner(&_owner);
    QVDocument* document = _owner.getDocument();
    if (!d || !document || !document->getScene())
        return;
    QVSceneNode* node = d->currentNode;
    if (isStarting)
        willChangeChannel(node);
    // Set again after willChangeChannel, so the write goes to the node the step was opened on.
    d->currentNode = node;
    d->textSetColorForCurrent(d->getCurrentTime(), _color);
    if (isDone)
        didChangeChannel(node);
}

KWString QVKBSColorPickerController::localizedUndoString() const { return QVKBSUndoTitle("Text Face Color"); }

void QVKBSColorPickerController::willChangeChannel(QVSceneNode* node)
{
    QVTextInfoDelegate* d = node ? node->getTextInfoDelegate() : nullptr;
    if (!d)
        return;
    d->currentNode = node;
    d->willChangeContinuousChannel(localizedUndoString());
}

void QVKBSColorPickerController::didChangeChannel(QVSceneNode* node)
{
    QVTextInfoDelegate* d = node ? node->getTextInfoDelegate() : nullptr;
    if (!d)
        return;
    d->currentNode = node;
    d->didChangeContinuousChannel(localizedUndoString(), 0x200000);
}

/*
 * Shows whether the selected text is 3D and switches it. The toggle edits the text between
 * willChangeChannel and didChangeChannel and does not set _state itself; the button state follows
 * at the next refresh, which a matching notification or the view appearing brings about.
 */
#include <Talvex/UI/FunctionBar/QVKBSTextToggle3DViewController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVTextInfoDelegate.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>

QVKBSTextToggle3DViewController::QVKBSTextToggle3DViewController(QVDocument* document)
    : QVKBSAbstractBaseTextViewController(document),
      _title(QVLocalizedString("KBS - (Text) Toggle 3D", QVKBS_StringTable).toUTF8())
{
}

void QVKBSTextToggle3DViewController::updateToCurrentDocumentState()
{
    QVTextInfoDelegate* d = textInfoDelegate();
    // No selected text counts as 2D.
    const bool state = d && d->is3DText();
    if (state != _state)
        _state = state;
    // Called even when the state is the same, so a view can reset its button after a press that
    // changed nothing.
    if (stateChanged)
        stateChanged();
}

void QVKBSTextToggle3DViewController::updateWithNotificationFlags(std::uint32_t flags)
{
    if (flags & 0x20806a)
        updateToCurrentDocumentState();
}

void QVKBSTextToggle3DViewController::toggle3d()
{
    QVTextInfoDelegate* d = textInfoDelegate();
    if (!d)
        return;
    QVSceneNode* node = d->currentNode;
    willChangeChannel(node);
    // Restores the node noted above, so the toggle and both channel calls concern the same one.
    d->currentNode = node;
    d->toggle3dText();
    didChangeChannel(node);
}

std::uint32_t QVKBSTextToggle3DViewController::didChangeChannelAdditionalNotificationFlags() const
{
    return QVKBSAbstractBaseTextViewController::didChangeChannelAdditionalNotificationFlags() | 0x88000;
}

KWString QVKBSTextToggle3DViewController::localizedUndoString() const { return QVKBSUndoTitle("Text Layout Is 3D"); }

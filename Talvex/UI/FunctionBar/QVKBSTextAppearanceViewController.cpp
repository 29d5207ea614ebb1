/*
 * Reads the selected text's alignment, style and appearance into a State snapshot for the views,
 * and turns button actions into edits. Each action goes through perform, which records the control
 * used, then makes the change between willChangeChannel and didChangeChannel. The actions leave
 * _state alone; it changes only when updateToCurrentDocumentState runs.
 */
#include <Talvex/UI/FunctionBar/QVKBSTextAppearanceViewController.h>

#include <Talvex/CompositorObject/QVTextInfoDelegate.h>
#include <Talvex/UI/FunctionBar/QVKBSIdentifier.h>

// The order matches the segment numbers taken by onAlignmentSegmentChanged.
const std::array<const char*, 3> QVKBSTextAppearanceViewController::kAlignmentIdentifiers = {
    "text.AlignmentLeft", "text.AlignmentCenter", "text.AlignmentRight"};

QVKBSTextAppearanceViewController::QVKBSTextAppearanceViewController(QVDocument* document)
    : QVKBSAbstractBaseTextViewController(document)
{
    // Must stay in the order of the Appearance enum, since subject i is stored at i + 1: "Text
    // Face" is at index 3 here and lands at 4, the value of face. Entry 0 stays empty for none.
    static const char* kSubjects[] = {"Text Paragraph Alignment", "Text Bold", "Text Italic", "Text Face",
                                      "Text Outline", "Text Glow", "Text Drop Shadow"};
    for (std::size_t i = 0; i < std::size(kSubjects); ++i)
        _undoTitles[i + 1] = QVKBSUndoTitle(kSubjects[i]);
}

void QVKBSTextAppearanceViewController::updateToCurrentDocumentState()
{
    QVTextInfoDelegate* d = textInfoDelegate();
    // Starts from defaults, so without a delegate every control ends up off and disabled.
    State s;
    if (d) {
        s.boldEnabled = d->canToggleBoldfaceForCurrent();
        s.italicEnabled = d->canToggleItalicsForCurrent();
        // Face, outline, glow and drop shadow are disabled for 3D text, though their on states are
        // still read below.
        const bool flat = !d->is3DText();
        s.appearanceEnabled = {flat, flat, flat, flat};
        s.bold = d->isBoldText();
        s.italic = d->isItalicText();
        d->textAppearanceForCurrent(s.appearanceOn[0], s.appearanceOn[1], s.appearanceOn[2], s.appearanceOn[3]);
        s.alignmentEnabled = true;
        d->textAlignmentForCurrent(s.alignment[0], s.alignment[1], s.alignment[2]);
    }
    _state = s;
    if (stateChanged)
        stateChanged();
}

void QVKBSTextAppearanceViewController::updateWithNotificationFlags(std::uint32_t flags)
{
    // Any one of the mask's bits is enough: 0x8 refreshes, while 0x10 alone does not.
    if (flags & 0x20002e)
        updateToCurrentDocumentState();
}

template <class Change>
void QVKBSTextAppearanceViewController::perform(std::uint64_t which, Change change)
{
    // Recorded before the change opens, so that localizedUndoString already gives this control's
    // title.
    _lastAppearance = which;
    QVTextInfoDelegate* d = textInfoDelegate();
    if (!d)
        return;
    QVSceneNode* node = d->currentNode;
    willChangeChannel(node);
    // Set again so that the change acts on the node that was current at the start, whatever
    // willChangeChannel left there.
    d->currentNode = node;
    change(*d);
    didChangeChannel(node);
}

void QVKBSTextAppearanceViewController::onAlignmentSegmentChanged(int segment)
{
    perform(alignment, [segment](QVTextInfoDelegate& d) { d.setTextAlignmentForCurrent(double(segment)); });
}
void QVKBSTextAppearanceViewController::onBoldfaceToggle()
{
    perform(bold, [](QVTextInfoDelegate& d) { d.toggleBoldfaceForCurrent(); });
}
void QVKBSTextAppearanceViewController::onItalicsToggle()
{
    perform(italic, [](QVTextInfoDelegate& d) { d.toggleItalicsForCurrent(); });
}
void QVKBSTextAppearanceViewController::onFace()
{
    perform(face, [](QVTextInfoDelegate& d) { d.toggleTextFace(); });
}
void QVKBSTextAppearanceViewController::onOutline()
{
    perform(outline, [](QVTextInfoDelegate& d) { d.toggleTextOutline(); });
}
void QVKBSTextAppearanceViewController::onGlow()
{
    perform(glow, [](QVTextInfoDelegate& d) { d.toggleTextGlow(); });
}
void QVKBSTextAppearanceViewController::onDropShadow()
{
    perform(dropShadow, [](QVTextInfoDelegate& d) { d.toggleTextDropShadow(); });
}

std::uint32_t QVKBSTextAppearanceViewController::didChangeChannelAdditionalNotificationFlags() const
{
    // Adds to the base's flags instead of replacing them. This bit is also in the mask that
    // QVKBSTextToggle3DViewController refreshes on.
    return QVKBSAbstractBaseTextViewController::didChangeChannelAdditionalNotificationFlags() | 0x8000;
}

KWString QVKBSTextAppearanceViewController::localizedUndoString() const
{
    // The range check guards the array index: 2 gives the bold title, while 0 or anything above 7
    // gives an empty string.
    return _lastAppearance >= alignment && _lastAppearance <= dropShadow ? _undoTitles[_lastAppearance] : KWString();
}

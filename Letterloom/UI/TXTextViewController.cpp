/*
 * Keeps a text box and a text layer showing the same string and selection, in both directions. An
 * edit in the box is vetted and made on the layer before the box makes it itself, while edits and
 * undos made elsewhere return through notifications that rewrite the box. The layer is held only
 * by its object ID and looked up in the scene at each use. The box counts UTF-8 bytes and the
 * layer UTF-16 units, so offsets are converted at each crossing. A flag set while the box is being
 * rewritten stops its selection callback from sending the change back. A strip under the box drags
 * its height, which is kept in the preferences.
 */
#include <Letterloom/UI/TXTextViewController.h>

#include <Letterloom/UI/QVTextInspectorController.h>
#include <Letterloom/UI/TXQFUndoInfo.h>
#include <Letterloom/UI/TXTextTool.h>
#include <Letterloom/UI/TXTextViewModificationInfo.h>

#include <Letterloom/TXCharacterSet.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVKitViews.h>
#include <paneline/YNBuildContext.h>
#include <paneline/YNParamPulldownCtlr.h>

#include <paramlink/QVChannelBase.h>

#include <runtime/NotificationCenter.h>

#include <widgetry/WGControls.h>

#include <typeset/TSSpellChecker.h>

#include <ui/Event.h>
#include <ui/Painter.h>

#include <algorithm>
#include <cmath>

namespace {

/// UTF-16 units of the first `bytes` bytes of a UTF-8 text.
std::uint32_t textViewUnitsOfBytes(const std::string& text, std::size_t bytes)
{
    // A count past the end is cut to the whole text. For "é!" the first 2 bytes give 1 unit and 3
    // bytes give 2; a character outside the basic plane takes 4 bytes and gives 2 units.
    return static_cast<std::uint32_t>(KWString(std::string_view(text).substr(0, std::min(bytes, text.size()))).utf16().size());
}

/// Bytes of the first `units` UTF-16 units of a text.
std::size_t textViewBytesOfUnits(const KWString& text, std::uint32_t units)
{
    // The inverse of the conversion above: for "é!", 1 unit gives 2 bytes and 2 units give 3.
    // Units past the end give the whole text's byte length.
    const std::u16string& all = text.utf16();
    return KWString(all.substr(0, std::min<std::size_t>(units, all.size()))).toUTF8().size();
}

} // namespace

// --- The resize strip -----------------------------------------------------------------------------

TXTextViewResize::TXTextViewResize(const ui::Rect& frame, TXTextViewController* controller)
    : ui::View(frame), _controller(controller)
{
}

void TXTextViewResize::mouseDown(const ui::Event& e)
{
    // The pointer is measured in the controller's view, not in the strip, because the strip itself
    // moves as the height changes and its own coordinates would shift during the drag.
    if (_controller && _controller->view())
        _controller->startResizeTextView(_controller->view()->convertFromWindow(e.locationInWindow).y);
}

void TXTextViewResize::mouseDragged(const ui::Event& e)
{
    if (_controller && _controller->view())
        _controller->resizeTextView(_controller->view()->convertFromWindow(e.locationInWindow).y);
}

void TXTextViewResize::mouseUp(const ui::Event& e)
{
    if (_controller && _controller->view())
        _controller->stopResizeTextView(_controller->view()->convertFromWindow(e.locationInWindow).y);
}

void TXTextViewResize::draw(ui::Painter& painter, const ui::Rect&)
{
    // Three short grip lines across the middle.
    const ui::Rect b = bounds();
    // Centres a 12-wide grip on a whole coordinate: a width of 101 gives 50.5 - 6 = 44.5, so 44.
    // The tiny addend keeps a result a rounding error below a whole number from dropping by one.
    const double x = b.minX() + std::floor(b.width() / 2 - 6 + 1e-7);
    painter.setFillColor(ui::Color::white(0.5));
    for (int i = 0; i < 3; ++i)
        painter.fillRect(ui::Rect(x, b.minY() + 3 + 2 * i, 12, 1));
}

// --- The box ----------------------------------------------------------------------------------------

TXTextViewController::TXTextViewController(QVChannelBase* channel, YNBuildContext* context, bool inTextInspector)
    : QVViewController(channel, context), _inTextInspector(inTextInspector)
{
    const double width = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
    auto view = std::make_shared<QVFlippedView>(ui::Rect(0, 0, width, kDefaultHeight));
    _textView = std::make_shared<WGTextView>(ui::Rect(0, 0, width, kDefaultHeight));
    view->addSubview(_textView);
    setView(view);
    encloseViewInBox();
    setMinWidth(150);
    // These callbacks capture the controller by plain pointer, so the destructor has to clear
    // them.
    _textView->shouldChangeTextInRange = [this](std::size_t location, std::size_t length, const std::string& s) {
        return shouldChangeTextInRange(location, length, s);
    };
    _textView->doCommand = [this](const std::string& command) { return doCommandBySelector(command); };
    // A stretch of typing into the box is counted from the moment it takes
    // the keyboard and reported when it gives the keyboard up.
    _textView->didBecomeFirstResponder = [this] { _msgTracerLogger.clear(); };
    _textView->didResignFirstResponder = [this] { _msgTracerLogger.logKeyboardInputSources(); };
    // The selection callback is not told the old range, so the last one seen is kept here; the
    // shared pointer lets it persist from call to call.
    auto lastSelection = std::make_shared<std::pair<std::size_t, std::size_t>>(_textView->selectedRange());
    _textView->didChangeSelection = [this, lastSelection] {
        // A selection set by the controller itself is not sent to the layer, which it came from,
        // but it is still recorded, so that the next move by the user is reported from the right
        // starting range.
        const auto now = _textView->selectedRange();
        if (!_syncingView && now != *lastSelection)
            willChangeSelection(lastSelection->first, lastSelection->second, now.first, now.second);
        *lastSelection = now;
    };
    if (auto* layer = channel ? dynamic_cast<TXTextInput*>(channel->getObjectManipulator()) : nullptr)
        setText(layer);
    // Only the position and width set here last: resizeHeightToDefault below works the height out
    // again from the view's height, the strip and the top edge of 5.
    if (!inTextInspector && context) {
        // A published parameter's box.
        _textView->setFrame(ui::Rect(10, 5, width - context->valueMaxXRightOffset() - 10, 70));
    }
    // The strip has to exist before the height is applied, since resizeHeightToDefault also places
    // the strip at the bottom of the view.
    appendResizeView();
    resizeHeightToDefault(inTextInspector);
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance()) {
        _textView->setContinuousSpellCheckingEnabled(preferences->getSpellCheck());
        _textView->setGrammarCheckingEnabled(preferences->getGrammarCheck());
    }

    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    _changedObserver = center.addObserver(TXTextTool::kTextChangedNotification, nullptr,
                                          [this](const rt::Notification& n) { textChanged(n); });
    // textChanged takes a notification's object for a modification info. An undo has none to
    // offer, so a fresh notification with a null object is passed on and the whole string is
    // compared.
    _undoObserver = center.addObserver(kUndoNotification, nullptr, [this](const rt::Notification&) {
        textChanged(rt::Notification{kUndoNotification, nullptr, {}});
    });
    _deletedObserver =
        center.addObserver(kTextDeletedNotification, nullptr, [this](const rt::Notification& n) { textDeleted(n); });
}

TXTextViewController::~TXTextViewController()
{
    // The observers capture this controller, so they go before its members do.
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    center.removeObserver(_changedObserver);
    center.removeObserver(_undoObserver);
    center.removeObserver(_deletedObserver);
    // The constructor loaded both checking switches from the preferences; they are written back as
    // the box has them now, so a change made in the box carries over to the next one.
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance(); preferences && _textView) {
        preferences->setSpellCheck(_textView->isContinuousSpellCheckingEnabled());
        preferences->setGrammarCheck(_textView->isGrammarCheckingEnabled());
    }
    // The text view is shared with the view tree and may outlive the controller; a callback left
    // in place would then reach a destroyed object.
    if (_textView) {
        _textView->shouldChangeTextInRange = nullptr;
        _textView->doCommand = nullptr;
        _textView->didChangeSelection = nullptr;
        _textView->didBecomeFirstResponder = nullptr;
        _textView->didResignFirstResponder = nullptr;
    }
}

std::string TXTextViewController::layerString(TXTextInput& layer) const { return layer.getString().toUTF8(); }

// Replaces the box's string without telling the layer. The selection shrinks to a caret at its old
// start, cut to the new length: a selection starting at byte 10 becomes a caret at 4 in a 4-byte
// text. Callers that need the layer's selection sync it afterwards.
void TXTextViewController::showString(const std::string& text)
{
    _syncingView = true;
    const auto selection = _textView->selectedRange();
    _textView->setString(text);
    _textView->setSelectedRange(std::min(selection.first, text.size()), 0);
    _syncingView = false;
}

// Takes the layer's selection over into the box, so the box must already show the layer's string
// or the byte offsets will not fit. In "é!" the units 1 to 2 become byte 2 with length 1.
void TXTextViewController::syncSelectionFromLayer(TXTextInput& layer)
{
    const KWString string = layer.getString();
    const TXSelectionRange& selection = layer.getSelectionRange();
    const std::size_t from = textViewBytesOfUnits(string, selection.min());
    const std::size_t to = textViewBytesOfUnits(string, selection.max());
    _syncingView = true;
    _textView->setSelectedRange(from, to - from);
    _syncingView = false;
    // Kept in the layer's UTF-16 units, not in the box's bytes.
    _lastSelectionOffset = selection.min();
}

void TXTextViewController::setText(TXTextInput* layer)
{
    // A null layer leaves the box on the text it had.
    if (!layer)
        return;
    // The ID is set first, then the string, then the selection, whose offsets are offsets into
    // that string.
    _textID = layer->getObjectID();
    showString(layerString(*layer));
    syncSelectionFromLayer(*layer);
}

// Looks the layer up afresh at each call, so no pointer to a removed layer is kept. Null when the
// ID is 0, when there is no document or scene, or when the object is gone or is not a text input;
// callers check for it.
TXTextInput* TXTextViewController::text()
{
    if (_textID == 0)
        return nullptr;
    QVDocument* document = QVYtViewCtlrDelegate::documentFromCtlr(this);
    QVScene* scene = document ? document->getScene() : nullptr;
    return scene ? dynamic_cast<TXTextInput*>(scene->getObject(_textID)) : nullptr;
}

void TXTextViewController::joinOrOpenHostTypingGroup(TXTextInput& layer, bool typing)
{
    // Inside a host's effect the layer's open typing group goes on only
    // while the host's last group is typing in this text of this effect:
    // typing into another text of the effect, or deleting, between two runs
    // makes the next run a step of its own.
    const std::shared_ptr<RBPlexaEffect> effect = layer.getHostEffect();
    if (!effect)
        return;
    const std::uint32_t id = layer.getObjectID();
    // Typing and deleting are recorded as different actions, so typing that follows a deletion
    // does not match the host's last record and starts a new step.
    const int action = typing ? 1 : 0;
    const bool typingGroupOpen = layer.getUndoDescription() == QVLocalizedString("Undo Typing");
    if (typingGroupOpen && TXQFUndoInfo::currentUndoMatchesAction(effect.get(), id, action))
        return;
    // The host's record is brought up to date together with the new group, so the next edit of the
    // same kind has something to match.
    TXQFUndoInfo::setUndoForPlexaEffect(effect.get(), id, action);
    layer.setNewUndoGroup(true);
}

// Makes the box's pending edit on the layer. True lets the box go on to make the same edit in its
// own string; false refuses it, and neither side changes.
bool TXTextViewController::shouldChangeTextInRange(std::size_t location, std::size_t length,
                                                   const std::string& replacement)
{
    TXTextInput* layer = text();
    if (!layer || layer->hasLinkedTextString())
        return false;
    // Text with an unsupported character is refused as a whole rather than filtered, because the
    // box would insert the unfiltered string and the two would differ.
    const KWString s(replacement);
    if (TXTextLayout::stripUnsupportedXMLChars(s).utf16() != s.utf16())
        return false;
    if (s.utf16().find(char16_t(0x10)) != std::u16string::npos)
        return false;
    if (layer->isLocked(true) || !TXTextInput::isStringValid(s))
        return false;
    // The box still holds the text from before the edit, so both ends are converted against that.
    // The count is a difference of two prefixes: in "é!", byte 2 with length 1 gives offset 1 and
    // count 2 - 1 = 1.
    const std::string before = _textView->string();
    const std::uint32_t offset = textViewUnitsOfBytes(before, location);
    const std::uint32_t count = textViewUnitsOfBytes(before, location + length) - offset;
    // Until this method returns the layer is ahead of the box. The flag makes update() do nothing
    // meanwhile; otherwise it would show the new string and the box would then apply the edit a
    // second time.
    _isChangingText = true;
    willSetChannelValue();
    // The undo group has to be settled before the edit, so that the edit falls into the right one.
    joinOrOpenHostTypingGroup(*layer, !s.utf16().empty());
    if (!s.utf16().empty()) {
        _textOp = kInsertion;
        // insert is given an offset but no length, so the units to be replaced are marked by
        // selecting them first.
        layer->setSelection(offset, offset + count);
        layer->insert(kCMTimeZero, offset, s, nullptr, true, true);
    } else {
        // An empty replacement is a deletion, made at the scene's current time, or at zero when
        // the layer has no scene.
        _textOp = kDeletion;
        QVScene* scene = layer->getScene();
        layer->deleteText(scene ? scene->getCurrentTime() : kCMTimeZero, offset, count, true);
    }
    QVDocument* document = QVYtViewCtlrDelegate::documentFromCtlr(this);
    // This is the flag that notify() answers by taking over the layer's selection.
    if (document)
        document->postNotification(0x200000);
    didSetChannelValue();
    // The values changed: the canvas draws the new text.
    if (document)
        document->postNotification(0x4);
    _isChangingText = false;
    _msgTracerLogger.logTextInputLength(static_cast<std::int64_t>(s.size()));
    return true;
}

// Carries a selection made in the box to the layer, turning byte positions into UTF-16 units. A
// locked layer keeps the selection it has.
void TXTextViewController::willChangeSelection(std::size_t oldLocation, std::size_t oldLength, std::size_t location,
                                               std::size_t length)
{
    TXTextInput* layer = text();
    if (!layer || layer->isLocked(true))
        return;
    if (oldLocation == location && oldLength == length)
        return;
    const std::string& shown = _textView->string();
    const std::uint32_t was = textViewUnitsOfBytes(shown, oldLocation);
    const std::uint32_t from = textViewUnitsOfBytes(shown, location);
    const std::uint32_t to = textViewUnitsOfBytes(shown, location + length);
    _textOp = kSelectionChange;
    // The canvas's caret moves with the selection's start. The offset last
    // synchronised stays until the layer's selection is next taken over
    // (textSelectionChanged), whose paragraph check compares with it.
    layer->setCursorDrawingOffset(was, from);
    layer->setSelection(from, to);
    QVDocument* document = QVYtViewCtlrDelegate::documentFromCtlr(this);
    // With the canvas's glyph control active the glyphs selected follow.
    if (dynamic_cast<QVYtViewCtlrDelegate*>(delegate()) && document && document->getObjCDocument()) {
        // Only the first window listed for the document is asked which control is active.
        const auto windows = QVProjectWindowController::controllersOfDocument(document->getObjCDocument());
        QVCanvasModule* canvas = windows.empty() ? nullptr : windows.front()->mainCanvasModule();
        if (canvas && canvas->getCurrentOSCClass() == QVTextInspectorController::kGlyphOSCClassID)
            layer->setGlyphSelection(from, to);
    }
    if (document)
        document->postNotification(0x200000);
}

// True means the command is dealt with. Return and Tab go in as characters, Back-Tab is swallowed
// without effect, and any other command is reported as not handled.
bool TXTextViewController::doCommandBySelector(const std::string& command)
{
    if (command == "insertNewline:")
        return _textView->insertText("\n"), true;
    if (command == "insertTab:")
        return _textView->insertText("\t"), true;
    return command == "insertBacktab:";
}

// Brings the box up to date after a change made elsewhere. When the strings already agree it does
// nothing, which also leaves the box's selection alone.
void TXTextViewController::textChanged(const rt::Notification& notification)
{
    // The cast is only meaningful for the text-changed notification, so the pointer is dropped for
    // any other name before it is read.
    const auto* info = static_cast<const TXTextViewModificationInfo*>(notification.object);
    if (notification.name != TXTextTool::kTextChangedNotification)
        info = nullptr;
    // A change that names this controller as its source is already in the box. An undo carries no
    // info and so passes on to the string comparison.
    if ((info && info->textViewCtlr == this) || _textID == 0)
        return;
    TXTextInput* layer = text();
    if (!layer)
        return;
    const std::string now = layerString(*layer);
    if (now == _textView->string())
        return;
    if (info && info->text == layer) {
        if (info->action == TXTextViewModificationInfo::editingEnded ||
            (info->action == TXTextViewModificationInfo::deleted && info->length == 0))
            return;
        // The range as it stood before the change, in the box's text.
        std::string shown = _textView->string();
        // The info's offsets are units in the text before the change, so they are converted with
        // the old string. Replacing 2 units at offset 1 of "abcd" with "X" gives "aXd". Should the
        // result differ from the layer's string, the layer's is shown.
        const KWString before(shown);
        const std::size_t from = textViewBytesOfUnits(before, info->offset);
        const std::size_t to = textViewBytesOfUnits(before, info->offset + info->length);
        shown.replace(from, to - from, info->action == TXTextViewModificationInfo::inserted ? info->string.toUTF8() : "");
        showString(shown == now ? shown : now);
        syncSelectionFromLayer(*layer);
    } else {
        // Without info about this layer the whole string is replaced. The selection follows before
        // the spelling check, which starts from the box's caret.
        showString(now);
        syncSelectionFromLayer(*layer);
        checkSpellingAtCursor();
    }
}

// Clearing the ID makes text() return null, so later edits and notifications stop there. The
// notification's object has to be the text input itself, as it is cast unchecked.
void TXTextViewController::textDeleted(const rt::Notification& notification)
{
    auto* layer = static_cast<TXTextInput*>(notification.object);
    if (layer && layer->getObjectID() == _textID)
        _textID = 0;
}

void TXTextViewController::textSelectionChanged()
{
    TXTextInput* layer = text();
    if (!layer)
        return;
    // The check runs before the selection is taken over, so it looks at the word by the caret the
    // box had until now.
    checkSpellingAtCursor();
    syncSelectionFromLayer(*layer);
}

// Checks a word once it has been finished by punctuation or white space. With "teh " and the caret
// at 4, unit 3 is the space, the walk back stops at 2, and the units 0 to 2, "teh", are checked.
void TXTextViewController::checkSpellingAtCursor()
{
    TXTextInput* layer = text();
    if (!layer || !_textView->isContinuousSpellCheckingEnabled() || _textView->string().empty())
        return;
    const std::string& shown = _textView->string();
    const KWString shownString(shown);
    const std::u16string& units = shownString.utf16();
    const std::uint32_t caret = textViewUnitsOfBytes(shown, _textView->selectedRange().first);
    // The unit just before the caret decides: if it is a letter the word is still being typed and
    // nothing is checked.
    std::uint32_t i = caret == 0 ? 0 : caret - 1;
    if (i >= units.size() || !isPunctOrAnyWhiteSpaceChar(units[i]))
        return;
    // The word just completed: the nearest unit before the caret (above 0)
    // that is neither punctuation nor white space.
    while (i > 0 && isPunctOrAnyWhiteSpaceChar(units[i]))
        --i;
    // The word's letters as the layer finds them (the box shows its string).
    if (layerString(*layer) != shown)
        return;
    // Both ends are inclusive, hence the added 1 in the length below. The bounds test drops a word
    // that does not fit the shown string.
    const std::uint32_t first = layer->getIndexOfFirstLetterOfWordAtOffset(i);
    const std::uint32_t last = layer->getIndexOfLastLetterOfWordAtOffset(i);
    if (last < first || last >= units.size())
        return;
    const TSSpellChecker::Range found =
        TSSpellChecker::shared().checkSpelling(units.substr(first, last - first + 1), 0);
    // The word's old mark is cleared first, so a word that has been corrected loses it even though
    // nothing new is marked.
    const std::size_t wordFrom = textViewBytesOfUnits(shownString, first);
    const std::size_t wordTo = textViewBytesOfUnits(shownString, last + 1);
    _textView->setSpellingState(WGTextView::kSpellingStateNone, wordFrom, wordTo - wordFrom);
    if (!found.found())
        return;
    // The checker saw only the word, so its location counts from the word's start: location 0 in a
    // word at unit 4 is unit 4 of the text.
    const std::uint32_t from = first + static_cast<std::uint32_t>(found.location);
    const std::size_t byteFrom = textViewBytesOfUnits(shownString, from);
    const std::size_t byteTo = textViewBytesOfUnits(shownString, from + static_cast<std::uint32_t>(found.length));
    _textView->setSpellingState(WGTextView::kSpellingStateSpelling, byteFrom, byteTo - byteFrom);
}

void TXTextViewController::viewDidResignFirstResponder()
{
    if (dynamic_cast<QVYtViewCtlrDelegate*>(delegate()))
        didChangeChannel();
}

// Skipped entirely, the base class's part included, while an edit from the box is being made.
void TXTextViewController::update()
{
    if (_isChangingText)
        return;
    if (TXTextInput* layer = text()) {
        // The strings are compared first because showString collapses the selection, which an
        // unchanged text should keep.
        const std::string now = layerString(*layer);
        if (now != _textView->string())
            showString(now);
    }
    QVViewController::update();
}

void TXTextViewController::enable()
{
    QVViewController::enable();
    _textView->setEditable(true);
}

void TXTextViewController::disable()
{
    QVViewController::disable();
    _textView->setEditable(false);
}

void TXTextViewController::notify(std::uint32_t flags)
{
    QVViewController::notify(flags);
    // With both flags set the string is refreshed before the selection, whose offsets belong to
    // the new string.
    if (flags & 0x8)
        update();
    if (flags & 0x200000)
        textSelectionChanged();
}

void TXTextViewController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    QVViewController::resizeColumnsLabelWidth(labelWidth, paramWidth);
    if (ui::View* v = view()) {
        const ui::Rect f = v->frame();
        v->setFrame(ui::Rect(f.minX(), f.minY(), labelWidth + paramWidth, f.height()));
    }
}

// --- Height -------------------------------------------------------------------------------------------

double TXTextViewController::textViewHeight() const { return view() ? view()->frame().height() : 0; }

// Enlarges the view by the strip's height and puts the strip directly below the text view. With no
// view, or with the strip already there, nothing happens, so the height is added only once.
void TXTextViewController::appendResizeView()
{
    ui::View* v = view();
    if (!v || _resize)
        return;
    const ui::Rect f = v->frame();
    v->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), f.height() + kResizeStripHeight));
    const ui::Rect t = _textView->frame();
    _resize = std::make_shared<TXTextViewResize>(ui::Rect(t.minX(), t.maxY(), t.width(), kResizeStripHeight), this);
    v->addSubview(_resize);
}

void TXTextViewController::resizeHeightToDefault(bool inTextInspector)
{
    // The inspector's box and a published parameter's box remember separate heights. A stored 0,
    // or no preferences, means the default.
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    const double stored = preferences ? (inTextInspector ? preferences->getTextViewHeight()
                                                         : preferences->getPublishedTextViewHeight())
                                      : 0.0;
    // This is the whole view's height, strip included. With a height of 120, a strip of 10 and the
    // text view's top at 5, the text view would get 105; it is never given less than 0.
    const double height = stored != 0 ? stored : kDefaultHeight;
    if (ui::View* v = view()) {
        const ui::Rect f = v->frame();
        v->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), height));
        const ui::Rect t = _textView->frame();
        _textView->setFrame(ui::Rect(t.minX(), t.minY(), t.width(), std::max(0.0, height - kResizeStripHeight - t.minY())));
        if (_resize)
            _resize->setFrame(ui::Rect(t.minX(), height - kResizeStripHeight, t.width(), kResizeStripHeight));
    }
}

// Remembers how far the pointer is from the bottom edge, so the edge does not jump to it. Pressed
// at 203 with a height of 200 it stores 3, and a drag to 253 then asks for 250.
void TXTextViewController::startResizeTextView(double y) { _startResizeY = y - textViewHeight(); }

void TXTextViewController::resizeTextView(double y)
{
    ui::View* v = view();
    if (!v)
        return;
    const double wanted = y - _startResizeY;
    const double height = wanted < kMinHeight ? kMinHeight : std::min(wanted, kMaxHeight);
    // Taken before the frame is set, because textViewHeight() reads that frame and the difference
    // would afterwards be 0.
    const double delta = height - textViewHeight();
    const ui::Rect f = v->frame();
    v->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), height));
    const ui::Rect t = _textView->frame();
    _textView->setFrame(ui::Rect(t.minX(), t.minY(), t.width(), std::max(0.0, height - kResizeStripHeight - t.minY())));
    if (_resize)
        _resize->setFrame(ui::Rect(t.minX(), height - kResizeStripHeight, t.width(), kResizeStripHeight));
    // The parent is told the change in height, not the height itself, and hears nothing while a
    // drag is held at either limit.
    if (delta != 0 && parentController())
        parentController()->resizedSubview(this, delta);
    // Stored at every step of the drag, which leaves nothing to do when the button is released.
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance()) {
        if (_inTextInspector)
            preferences->setTextViewHeight(static_cast<float>(height));
        else
            preferences->setPublishedTextViewHeight(static_cast<float>(height));
    }
}

void TXTextViewController::stopResizeTextView(double) {}

// --- The label ------------------------------------------------------------------------------------------

TXTextViewLabelController::TXTextViewLabelController(QVChannelBase* channel, YNBuildContext* context)
    : QVLabeledParamController(channel, context)
{
    buildRow(context, true, false);
    setIsBrick(false);
    // The row gets a fixed height, and the controller's own record of the height is set to the
    // same value.
    if (ui::View* row = view()) {
        const ui::Rect f = row->frame();
        row->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), kHeight));
        _viewHeight = kHeight;
    }
    addPulldownControllerToController(this, channel, context);
}

void TXTextViewLabelController::didBuildUI()
{
    setIsBrick(false);
    // Applies only when the row's view is a flipped view; any other kind is left as it is.
    if (auto* flipped = dynamic_cast<QVFlippedView*>(view()))
        flipped->setIsSecondarySeparatorEnabled(false);
}

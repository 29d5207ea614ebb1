/*
 * Implements find and replace over a set of text objects, together with the window that drives it.
 * The delegate base searches and replaces, relying on other methods to step from one text to the
 * next. The controller builds the widgets; each of its commands first pushes the field strings and
 * check-box flags into the delegate, then calls it. Kept results can go stale after an edit, so
 * replacing always searches the text afresh.
 */
#include <reelbase/RBTextSearch.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>

#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <algorithm>
#include <map>
#include <set>

RBSearchableText::~RBSearchableText() = default;
void RBSearchableText::addTXTextInputObjects(std::vector<std::uint32_t>&, const std::vector<RBTextSearchResult>&) {}
void RBSearchableText::openUndoGroup(const KWString&) {}
void RBSearchableText::closeUndoGroup() {}

RBTextSearchDelegateBase::~RBTextSearchDelegateBase() = default;
void RBTextSearchDelegateBase::updateStrings(const KWString&, const KWString&) {}
void RBTextSearchDelegateBase::willReplace(RBSearchableText*) {}
void RBTextSearchDelegateBase::didReplace(RBSearchableText*, bool) {}
void RBTextSearchDelegateBase::willReplaceAll(const KWString&, const std::vector<RBSearchableTextRef>&) {}
void RBTextSearchDelegateBase::didReplaceAll(const KWString&, const std::vector<RBSearchableTextRef>&) {}
void RBTextSearchDelegateBase::textEdited(RBSearchableText*) {}
void RBTextSearchDelegateBase::notifySearchOSC(bool) {}
void RBTextSearchDelegateBase::updateCanvas() {}

// Without setSelection only the current text is searched and no jump is reported. With it, the
// search walks from text to text until one yields a result, passes that to didFindResult() and
// returns that text's matches. An empty string, or a walk without a hit, gives an empty list.
std::vector<RBTextSearchResult> RBTextSearchDelegateBase::getSearchResults(const KWString& string, std::uint32_t flags,
                                                                           bool forward, bool setSelection)
{
    std::vector<RBTextSearchResult> list;
    if (string.empty())
        return list;
    RBSearchableTextRef text = getCurrentTextObject();
    if (!setSelection) {
        RBTextSearchResult ignored;
        if (text)
            getSearchResults(list, string, *text, flags, forward, ignored);
        return list;
    }
    // With no current text, the walk begins at whatever getNextTextObject() supplies when given no
    // predecessor.
    if (!text)
        getNextTextObject(text, nullptr, flags, forward);
    // Each text once; the first one again from its other end, since only
    // the part past its selection was searched.
    const std::uint32_t startID = text ? text->getID() : 0;
    bool startAgain = false;
    std::set<std::uint32_t> visited;
    while (text) {
        // Matches from a text that gave no jump are dropped, so the list holds one text's matches
        // only.
        list.clear();
        RBTextSearchResult jumpTo;
        if (getSearchResults(list, string, *text, flags, forward, jumpTo)) {
            didFindResult(*text, jumpTo);
            return list;
        }
        visited.insert(text->getID());
        const RBSearchableTextRef after = text;
        RBSearchableTextRef next;
        getNextTextObject(next, &after, flags, forward);
        if (!next)
            break;
        // With texts A and B and a start at A, the order is A, B, A, and the walk stops when B
        // comes up again. A text that is its own successor is searched twice.
        if (visited.count(next->getID())) {
            if (next->getID() != startID || startAgain)
                break;
            startAgain = true;
        }
        text = next;
    }
    return {};
}

// Forward takes the first result starting at or after right; backward takes the last one ending at
// or before left. This gives the nearest match only if _results is in ascending order. A result's
// last offset is inclusive, so a match on 3 to 5 fits before left = 6. When nothing fits, result
// is left untouched.
bool RBTextSearchDelegateBase::getResultFoundAndJumpTo(RBTextSearchResult& result, bool forward, std::uint64_t left,
                                                       std::uint64_t right)
{
    if (forward) {
        for (const RBTextSearchResult& r : _results)
            if (r.first >= 0 && static_cast<std::uint64_t>(r.first) >= right) {
                result = r;
                return true;
            }
        return false;
    }
    for (auto it = _results.rbegin(); it != _results.rend(); ++it)
        if (it->last >= 0 && static_cast<std::uint64_t>(it->last) + 1 <= left) {
            result = *it;
            return true;
        }
    return false;
}

namespace {

// The text's matches as it is now, each within its length.
std::vector<RBTextSearchResult> rbCurrentMatches(RBSearchableText& text, const KWString& string, std::uint32_t flags)
{
    std::vector<RBTextSearchResult> list;
    text.getSearchResults(list, string, flags);
    const std::uint64_t length = text.getLength();
    std::erase_if(list, [length](const RBTextSearchResult& r) {
        // The sign and order tests come first, so a negative offset cannot reach the cast and turn
        // into a huge unsigned value.
        return r.first < 0 || r.last < r.first || static_cast<std::uint64_t>(r.last) >= length;
    });
    return list;
}

} // namespace

// Returns how many matches were replaced. In single mode only a selection that exactly covers a
// current match is replaced; otherwise the text stays as it is, yet goToNext still searches
// onward. Replace commands can therefore be repeated: one finds a match, the following one
// replaces it.
std::size_t RBTextSearchDelegateBase::replaceString(const KWString& string, const KWString& with, std::uint32_t flags,
                                                    bool goToNext, bool replaceAll)
{
    if (string.empty())
        return 0;
    const CMTime time = getCurrentTime();
    const auto withLength = static_cast<std::uint64_t>(with.utf16().size());
    if (!replaceAll) {
        std::size_t replaced = 0;
        if (RBSearchableTextRef text = getCurrentTextObject()) {
            // The selection counts only when it is a match of the text as
            // it is now (a result kept from before an edit may be stale).
            const std::uint64_t left = text->getLeftSelectionOffset(), right = text->getRightSelectionOffset();
            for (const RBTextSearchResult& r : rbCurrentMatches(*text, string, flags)) {
                // The match's end is inclusive and the selection's is exclusive: a match on 4 to 6
                // equals a selection from 4 to 7.
                if (static_cast<std::uint64_t>(r.first) != left || static_cast<std::uint64_t>(r.last) + 1 != right)
                    continue;
                const std::uint32_t id = text->getID();
                willReplace(text.get());
                text->deleteTextAtTime(time, left, right - left, id);
                text->insertText(with, time, left, id);
                // Lengths are in UTF-16 units: a 5-unit replacement at offset 4 selects 4 to 9.
                if (!goToNext)
                    text->setSelectionRangeFrom(left, left + withLength);
                didReplace(text.get(), !goToNext);
                textEdited(text.get());
                replaced = 1;
                // The remaining matches were computed before this edit, so their offsets no longer
                // hold.
                break;
            }
        }
        if (goToNext)
            _results = getSearchResults(string, flags, true, true);
        return replaced;
    }

    std::vector<RBSearchableTextRef> texts;
    if ((flags & kRBSearchAcrossObjects) != 0)
        texts = textsInTimeOrder();
    else if (RBSearchableTextRef text = getCurrentTextObject())
        texts.push_back(text);
    // Called even when there is no text to work on, and balanced by didReplaceAll() after the
    // loop.
    willReplaceAll(string, texts);
    std::size_t replaced = 0;
    for (const RBSearchableTextRef& text : texts) {
        const std::vector<RBTextSearchResult> matches = rbCurrentMatches(*text, string, flags);
        if (matches.empty())
            continue;
        const std::uint32_t id = text->getID();
        willReplace(text.get());
        // From the last match back, so that the earlier offsets stay.
        for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
            const auto first = static_cast<std::uint64_t>(it->first);
            text->deleteTextAtTime(time, first, static_cast<std::uint64_t>(it->last) + 1 - first, id);
            text->insertText(with, time, first, id);
        }
        didReplace(text.get(), false);
        textEdited(text.get());
        replaced += matches.size();
    }
    didReplaceAll(string, texts);
    // These results hold offsets from before the edits.
    _results.clear();
    return replaced;
}

std::vector<RBSearchableTextRef> RBTextSearchDelegateBase::textsInTimeOrder()
{
    std::vector<RBSearchableTextRef> texts;
    std::set<std::uint32_t> seen;
    // insert().second is false for an ID already seen, which ends the walk if the texts come round
    // in a cycle; a null text ends it too.
    for (RBSearchableTextRef text = getNextTextObjectFromTime(kCMTimePositiveInfinity, nullptr, true);
         text && seen.insert(text->getID()).second;) {
        texts.push_back(text);
        const RBSearchableTextRef after = text;
        text = getNextTextObjectFromTime(after->getTimeOffset(nullptr), &after, false);
    }
    return texts;
}

// ---- The find window ----

namespace {

// Kept for the process's life, as the delegates are.
std::map<RBTextSearchDelegateBase*, std::unique_ptr<RBTextSearchController>>& rbControllers()
{
    // Not destroyed at exit, so no controller in it tears down a window during static destruction.
    static auto* controllers = new std::map<RBTextSearchDelegateBase*, std::unique_ptr<RBTextSearchController>>;
    return *controllers;
}

constexpr double rbKWidth = 420;
constexpr double rbKHeight = 196;

} // namespace

RBTextSearchController* RBTextSearchController::getInstanceWithDelegate(RBTextSearchDelegateBase* delegate)
{
    if (!delegate)
        return nullptr;
    // operator[] adds an empty slot for a new delegate; later calls find it filled and return the
    // same controller.
    std::unique_ptr<RBTextSearchController>& slot = rbControllers()[delegate];
    if (!slot)
        slot.reset(new RBTextSearchController(delegate));
    return slot.get();
}

RBTextSearchController::RBTextSearchController(RBTextSearchDelegateBase* delegate) : _delegate(delegate) {}

RBTextSearchController::~RBTextSearchController()
{
    if (_window) {
        // Detached first, so ordering the window out cannot call back into a controller that is
        // being destroyed.
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

void RBTextSearchController::build()
{
    // Several entry points call this, and only the first call builds. Field texts and check-box
    // states thus survive closing and reopening the window.
    if (_content)
        return;
    _content = std::make_shared<ui::View>(ui::Rect(0, 0, rbKWidth, rbKHeight));
    auto label = [this](const char* text, double y) {
        auto field = std::make_shared<WGTextField>(ui::Rect(12, y, 64, 22));
        field->setStringValue(text);
        field->setEditable(false);
        _content->addSubview(field);
    };
    label("Find:", 12);
    label("Replace:", 42);
    _findField = std::make_shared<WGTextField>(ui::Rect(80, 12, rbKWidth - 92, 22));
    _replaceField = std::make_shared<WGTextField>(ui::Rect(80, 42, rbKWidth - 92, 22));
    _content->addSubview(_findField);
    _content->addSubview(_replaceField);
    auto checkBox = [this](const char* title, double x, double y) {
        auto box = std::make_shared<WGButton>(ui::Rect(x, y, 160, 20));
        box->setButtonType(WGButton::Type::checkBox);
        box->setTitle(title);
        _content->addSubview(box);
        return box;
    };
    _matchCase = checkBox("Match case", 80, 76);
    _wholeWords = checkBox("Whole words", 250, 76);
    _wrapAround = checkBox("Wrap around", 80, 100);
    _acrossLayers = checkBox("Search all layers", 250, 100);
    _wrapAround->setState(WGButton::kOnState);
    _acrossLayers->setState(WGButton::kOnState);
    auto button = [this](const char* title, double x, auto action) {
        auto b = std::make_shared<WGButton>(ui::Rect(x, rbKHeight - 40, 92, 24));
        b->setTitle(title);
        // The member pointer lets one helper serve all four commands. The closure holds a bare
        // this, so the buttons must not fire once the controller is gone.
        b->setAction([this, action](WGButton&) { (this->*action)(); });
        _content->addSubview(b);
        return b;
    };
    _replaceAll = button("Replace All", 12, &RBTextSearchController::replaceAll);
    _replace = button("Replace", 112, &RBTextSearchController::replace);
    _previous = button("Previous", 216, &RBTextSearchController::findPrevious);
    _next = button("Next", 316, &RBTextSearchController::findNext);
    // Return in the find field searches; moving to another field does not.
    _findField->setAction([this](WGTextField&) { findNext(); });
    _findField->setSendsActionOnEndEditing(false);
    _replaceField->setSendsActionOnEndEditing(false);
    // Stays off until updateUI() is told of a non-empty selection.
    _replace->setEnabled(false);
}

void RBTextSearchController::makeWindow()
{
    // The window lives while it is shown: the application that shows it
    // may end before the controller does.
    ui::Application* app = ui::Application::shared();
    // With no application there is no window, but the content built earlier is still available
    // through contentView().
    if (_window || !app)
        return;
    _window = std::make_unique<ui::Window>(*app, ui::Rect(260, 160, rbKWidth, rbKHeight),
                                           ui::kTitledWindowMask | ui::kClosableWindowMask);
    _window->setTitle("Find and Replace");
    _window->setContentView(_content);
    // Runs when the window closes other than through close(), which detaches it first. The window
    // object is kept, and the next showWindow() brings it back.
    _window->willClose = [this] {
        _shown = false;
        if (_delegate->active())
            _delegate->setActive(false);
    };
}

ui::View* RBTextSearchController::contentView()
{
    build();
    return _content.get();
}

void RBTextSearchController::showWindow(void*)
{
    build();
    makeWindow();
    if (!_delegate->active())
        _delegate->setActive(true);
    // Set even when no window could be made, so that close() still deactivates the delegate.
    _shown = true;
    if (_window)
        _window->makeKeyAndOrderFront();
    // The value 0xffffffff stands for no usable selection, which updateUI() treats like an empty
    // one.
    updateUI(_delegate->textToolIsActive() ? _delegate->currentTextSelectionLength() : 0xffffffffu);
}

void RBTextSearchController::close()
{
    if (!_shown)
        return;
    // Cleared before setActive(false), so a nested close() from the delegate stops at the check
    // above.
    _shown = false;
    if (_window) {
        _window->willClose = nullptr;
        _window->orderOut();
        _window.reset();
    }
    if (_delegate->active())
        _delegate->setActive(false);
}

void RBTextSearchController::updateUI(std::uint64_t selectionLength)
{
    // The button does not exist before build(), so an early update is ignored.
    if (_replace)
        _replace->setEnabled(selectionLength != 0xffffffffu && selectionLength > 0);
}

std::uint32_t RBTextSearchController::flagsFromUI() const
{
    // The null test makes the flags 0 when the check boxes have not been built yet.
    auto on = [](const std::shared_ptr<WGButton>& box) { return box && box->state() == WGButton::kOnState; };
    std::uint32_t flags = 0;
    if (on(_matchCase))
        flags |= kRBSearchMatchCase;
    if (on(_wholeWords))
        flags |= kRBSearchWholeWords;
    if (on(_wrapAround))
        flags |= kRBSearchWrapAround;
    if (on(_acrossLayers))
        flags |= kRBSearchAcrossObjects;
    return flags;
}

void RBTextSearchController::takeStrings()
{
    build();
    // Text still being typed is taken from the running edit, so a button works without the user
    // leaving the field first.
    const KWString find(_findField->isEditing() ? _findField->editText() : _findField->stringValue());
    const KWString with(_replaceField->isEditing() ? _replaceField->editText() : _replaceField->stringValue());
    _delegate->setString(find);
    _delegate->setFlags(flagsFromUI());
    _delegate->updateStrings(find, with);
}

void RBTextSearchController::findNext()
{
    takeStrings();
    _delegate->goToNextResult();
}

void RBTextSearchController::findPrevious()
{
    takeStrings();
    _delegate->goToPreviousResult();
}

void RBTextSearchController::replace()
{
    takeStrings();
    // Read again because takeStrings() passes the replacement to updateStrings() but does not
    // return it.
    const KWString with(_replaceField->isEditing() ? _replaceField->editText() : _replaceField->stringValue());
    // The last two arguments ask to go on to the next match and to replace just the selected one.
    _delegate->replaceString(_delegate->string(), with, _delegate->flags(), true, false);
}

void RBTextSearchController::replaceAll()
{
    takeStrings();
    const KWString with(_replaceField->isEditing() ? _replaceField->editText() : _replaceField->stringValue());
    // The goToNext argument has no effect here, since the replace-all path does not read it.
    _delegate->replaceString(_delegate->string(), with, _delegate->flags(), false, true);
}

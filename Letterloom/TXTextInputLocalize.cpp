// The editable text layer's template words in the user's language, and the
// drop of another layer's string parameter.

#include <Letterloom/TXTextInput.h>

#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXSimulationSystem.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVTextSearchDelegate.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannelFolder.h>
#include <reelbase/RBTextSearch.h>
#include <runtime/Bundle.h>
#include <typeset/TSCharacters.h>
#include <typeset/TSNumberFormatter.h>

#include <mutex>
#include <string>
#include <typeinfo>

namespace {

/// The core framework's bundle: the application's, else the one
/// registered under the framework's identifier.
std::shared_ptr<rt::Bundle> txlFrameworkBundle()
{
    if (theApp && theApp->frameworkBundle)
        return theApp->frameworkBundle;
    return rt::Bundle::bundleWithIdentifier(QVTalvexBundleID());
}

// The range takes in line feed, vertical tab, form feed and carriage return; next line, line
// separator and paragraph separator are named one by one.
bool txlIsNewline(char16_t c) { return (c >= u'\n' && c <= u'\r') || c == 0x85 || c == 0x2028 || c == 0x2029; }

/// The text of key in the framework's string table without its leading
/// and trailing newlines; the missing-key sentinel when it has none.
std::u16string txlTemplateText(const std::u16string& key)
{
    const std::shared_ptr<rt::Bundle> bundle = txlFrameworkBundle();
    // Without a bundle the caller sees the same sentinel as for a missing key, so it needs one
    // test for both.
    if (!bundle)
        return KWString(rt::Bundle::kInvalidString).utf16();
    std::u16string value =
        KWString(bundle->localizedString(KWString(key).toUTF8(), rt::Bundle::kDefaultTable, rt::Bundle::kInvalidString))
            .utf16();
    // The two ends move toward each other and stop when they meet, so a value made of newlines
    // alone becomes empty; newlines inside it stay.
    std::size_t first = 0, last = value.size();
    while (first < last && txlIsNewline(value[first]))
        ++first;
    while (last > first && txlIsNewline(value[last - 1]))
        --last;
    return value.substr(first, last - first);
}

} // namespace

// Takes the letters of each paragraph as a key, looks up their translation and puts it in their
// place, leaving the characters around them alone.
void TXTextInput::localizeContent()
{
    if (isTextLinked())
        return;
    const std::u16string invalid = KWString(rt::Bundle::kInvalidString).utf16();
    bool whole = false;
    const std::size_t paragraphs = getParagraphStyles().size();
    for (std::size_t i = 0; i < paragraphs; ++i) {
        // Read again for each paragraph: a replacement moves the ones after.
        const std::u16string string = getString().utf16();
        // This text counts as one placeholder: its three lines are looked up as a single word
        // rather than paragraph by paragraph.
        if (string == u"BEST\nIN\nSHOW")
            whole = true;
        std::size_t start = 0, length = string.size();
        if (!whole) {
            const TXParagraphStyle* paragraph = getParagraphStyleAtIndex(i);
            if (!paragraph || paragraph->getStart() >= string.size())
                continue;
            start = paragraph->getStart();
            length = std::min<std::size_t>(paragraph->getLength(), string.size() - start);
        }
        if (length == 0)
            continue;

        // The word: from the first letter to the last.
        std::size_t first = start, end = start + length;
        // In "1. First Name!" the word is "First Name": the outer digits, marks and spaces stay in
        // the text, while the inner space belongs to the word.
        while (first < end && !TSCharacters::isLetter(TSCharacters::codePointAt(string, first)))
            ++first;
        if (first == end)
            continue;
        while (end > first && !TSCharacters::isLetter(TSCharacters::codePointAt(string, end - 1)))
            --end;
        const std::u16string word = string.substr(first, end - first);

        // The word "title" gives the key "System Template Text Title".
        std::u16string value = txlTemplateText(u"System Template Text " + TSNumberFormatter::capitalized(word));
        if (value == invalid)
            continue;
        // The placeholder's case carries over.
        if (TSCharacters::isLowercaseLetter(TSCharacters::codePointAt(word, 0)))
            value = TSCharacters::lowerCase(value);
        // The second letter stands for the rest: TITLE gives an upper-case value, Title keeps the
        // table's own case, and title was lowered above. A word of one letter skips this test.
        if (word.size() >= 2 && TSCharacters::isUppercaseLetter(TSCharacters::codePointAt(word, 1)))
            value = TSCharacters::upperCase(value);

        // Only the word is selected, so only the word is looked for: the
        // replacement takes a selection that is a match.
        setSelection(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end));
        if (word.find_first_of(u"\n\r") != std::u16string::npos) {
            // Matches lie within a paragraph: a word over several is
            // replaced here, as the search would replace it.
            {
                std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
                deleteTextHelper(layoutTime(), static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(word.size()));
            }
            insertAndCreateStyle(layoutTime(), static_cast<std::uint32_t>(first), KWString(value), false, true);
            didReplaceString();
            return;
        }
        QVScene* scene = getScene();
        QVTextSearchDelegate* search = QVTextSearchDelegate::getInstance();
        // The search delegate is shared, so undo must be switched back on after the replacement;
        // nothing may leave the loop between the two calls.
        search->setInhibitUndo(true);
        search->setDocument(scene ? scene->getDocument() : nullptr);
        search->setCurrentObject(QVTXInterface::wrapperWithText(this));
        search->replaceString(KWString(word), KWString(value), kRBSearchStayInObject, false, false);
        search->setInhibitUndo(false);
        if (whole)
            return;
    }
}

bool TXTextInput::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t operation,
                                       std::uint32_t position, std::uint32_t kind, std::uint32_t flags,
                                       const CMTime& time)
{
    QVChannelBase* passOn = target;
    auto* dropped = dynamic_cast<TXChannelString*>(source);
    QVChannelFolder* root = getRootChannel();
    // A string dropped on this layer's root from another layer becomes a copy of its text. The
    // layer's own string, or a drop on a particular channel, goes straight to the base class.
    if (dropped && target == root && !dropped->isDescendantOf(root)) {
        // The identifier must agree and the type must be exactly the same, not a derived one.
        QVChannelBase* match = root->findMatchingDescendant([dropped](const QVChannelBase* candidate) {
            return candidate->getID() == dropped->getID() && typeid(*candidate) == typeid(*dropped);
        });
        QVScene* scene = getScene();
        QVDocument* document = scene ? scene->getDocument() : nullptr;
        if (match && document && document->getUndoManager()) {
            getSimulationSystem().notify(0x10);
            // Renders are aborted before the string they draw is changed.
            if (QVRenderManager* renders = scene->getRenderManager())
                renders->abort(true);
            std::u16string description = QVLocalizedString("Undo Description Text").utf16();
            // The two characters of %@ give way to the channel's name; a translation without them
            // is used as it is.
            if (const std::size_t at = description.find(u"%@"); at != std::u16string::npos)
                description.replace(at, 2, dropped->getName().utf16());
            // Recorded before setText, so that undo returns to the old string.
            addToUndo(KWString(description), 0);
            setText(kCMTimeZero, dropped->getString());
            return true;
        }
        // Reached without a match or without a document that can undo: the base class then gets
        // the matching channel, or null, as its target.
        passOn = match;
    }
    return TXTextLayout::performDragOperation(source, passOn, operation, position, kind, flags, time);
}

#pragma once

#include <reelbase/ReelbaseExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWString.h>

#include <cstdint>
#include <memory>
#include <vector>

/// One match of a text search: the first and the last (inclusive) matched
/// character's offset in the layer's string, the layer's object identifier
/// and its parent's (0 for text layers).
struct RBTextSearchResult {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::uint32_t lockingID = 0;
    std::uint32_t parent = 0;

    friend bool operator==(const RBTextSearchResult&, const RBTextSearchResult&) = default;
};

/// The search flags word: the first two bits go to the text unchanged.
enum RBTextSearchFlags : std::uint32_t {
    kRBSearchMatchCase = 0x1,
    kRBSearchWholeWords = 0x2,
    kRBSearchWrapAround = 0x4,
    kRBSearchStayInObject = 0x10,
    kRBSearchAcrossObjects = 0x20,
};

/// One searchable text as the search sees it. Offsets are UTF-16 units.
class RB_EXPORT RBSearchableText {
public:
    virtual ~RBSearchableText();

    virtual std::uint64_t getCursorPosition() = 0;
    virtual std::uint64_t getLeftSelectionOffset() = 0;
    virtual std::uint64_t getRightSelectionOffset() = 0;
    virtual std::uint64_t getSelectionLength() = 0;
    virtual std::uint64_t getLength() = 0;
    virtual CMTime getTimeOffset(const RBTextSearchResult* result) = 0;
    virtual CMTime getTimeOffsetForResult(const RBTextSearchResult* result) = 0;
    virtual CMTime getTimeForID(std::uint32_t id) = 0;
    /// Appends the text's matches of string under flags to results.
    virtual void getSearchResults(std::vector<RBTextSearchResult>& results, const KWString& string,
                                  std::uint32_t flags) = 0;
    virtual bool hasAtLeastOneInstanceOf(const KWString& string, std::uint32_t flags) = 0;
    virtual void clearSearchResults() = 0;
    virtual void setSelectionRangeForResult(const RBTextSearchResult& result) = 0;
    virtual void resetSelectionRangeForResult(const RBTextSearchResult& result) = 0;
    virtual void setSelectionRangeFrom(std::uint64_t from, std::uint64_t to) = 0;
    /// An empty selection at the start (false) or the end (true).
    virtual void resetSelection(bool atEnd) = 0;
    virtual std::uint32_t getID() = 0;
    virtual std::uint32_t getResultID() = 0;
    virtual std::uint32_t getParentID() = 0;
    virtual std::vector<RBTextSearchResult> getTextIDs() = 0;
    virtual void deleteTextAtTime(const CMTime& time, std::uint64_t at, std::uint64_t length, std::uint32_t id) = 0;
    virtual void insertText(const KWString& text, const CMTime& time, std::uint64_t at, std::uint32_t id) = 0;
    virtual void addTXTextInputObjects(std::vector<std::uint32_t>& objects, const std::vector<RBTextSearchResult>& results);
    virtual void openUndoGroup(const KWString& name);
    virtual void closeUndoGroup();
};

using RBSearchableTextRef = std::shared_ptr<RBSearchableText>;

/// The search state and the generic find, jump and replace logic of the
/// find window. The application's subclass answers the hooks: which text
/// is current, how to move on to another, how a match is shown and how a
/// replacement is recorded.
class RB_EXPORT RBTextSearchDelegateBase {
public:
    virtual ~RBTextSearchDelegateBase();

    // The find window's side.
    virtual bool active() const { return _active; }
    virtual void setActive(bool on) { _active = on; }
    virtual void performSearch() = 0;
    virtual void goToNextResult() = 0;
    virtual void goToPreviousResult() = 0;
    virtual std::vector<RBTextSearchResult> results() { return _results; }
    virtual void didSelectNewObject() {}
    virtual bool canSearchInSequence() { return false; }
    virtual std::uint64_t currentTextSelectionLength() = 0;
    virtual bool textToolIsActive() = 0;
    virtual void updateStrings(const KWString& find, const KWString& replace);

    const KWString& string() const { return _string; }
    void setString(const KWString& string) { _string = string; }
    std::uint32_t flags() const { return _flags; }
    void setFlags(std::uint32_t flags) { _flags = flags; }

    // The subclass's side, called during a search or a replacement.
    virtual RBSearchableTextRef getCurrentTextObject() = 0;
    virtual CMTime getCurrentTime() = 0;
    virtual void setCurrentObject(const RBSearchableTextRef& text) = 0;
    /// after: no reference at all (null), or a reference that may hold no text.
    virtual RBSearchableTextRef getNextTextObjectFromTime(const CMTime& time, const RBSearchableTextRef* after,
                                                          bool wrap) = 0;
    virtual RBSearchableTextRef getPrevTextObjectFromTime(const CMTime& time, const RBSearchableTextRef* before,
                                                          bool wrap) = 0;
    virtual void getNextTextObject(RBSearchableTextRef& next, const RBSearchableTextRef* after, std::uint32_t flags,
                                   bool forward) = 0;
    /// Fills list with the text's matches and jumpTo with the one to show.
    virtual bool getSearchResults(std::vector<RBTextSearchResult>& list, const KWString& string,
                                  RBSearchableText& text, std::uint32_t flags, bool forward,
                                  RBTextSearchResult& jumpTo) = 0;
    virtual void didFindResult(RBSearchableText& text, const RBTextSearchResult& result) = 0;
    virtual void willReplace(RBSearchableText* text);
    virtual void didReplace(RBSearchableText* text, bool didSetNewSelection);
    virtual void willReplaceAll(const KWString& string, const std::vector<RBSearchableTextRef>& texts);
    virtual void didReplaceAll(const KWString& string, const std::vector<RBSearchableTextRef>& texts);
    virtual void textEdited(RBSearchableText* text);
    virtual void notifySearchOSC(bool changed);
    virtual void updateCanvas();

    // The generic logic.
    /// With setSelection: the next (or previous) match from the current
    /// text's selection, moving on to other texts as flags allow; the
    /// found match is shown. Every text is searched at most once (the text
    /// the search started in twice: past its selection, then from its
    /// other end). Without: the current text's matches. Answers the list of
    /// the text the search ended in (empty when nothing was found).
    std::vector<RBTextSearchResult> getSearchResults(const KWString& string, std::uint32_t flags, bool forward,
                                                     bool setSelection);
    /// From the matches in _results: forward the first that starts at or
    /// after right, backward the last that ends before left.
    bool getResultFoundAndJumpTo(RBTextSearchResult& result, bool forward, std::uint64_t left, std::uint64_t right);
    void postSearchOverlayNotification(bool changed) { notifySearchOSC(changed); }
    /// Replaces the selected match of the current text (when the selection
    /// is one, found again in the text as it is now), then with goToNext
    /// finds the next; with replaceAll every match of the current text, or
    /// with kRBSearchAcrossObjects of every text in time order, one
    /// replacement step per text. Answers how many matches were replaced.
    std::size_t replaceString(const KWString& string, const KWString& with, std::uint32_t flags, bool goToNext,
                              bool replaceAll);
    /// Every text in time order: the earliest, then each next one (each once).
    std::vector<RBSearchableTextRef> textsInTimeOrder();

protected:
    bool _active = false;
    KWString _string;
    std::uint32_t _flags = 0;
    std::vector<RBTextSearchResult> _results;
};

class WGButton;
class WGTextField;
namespace ui {
class View;
class Window;
} // namespace ui

/// The find window of one delegate: the find and replace fields, match
/// case, whole words, wrap around and across layers, and Next, Previous,
/// Replace and Replace All. Shown as a panel; showing it turns the
/// delegate on, closing it turns it off.
class RB_EXPORT RBTextSearchController {
public:
    /// The controller of delegate (made on the first request, kept).
    static RBTextSearchController* getInstanceWithDelegate(RBTextSearchDelegateBase* delegate);
    ~RBTextSearchController();

    void showWindow(void* sender = nullptr);
    void close();
    bool isShown() const { return _shown; }
    /// The selection length of the current text (0xffffffff: none, or the
    /// text tool is not editing it): Replace is enabled for a selection.
    void updateUI(std::uint64_t selectionLength);

    /// The option bits the check boxes set.
    std::uint32_t flagsFromUI() const;
    void findNext();
    void findPrevious();
    void replace();
    void replaceAll();

    ui::View* contentView();
    /// The window while shown (none without an application).
    ui::Window* window() const { return _window.get(); }

    // Outlets.
    std::shared_ptr<WGTextField> _findField;
    std::shared_ptr<WGTextField> _replaceField;
    std::shared_ptr<WGButton> _matchCase;
    std::shared_ptr<WGButton> _wholeWords;
    std::shared_ptr<WGButton> _wrapAround;
    std::shared_ptr<WGButton> _acrossLayers;
    std::shared_ptr<WGButton> _next;
    std::shared_ptr<WGButton> _previous;
    std::shared_ptr<WGButton> _replace;
    std::shared_ptr<WGButton> _replaceAll;

private:
    explicit RBTextSearchController(RBTextSearchDelegateBase* delegate);
    void build();
    void makeWindow();
    void takeStrings();

    RBTextSearchDelegateBase* _delegate;
    std::shared_ptr<ui::View> _content;
    std::unique_ptr<ui::Window> _window;
    bool _shown = false;
};

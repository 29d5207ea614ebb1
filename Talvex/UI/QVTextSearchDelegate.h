#pragma once

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/TalvexExport.h>

#include <reelbase/RBTextSearch.h>

#include <kernwell/KWUUID.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVDocument;
class QVSceneNode;

/// One text layer as the find window sees it. Holds only the layer (not
/// owned); two wrappers of one layer are interchangeable.
class QV_EXPORT QVTXInterface : public RBSearchableText {
public:
    explicit QVTXInterface(QVSceneNode* text = nullptr) : _text(text) {}
    static std::shared_ptr<QVTXInterface> wrapperWithText(QVSceneNode* text);

    QVSceneNode* text() const { return _text; }
    void setText(QVSceneNode* text) { _text = text; }

    std::uint64_t getCursorPosition() override;
    std::uint64_t getLeftSelectionOffset() override;
    std::uint64_t getRightSelectionOffset() override;
    std::uint64_t getSelectionLength() override;
    std::uint64_t getLength() override;
    CMTime getTimeOffset(const RBTextSearchResult* result) override;
    CMTime getTimeOffsetForResult(const RBTextSearchResult* result) override;
    CMTime getTimeForID(std::uint32_t id) override;
    void getSearchResults(std::vector<RBTextSearchResult>& results, const KWString& string,
                          std::uint32_t flags) override;
    bool hasAtLeastOneInstanceOf(const KWString& string, std::uint32_t flags) override;
    void clearSearchResults() override;
    void setSelectionRangeForResult(const RBTextSearchResult& result) override;
    void resetSelectionRangeForResult(const RBTextSearchResult& result) override;
    void setSelectionRangeFrom(std::uint64_t from, std::uint64_t to) override;
    void resetSelection(bool atEnd) override;
    std::uint32_t getID() override;
    std::uint32_t getResultID() override { return getID(); }
    std::uint32_t getParentID() override { return 0; }
    std::vector<RBTextSearchResult> getTextIDs() override;
    void deleteTextAtTime(const CMTime& time, std::uint64_t at, std::uint64_t length, std::uint32_t id) override;
    void insertText(const KWString& text, const CMTime& time, std::uint64_t at, std::uint32_t id) override;

private:
    QVSceneNode* _text;
};

/// The project's find and replace over the text layers of one document: a
/// process-wide singleton (the text framework's search overlay looks it up
/// by this class name). Walks the scene's text layers in time order; a
/// match makes its layer current, moves the time to it, starts the text
/// tool and selects the match. Main thread only.
class QV_EXPORT QVTextSearchDelegate : public RBTextSearchDelegateBase,
                                       public QVNotificationManager::QVInterfaceObserver {
public:
    /// The text layer factory and the text tool's class.
    static const KWUUID kTextLayerFactoryID;
    static const KWUUID kTextToolClassID;

    static QVTextSearchDelegate* getInstance();
    /// Whether node is a text layer (its factory is, or derives from, the
    /// text layer factory).
    static bool isTextLayer(const QVSceneNode* node);

    QVDocument* document() const { return _document; }
    void setDocument(QVDocument* document) { _document = document; }
    bool inhibitUndo() const { return _inhibitUndo; }
    void setInhibitUndo(bool inhibit) { _inhibitUndo = inhibit; }

    void setActive(bool on) override;
    void performSearch() override;
    void goToNextResult() override;
    void goToPreviousResult() override;
    std::vector<RBTextSearchResult> results() override { return _results; }
    void didSelectNewObject() override;
    bool canSearchInSequence() override { return false; }
    std::uint64_t currentTextSelectionLength() override;
    bool textToolIsActive() override;

    RBSearchableTextRef getCurrentTextObject() override;
    CMTime getCurrentTime() override;
    void setCurrentObject(const RBSearchableTextRef& text) override;
    RBSearchableTextRef getNextTextObjectFromTime(const CMTime& time, const RBSearchableTextRef* after,
                                                  bool wrap) override;
    RBSearchableTextRef getPrevTextObjectFromTime(const CMTime& time, const RBSearchableTextRef* before,
                                                  bool wrap) override;
    void getNextTextObject(RBSearchableTextRef& next, const RBSearchableTextRef* after, std::uint32_t flags,
                           bool forward) override;
    bool getSearchResults(std::vector<RBTextSearchResult>& list, const KWString& string, RBSearchableText& text,
                          std::uint32_t flags, bool forward, RBTextSearchResult& jumpTo) override;
    using RBTextSearchDelegateBase::getSearchResults;
    void didFindResult(RBSearchableText& text, const RBTextSearchResult& result) override;
    void willReplace(RBSearchableText* text) override;
    void didReplace(RBSearchableText* text, bool didSetNewSelection) override;
    void notifySearchOSC(bool changed) override;
    void updateCanvas() override;
    void notify(std::uint32_t flags) override;

    /// The document window's find-and-replace command: action 0 shows the
    /// find window for document, 1 and 2 go to the next and the previous
    /// match while the search is active. Installed as the window
    /// documents' command hook.
    static void findAndReplace(QVDocument* document, int action);
    static void installAsFindAndReplace();
    /// Closing a document window closes the find window.
    static void documentWindowWillClose();

private:
    QVTextSearchDelegate() = default;
    /// The canvas's current tool is the text tool (false without a window).
    bool textToolCurrent() const;
    /// Makes the text tool current on layer (only marks it dirty without a
    /// canvas).
    void startTextTool(QVSceneNode& layer) const;
    QVSceneNode* currentObject() const;

    QVDocument* _document = nullptr;
    bool _inhibitUndo = false;
    QVDocument* _observed = nullptr;
};

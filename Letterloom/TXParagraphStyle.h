#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXLineMetrics.h>
#include <Letterloom/TXTabStop.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelFolder.h>
#include <reelbase/RBTextSearch.h>

#include <cstdint>
#include <list>
#include <memory>
#include <map>
#include <vector>

class QVChannelDouble;
class QVChannelEnum;
class QVObjectManipulator;
class QVRenderParams;
class TXTextLayout;
class TSAttributedString;

/// The paragraph's element in the project file.
TX_EXPORT extern const KWScope TXParagraphStyleScope[];

/// The folder that heads a paragraph's channels. Tab stops' folders below it
/// are read from the paragraph's own "tabStop" elements, never as channels.
class TX_EXPORT TXParagraphStyleFolder : public QVChannelFolder {
public:
    TXParagraphStyleFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                           std::uint64_t flags);
    TXParagraphStyleFolder(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// With the class's own factory.
    TXParagraphStyleFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    TXParagraphStyleFolder(const TXParagraphStyleFolder& other, QVChannelFolder* parent);
    ~TXParagraphStyleFolder() override;

    QVChannelBase* clone() const override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
};

/// The factory of TXParagraphStyleFolder (the common channel-factory
/// answers). Made on first use and kept to the end of the process.
class TX_EXPORT TXParagraphStyleFolder_Factory
    : public QVCoreChannelFactory<TXParagraphStyleFolder_Factory, TXParagraphStyleFolder> {
public:
    /// 27DA7383-6D48-4257-A8C1-6E00B39C0EFA
    static constexpr KWUUID kClassID{0x27DA7383u, 0x6D484257u, 0xA8C16E00u, 0xB39C0EFAu};
    /// E7BF3809-2290-11D7-98E5-00039389B702 (what the core's channel
    /// factories give as their parent)
    static constexpr KWUUID kParentID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u};
    static constexpr std::uint32_t kFlags = 1;

    static TXParagraphStyleFolder_Factory* _instance;

    TXParagraphStyleFolder_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~TXParagraphStyleFolder_Factory() override;

    QVFactoryBase* createInstance(QVFactoryBase* source) override;
    QVChannelBase* createChannelInstance(QVChannelBase* source) override;
};

/// A run of one writing direction inside a paragraph.
struct TXDirectionalRun {
    std::int64_t start = 0;
    std::int64_t length = 0;
    bool leftToRight = true;

    friend bool operator==(const TXDirectionalRun&, const TXDirectionalRun&) = default;
};

/// The record of one paragraph of a text layer: its character range (the
/// line break that ends it included), its alignment and justification, its
/// directional runs and what laying it out leaves (line breaks, search
/// results, caret insertion indices), and whether it must be laid out again.
///
/// Its settings are channels of a heading folder (ID 403 until construction
/// gives it the next global ID) below the layer's "Text Paragraph Style
/// Folder": alignment 401, legacy justification 402, line spacing 404; the
/// tab stops' folders sit below it too. Line, caret and search data stay
/// empty until layout fills them.
///
/// Threads: no lock of its own; callers hold the layer's lock. The layout
/// hash takes its stream from a pool shared by every paragraph.
class TX_EXPORT TXParagraphStyle : public KWSerializer {
public:
    enum : std::uint32_t {
        kAlignmentID = 401,
        kJustificationID = 402,
        kHeadingID = 403,
        kLineSpacingID = 404,
    };

    explicit TXParagraphStyle(TXTextLayout* layer);
    /// A paragraph of layer with the settings of other: copies of its
    /// channels and tab stops, its range, dirty state and base direction;
    /// layout results are not copied.
    TXParagraphStyle(TXTextLayout* layer, const TXParagraphStyle& other);
    ~TXParagraphStyle() override;
    /// Becomes what TXParagraphStyle(layer, other) would make, keeping its
    /// own heading folder, channels and tab stops (only the difference in
    /// the number of tab stops is made or dropped), so that whatever shows
    /// or edits them keeps live objects. Layout results are forgotten.
    void takeSettingsOf(const TXParagraphStyle& other);
    TXParagraphStyle(const TXParagraphStyle&) = delete;
    TXParagraphStyle& operator=(const TXParagraphStyle&) = delete;

    std::uint64_t getStart() const { return _start; }
    void setStart(std::uint64_t start) { _start = start; }
    std::uint64_t getLength() const { return _length; }
    void setLength(std::uint64_t length) { _length = length; }
    std::uint64_t getEnd() const { return _start + _length; }

    /// The alignment at time zero: 0 left, 1 centre, 2 right, 3 to 5
    /// justified with the last line left, centred or right, 6 justified.
    int getAlignment() const;
    void setAlignment(int alignment);
    int getJustification() const;
    void setJustification(int justification);

    TXParagraphStyleFolder& getHeadingChannel() const { return *_headingFolder; }
    QVChannelEnum& getAlignmentChannel() const { return *_alignmentChannel; }
    QVChannelEnum& getJustificationChannel() const { return *_justificationChannel; }
    QVChannelDouble& getLineSpacingChannel() const { return *_lineSpacingChannel; }

    // --- Tab stops (a tab stands at x when |its position - x| < 0.01) -----------------------

    TXTabStop* getTabAtIndex(unsigned index) const { return _tabStops.at(index).get(); }
    std::size_t getNumberOfTabs() const { return _tabStops.size(); }
    /// Appends, whatever the position; the paragraph is marked.
    void insertTab(double x, TXTabType type = kTXTabLeft);
    void setTabToType(unsigned index, TXTabType type);
    /// The first tab at x (list order); nothing when none is.
    void setTabAtPosToType(double x, TXTabType type);
    void setTabToPos(unsigned index, double x);
    void setTabFromPosToPos(double from, double to);
    void deleteTab(unsigned index);
    void deleteTab(double x);
    bool containsTabAt(double x) const;
    /// 0 to 1 to 2 to 3 to 0; any other type stays. Does not mark the
    /// paragraph.
    void cycleTabType(unsigned index);
    /// Sorts the tabs by position.
    void resetTabs();
    std::vector<TXTabStop*> getTabs() const;

    // --- Hashes --------------------------------------------------------------------------------

    /// The hash by which layout decides that the paragraph must be laid out
    /// again: alignment, justification, the layer's margin scale, and the
    /// hash of each style run over the paragraph (styleHashes by run start).
    /// When it changed it is stored, and with setDirty the paragraph is
    /// marked dirty.
    void calcHashForStateAndSetDirty(const QVRenderParams& params, TXTextLayout* layer,
                                     std::map<std::uint32_t, KWHash128>& styleHashes, bool setDirty);
    const KWHash128& getLayoutHash() const { return _layoutHash; }
    /// The tab stops' positions and types (the stream must hash: anything
    /// else throws std::bad_cast).
    KWHash128 getStaticHash(KWSerializerWriteStream& stream, std::list<QVObjectManipulator*>& objects);
    /// Alignment, justification and line spacing at the render time, then
    /// the tab stops, added into the stream's hash.
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                          std::list<QVObjectManipulator*>& objects);

    // --- Project file ------------------------------------------------------------------------

    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// The paragraph's base direction: 0 left to right, 1 right to left
    /// (the direction of the glyph run that holds its first character).
    std::int32_t getBaseDirection() const { return _baseDirection; }
    void setBaseDirection(std::int32_t direction) { _baseDirection = direction; }
    bool isRightToLeft() const { return _baseDirection != 0; }

    bool isDirty() const { return _dirty; }
    void dirty(bool on) { _dirty = on; }
    bool areSearchResultsStale() const { return _searchResultsStale; }
    void setSearchResultsStale(bool stale) { _searchResultsStale = stale; }

    std::uint64_t getFirstGlyph() const { return _firstGlyph; }
    std::uint64_t getGlyphCount() const { return _glyphCount; }
    void setGlyphRange(std::uint64_t first, std::uint64_t count)
    {
        _firstGlyph = first;
        _glyphCount = count;
    }

    const std::vector<TXDirectionalRun>& getDirectionalRuns() const { return _directionalRuns; }
    void clearDirectionalRuns() { _directionalRuns.clear(); }
    void pushDirectionalRun(std::int64_t start, std::int64_t length, bool leftToRight)
    {
        _directionalRuns.push_back({start, length, leftToRight});
    }
    /// The run with start <= offset < end, else (start -1, length 0, left
    /// to right).
    TXDirectionalRun directionalRunForCharacterOffset(std::int64_t offset) const;
    /// The first run with start <= offset < end, its position in index
    /// (left alone when none matches; the no-run value is answered then).
    TXDirectionalRun directionalRunForCharacterOffset(double offset, long* index) const;
    /// The run a cursor offset stands in, scanning in order: a run of the
    /// paragraph's direction matches with both ends included, a run of the
    /// other direction with both excluded. Without a match index gets the
    /// position of the last run that ends the paragraph (-1: none) and the
    /// first run is answered (the no-run value with no runs, index -1).
    TXDirectionalRun directionalRunForCursorOffset(double offset, long* index = nullptr) const;
    /// Run i (out of range past the end).
    TXDirectionalRun directionalRunAtIndex(unsigned i) const { return _directionalRuns.at(i); }
    /// The first and last runs, or the no-run value {-1, 0, left to right}.
    TXDirectionalRun leftmostDirectionalRun() const;
    TXDirectionalRun rightmostDirectionalRun() const;

    /// The display order of the paragraph's characters, left to right:
    /// their number, the first and last (0xffffffff when there are none)
    /// and the i-th (out of range past the end).
    std::uint32_t numDisplayOrderOffsets() const { return static_cast<std::uint32_t>(_displayOrderIndices.size()); }
    std::uint32_t leftmostCharIndex() const;
    std::uint32_t rightmostCharIndex() const;
    std::uint32_t charIndexAtDisplayOrder(unsigned i) const
    {
        return static_cast<std::uint32_t>(_displayOrderIndices.at(i));
    }

    const std::vector<std::uint64_t>& getLineBreaks() const { return _lineBreaks; }
    void setLineBreaks(std::vector<std::uint64_t> breaks) { _lineBreaks = std::move(breaks); }
    const std::vector<RBTextSearchResult>& getSearchResults() const { return _searchResults; }
    void setSearchResults(std::vector<RBTextSearchResult> results) { _searchResults = std::move(results); }
    /// Appends the matches of needle in the paragraph's text (an empty
    /// needle finds nothing): option bit 0 matches case (otherwise letters
    /// are compared case-folded), bit 1 keeps only matches with punctuation,
    /// white space or the paragraph's ends on both sides. The matches are
    /// kept for the same needle and options until cleared.
    void getSearchResults(std::vector<RBTextSearchResult>* out, const KWString& needle, unsigned options);
    /// Appends the kept matches.
    void copySearchResults(std::vector<RBTextSearchResult>* out) const;
    /// Forgets the kept matches.
    void clearSearchResults();
    /// Whether the paragraph holds needle at all (the whole-word rule does
    /// not apply); false for an empty needle.
    bool hasAtLeastOneInstanceOf(const KWString& needle, unsigned options);
    const std::vector<std::uint64_t>& getCaretInsertionIndices() const { return _caretIndices; }
    void setCaretInsertionIndices(std::vector<std::uint64_t> indices) { _caretIndices = std::move(indices); }

    void shiftLineBreaksBy(std::int64_t count);
    void adjustSearchResults(std::int64_t count);
    void shiftDirectionalRunsBy(std::int64_t count);
    void shiftCaretInsertionIndices(std::int64_t count);

    // --- What layout leaves --------------------------------------------------------------------

    const std::vector<TXLineMetrics>& getLineMetrics() const { return _lineMetrics; }
    void setLineMetrics(std::vector<TXLineMetrics> metrics) { _lineMetrics = std::move(metrics); }
    std::uint32_t getLineCount() const { return _lineCount; }
    void setLineCount(std::uint32_t count) { _lineCount = count; }
    /// The line that holds character offset c: 0 for a single line, else
    /// the first line whose break lies after c, else the last line.
    std::uint32_t getLineForCharOffset(std::uint64_t c) const;
    /// The ascender and descender of that line's metrics (0 when the layout
    /// left none for it).
    double getAscenderForCharOffset(std::uint64_t c) const;
    double getDescenderForCharOffset(std::uint64_t c) const;
    /// The widest line.
    double getWidth() const { return _width; }
    void setWidth(double width) { _width = width; }
    /// Each line's width (without trailing white space), in line order.
    const std::vector<double>& getLineWidths() const { return _lineWidths; }
    void setLineWidths(std::vector<double> widths) { _lineWidths = std::move(widths); }
    /// The attributed string the paragraph was last laid out from (null
    /// before layout and for an empty paragraph).
    const std::shared_ptr<const TSAttributedString>& getAttributedString() const { return _attributedString; }
    void setAttributedString(std::shared_ptr<const TSAttributedString> string) { _attributedString = std::move(string); }
    /// The paragraph's character index of each glyph, in creation order.
    std::vector<std::uint64_t>& getDisplayOrderIndices() { return _displayOrderIndices; }
    const std::vector<std::uint64_t>& getDisplayOrderIndices() const { return _displayOrderIndices; }
    /// The caret positions of each line in visual order.
    const std::vector<std::vector<std::uint64_t>>& getCaretMovementMap() const { return _caretMovementMap; }
    void setCaretMovementMap(std::vector<std::vector<std::uint64_t>> rows) { _caretMovementMap = std::move(rows); }
    /// The caret position pair stored for a cursor offset.
    void setCaretPositionPair(std::uint64_t offset, std::uint32_t left, std::uint32_t right)
    {
        _caretPositionPairs[offset] = {left, right};
    }
    const std::map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>>& getCaretPositionPairs() const
    {
        return _caretPositionPairs;
    }
    void clearLeftRightCaretPositionMaps() { _caretPositionPairs.clear(); }
    /// The caret index one step left (right) of offset, from the pair kept
    /// for exactly that offset: written to out, true unless it is none
    /// (0xffffffff); false with out untouched when no pair is kept.
    bool getLeftwardCaretInsertionIndex(std::uint64_t offset, std::uint64_t& out) const;
    bool getRightwardCaretInsertionIndex(std::uint64_t offset, std::uint64_t& out) const;

    /// Line ends. A paragraph of one line breaks only at its end; one of
    /// several lines breaks at the ends of all but its last line (the
    /// paragraph end is then not a break).
    bool isOffsetLineBreak(std::uint32_t c) const;
    /// The first line end after c; the paragraph end when there is none.
    std::uint32_t getNextLineBreakAfterOffset(std::uint32_t c) const;
    /// The last line end before c; the paragraph start when there is none.
    std::uint32_t getPreviousLineBreakBeforeOffset(std::uint32_t c) const;
    /// The ends of all lines but the last (the soft breaks inside the
    /// paragraph).
    std::size_t numSoftLineBreaks() const;

    TXTextLayout* getLayer() const { return _layer; }

private:
    void makeChannels(const TXParagraphStyle* source);
    /// The paragraph must be laid out again.
    void mark();
    void writeChannel(KWSerializerWriteStream& stream, QVChannelBase& channel);

    TXTextLayout* _layer;
    // Owned by the layer's paragraph-style folder while it is there; by the
    // paragraph otherwise (a paragraph of no layer).
    TXParagraphStyleFolder* _headingFolder = nullptr;
    QVChannelEnum* _alignmentChannel = nullptr;
    QVChannelEnum* _justificationChannel = nullptr;
    QVChannelDouble* _lineSpacingChannel = nullptr;
    std::vector<std::unique_ptr<TXTabStop>> _tabStops;
    KWHash128 _layoutHash{};
    bool _alignmentFromJustification = false;
    std::uint64_t _start = 0;
    std::uint64_t _length = 0;
    std::int32_t _baseDirection = 0;
    bool _dirty = true;
    bool _searchResultsStale = true;
    std::uint64_t _firstGlyph = 0;
    std::uint64_t _glyphCount = 0;
    std::vector<TXDirectionalRun> _directionalRuns;
    std::vector<std::uint64_t> _lineBreaks;
    std::vector<RBTextSearchResult> _searchResults;
    KWString _searchString;
    unsigned _searchOptions = 0;
    std::vector<std::uint64_t> _caretIndices;
    std::vector<TXLineMetrics> _lineMetrics;
    std::uint32_t _lineCount = 1;
    double _width = 0.0;
    std::vector<double> _lineWidths;
    std::shared_ptr<const TSAttributedString> _attributedString;
    std::vector<std::uint64_t> _displayOrderIndices;
    std::vector<std::vector<std::uint64_t>> _caretMovementMap;
    std::map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> _caretPositionPairs;
};

#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/CompositorObject/QVLockingElement.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWUUID.h>

#include <cstdint>
#include <map>

class KWURL;
class QVChannelDouble;
class QVChannelEnum;
class TXChannelString;

/// The text layer's vocabulary in the project file.
TX_EXPORT extern const KWScope TXLayoutScope[];

/// The text layer: a scene node of the text framework that holds an
/// animatable string and the layout parameters of its text as channels of
/// its object folder.
///
/// So far the layer keeps the string ("Text Layout String", 369), the layout
/// method (314), the four margins (323 to 326, not keyframable) and the
/// hidden format-version channel ("Hidden Channel", 367, 5 for a new layer),
/// the cached margins of the paragraph, scroll and crawl layout methods, the
/// host and text-path-modified flags, the kerning map and the selection.
/// Styles, style runs, paragraphs and the layout engine come later; the
/// reader skips (and reports) their elements.
///
/// Threads: edited on the main thread; the edits that replace the text take
/// the layer's lock (its locking-group lock).
class TX_EXPORT TXTextLayout : public QVLockingElement {
public:
    /// Factory identifier of the text layer:
    /// 3E59CF3A-5345-47BC-A4EB-6C6F794D294E.
    static const KWUUID kFactoryID;

    /// Channel identifiers (fixed: project files and channel references name
    /// the channels by them).
    enum : std::uint32_t {
        kLineSpacingID = 312,
        kLayoutMethodID = 314,
        kLeftMarginID = 323,
        kRightMarginID = 324,
        kTopMarginID = 325,
        kBottomMarginID = 326,
        kVersionID = 367,
        kStringID = 369,
    };

    /// Layout methods ("Text Layout Method").
    enum LayoutMethod : int {
        kLayoutType = 0,
        kLayoutParagraph = 1,
        kLayoutPath = 2,
        kLayoutScroll = 3,
        kLayoutCrawl = 4,
    };

    /// The format version a new layer carries.
    static constexpr double kCurrentVersion = 5.0;

    /// Margins cached per layout method (paragraph, scroll, crawl).
    struct MarginCache {
        bool cached = false;
        double left = 0.0;
        double right = 0.0;
        double top = 0.0;
        double bottom = 0.0;

        friend bool operator==(const MarginCache&, const MarginCache&) = default;
    };
    enum MarginCacheIndex : int { kParagraphMargins = 0, kScrollMargins = 1, kCrawlMargins = 2 };

    /// A new text layer from the application's factory of kFactoryID, or
    /// null when the application makes none.
    static TXTextLayout* create(const KWString& name, std::uint32_t objectID);

    TXTextLayout(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// Copies the channels, the text and the layout state of source.
    TXTextLayout(const TXTextLayout& source, std::uint32_t copyFlags);
    ~TXTextLayout() override;

    // --- Text -------------------------------------------------------------------------------

    /// The stored string.
    KWString getString() const;
    /// Stores the string; `userEdit` reports the change as a user edit. The
    /// selection is kept inside the new text.
    void setString(const KWString& text, bool userEdit);
    /// Length of the string in UTF-16 code units.
    std::uint32_t getLength() const;

    /// Replaces the layer's text with a text file's: plain text (encoding
    /// found from its bytes) or, with the extension "rtf" in any case, the
    /// text of a rich-text file. Paragraph layout with margins from the
    /// scene's frame, kerning cleared, the whole text selected. False, with
    /// the layer unchanged, when the file cannot be read.
    virtual bool readContentsOfFile(const KWURL& url);
    /// Reads a rich-text file into the layer (see readContentsOfFile).
    bool parseRTFFile(const KWURL& url);

    /// The string without the characters a project file cannot hold (C0
    /// controls other than tab, line feed and carriage return, U+FFFE,
    /// U+FFFF and unpaired surrogates).
    static KWString stripUnsupportedXMLChars(const KWString& text);

    // --- Selection ------------------------------------------------------------------------------

    /// Selects [start, start + length), held to the string.
    void setSelection(std::uint32_t start, std::uint32_t length);
    std::uint32_t getSelectionStart() const { return _selectionStart; }
    std::uint32_t getSelectionEnd() const { return _selectionEnd; }

    // --- Layout state -----------------------------------------------------------------------------

    int getLayoutMethod() const;
    void setLayoutMethod(int method);

    const MarginCache& getMarginCache(MarginCacheIndex which) const { return _marginCaches[which]; }
    void setMarginCache(MarginCacheIndex which, const MarginCache& cache) { _marginCaches[which] = cache; }

    bool isHostLayer() const { return _hostFlag; }
    void setHostLayer(bool host) { _hostFlag = host; }
    bool isTextPathModified() const { return _textPathModified; }
    void setTextPathModified(bool modified) { _textPathModified = modified; }

    /// Kerning by character location, in ascending location order.
    const std::map<std::int64_t, double>& getKernings() const { return _kernings; }
    /// Sets the kerning at location, adding the entry when it is missing.
    void setKerning(std::int64_t location, double value) { _kernings[location] = value; }
    void resetKernings() { _kernings.clear(); }

    bool isLayoutDirty() const { return _layoutDirty; }
    bool isFinishedInitializing() const { return _finishedInitializing; }

    // --- Channels -----------------------------------------------------------------------------------

    TXChannelString& getStringChannel() const { return *_string; }
    QVChannelEnum& getLayoutMethodChannel() const { return *_layoutMethod; }
    QVChannelDouble& getLeftMarginChannel() const { return *_leftMargin; }
    QVChannelDouble& getRightMarginChannel() const { return *_rightMargin; }
    QVChannelDouble& getTopMarginChannel() const { return *_topMargin; }
    QVChannelDouble& getBottomMarginChannel() const { return *_bottomMargin; }
    QVChannelDouble& getVersionChannel() const { return *_version; }

    // --- Project file ------------------------------------------------------------------------------

    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    bool parseEnd(KWSerializerReadStream& stream) override;

private:
    /// Finds the layer's channels in its object folder (a copy holds them
    /// already) and makes the missing ones.
    void bindChannels();
    void readPlainTextFile(const KWString& text);
    /// Paragraph layout with margins from the frame of the layer's scene (or
    /// the current document's).
    void applyParagraphFrameMargins(double width, double height);
    void noteSkipped(const KWStreamElement& element, const char* what);

    TXChannelString* _string = nullptr;
    QVChannelEnum* _layoutMethod = nullptr;
    QVChannelDouble* _leftMargin = nullptr;
    QVChannelDouble* _rightMargin = nullptr;
    QVChannelDouble* _topMargin = nullptr;
    QVChannelDouble* _bottomMargin = nullptr;
    QVChannelDouble* _version = nullptr;

    std::map<std::int64_t, double> _kernings;
    MarginCache _marginCaches[3];
    std::uint32_t _selectionStart = 0;
    std::uint32_t _selectionEnd = 0;
    bool _hostFlag = false;
    bool _textPathModified = false;
    bool _layoutDirty = true;
    bool _finishedInitializing = false;
    /// Advanced by every legacy per-character element while reading.
    std::int32_t _legacyObjectCounter = -1;
};

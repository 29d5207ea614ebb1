#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWString.h>
#include <kernwell/KWVector2.h>

#include <cstdint>
#include <vector>

class QVRenderState;
class QVSceneNode;
class QVTool;
class VxCamera;
struct RBTextSearchResult;

/// How the project's find and replace drives a text layer without linking
/// the text framework: the text framework registers one at load, the text
/// tools register how the text tool takes up the selected layer. Every
/// operation is given a node that `isTextLayer` accepted.
class QV_EXPORT QVTextSearchLayers {
public:
    virtual ~QVTextSearchLayers();

    virtual std::uint32_t getLength(QVSceneNode& layer) = 0;
    /// The selection's two ends, anchor and end, in either order.
    virtual void getSelection(QVSceneNode& layer, std::uint32_t& anchor, std::uint32_t& end) = 0;
    virtual void setSelection(QVSceneNode& layer, std::uint32_t anchor, std::uint32_t end) = 0;
    virtual void scrollToFitCharOffset(QVSceneNode& layer, std::uint32_t offset, bool alignEnd, double margin) = 0;
    /// The character of the glyph under (or nearest to) a film point, for
    /// one glyph attribute or all of them (5); 0 without text.
    virtual std::uint32_t getDirectOffset(QVSceneNode& layer, const KWVector2<float>& point, const QVRenderState& state,
                                          const VxCamera* camera, unsigned attribute) = 0;
    /// Back to the unscrolled position.
    virtual void resetScrollPosition(QVSceneNode& layer) = 0;
    /// The text and glyph objects laid out again.
    virtual void dirtyTextAndObjects(QVSceneNode& layer, bool all) = 0;
    virtual void getSearchResults(QVSceneNode& layer, std::vector<RBTextSearchResult>& results,
                                  const KWString& string, std::uint32_t flags) = 0;
    virtual bool hasAtLeastOneInstanceOf(QVSceneNode& layer, const KWString& string, std::uint32_t flags) = 0;
    virtual void clearSearchResults(QVSceneNode& layer) = 0;
    virtual bool hasLinkedTextString(QVSceneNode& layer) = 0;
    /// Deletes length units at offset, without an undo step of its own and
    /// without aborting renders.
    virtual void deleteText(QVSceneNode& layer, const CMTime& time, std::uint32_t offset, std::uint32_t length) = 0;
    /// Inserts text at offset in a style of its own, without an undo step
    /// of its own, renders aborted; then the layer's replaced-string update.
    virtual void insertText(QVSceneNode& layer, const CMTime& time, std::uint32_t offset, const KWString& text) = 0;
    /// Clears the flag that makes the next typing edit open an undo step.
    virtual void clearNewUndoGroup(QVSceneNode& layer) = 0;

    /// The registered layers (null until the text framework registers).
    static QVTextSearchLayers* registered();
    static void registerLayers(QVTextSearchLayers* layers);

    /// The text tool takes up the selected layer (`initTextID`).
    using TextToolStart = void (*)(QVTool& tool);
    static TextToolStart textToolStart();
    static void setTextToolStart(TextToolStart start);

    /// A text layer's string came back through undo: the find window's
    /// matches follow it (the search delegate installs this once it exists).
    using TextRestored = void (*)();
    static void textRestoredByUndo();
    static void setTextRestoredObserver(TextRestored observer);
    static TextRestored textRestoredObserver();
};

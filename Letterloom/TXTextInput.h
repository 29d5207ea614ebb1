#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTextLayout.h>

#include <kernwell/KWUUID.h>

#include <atomic>
#include <cstdint>
#include <memory>

struct CMTime;
class QVRenderState;
class RBPlexaEffect;
class TXTextInfoDelegate;
class TXTextStyle;
namespace rt {
class Pasteboard;
}

/// The pasteboard type under which a copied editable text layer travels.
TX_EXPORT extern const char* const TXPasteEntryType;

/// The editable text layer: the text layer that users type into, that text
/// files are imported as, and that project files name by kFactoryID.
///
/// Edits keep the string channel, style runs, paragraphs, kerning, display
/// string, name, layout and cursor consistent. Offsets and counts are UTF-16
/// code units; out-of-range offsets and counts are held to the string, and
/// surrogate pairs are never split. Typing and deleting are grouped into
/// undo steps on the scene document's undo.
class TX_EXPORT TXTextInput : public TXTextLayout {
public:
    /// BABFC777-7F47-11D7-AAA7-000393833F6A.
    static const KWUUID kFactoryID;

    /// A new editable text layer from the application's factory of
    /// kFactoryID, or null when the application makes none.
    static TXTextInput* create(const KWString& name, std::uint32_t objectID);

    TXTextInput(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    TXTextInput(const TXTextInput& source, std::uint32_t copyFlags);
    ~TXTextInput() override;

    /// Replaces the whole text (no undo step) under the layer lock, after
    /// aborting the scene's renders: the carriage-return rule applies,
    /// characters a project file cannot hold are dropped, and the cursor
    /// ends after the text.
    void setText(const CMTime& time, const KWString& text);

    /// Typing: deletes the selection, inserts text at offset (held to the
    /// string) in the run it is typed into, or in a run of style when given
    /// and the insertion splits a run; lays out and leaves the cursor after
    /// the text. With addUndo, a new "Undo Typing" step is registered unless
    /// the typing continues the current one. False when nothing was
    /// inserted (the selection is deleted all the same).
    virtual bool insert(const CMTime& time, std::uint32_t offset, const KWString& text,
                        const std::shared_ptr<TXTextStyle>& style, bool addUndo, bool abortRender);
    /// insert with a style of its own (a copy of the style at offset) when a
    /// selection is replaced.
    virtual bool insertAndCreateStyle(const CMTime& time, std::uint32_t offset, const KWString& text, bool addUndo,
                                      bool abortRender);
    /// Deletes count units at offset, keeping surrogate pairs whole; the
    /// count is held to the string. Nothing at or past the end.
    virtual void deleteText(const CMTime& time, std::uint32_t offset, std::uint32_t count, bool abortRender);
    /// Replaces count units at offset with text, as one undo step.
    void changeText(std::uint32_t offset, std::uint32_t count, const KWString& text);
    /// Deletes the selected characters.
    void deleteSelection();
    /// Every string may be entered.
    static bool isStringValid(const KWString&) { return true; }

    /// The work of insert and deleteText, without undo, lock or linked
    /// updates (the caller holds the lock).
    bool insertHelper(const CMTime& time, std::uint32_t offset, const KWString& text,
                      const std::shared_ptr<TXTextStyle>& style);
    void deleteTextHelper(const CMTime& time, std::uint32_t offset, std::uint32_t count);

    /// Posts the selection notification (0x200000) to the scene's document.
    void postTextSelectionNotification();

    // --- Editing commands (TXTextInputCommands.cpp) ------------------------------------------
    //
    // The commands the text tool forwards. The plain moves set the cursor
    // and the other end; the "AndModifySelection" moves only the other end.
    // Each move leaves the character it reached as the next layout's scroll
    // target and posts the selection notification.

    void moveLeft();
    void moveBackward() { moveLeft(); }
    void moveRight();
    void moveForward() { moveRight(); }
    void moveLeftAndModifySelection();
    void moveBackwardAndModifySelection() { moveLeftAndModifySelection(); }
    void moveRightAndModifySelection();
    void moveForwardAndModifySelection() { moveRightAndModifySelection(); }
    void moveUp();
    void moveUpAndModifySelection();
    void moveDown();
    void moveDownAndModifySelection();
    void moveToBeginningOfDocument();
    void moveToEndOfDocument();
    void moveToBeginningOfLine();
    void moveToBeginningOfParagraph() { moveToBeginningOfLine(); }
    void moveToEndOfLine();
    void moveToEndOfParagraph() { moveToEndOfLine(); }
    void moveWordLeft();
    void moveWordRight();
    void moveWordLeftAndModifySelection();
    void moveWordRightAndModifySelection();

    /// The selection, else the character (a combining mark alone, a glyph of
    /// several characters whole) before or after the cursor.
    void deleteBackward();
    void deleteForward();
    /// From the previous word's start to the cursor, or from the cursor to
    /// the next word's end, whatever the selection.
    void deleteWordBackward();
    void deleteWordForward();
    void insertNewline();
    void insertTab();
    /// The kerning at the cursor up or down by 1 (no undo step).
    void incrementKerning();
    void decrementKerning();
    /// Selects the word at offset (the tokenizer's, preferring the one
    /// after it with preferFollowing), or the hard line at offset without
    /// its line feed.
    void selectWord(std::uint32_t offset, bool preferFollowing);
    void selectLine(std::uint32_t offset);
    /// The same for the character under a film point (its side choosing
    /// the word), after a layout; (0, 0) for an empty text.
    void selectWord(const KWVector2<float>& point, const QVRenderState& state, VxCamera* camera,
                    KWMatrix44Tmpl<double>* matrix);
    void selectLine(const KWVector2<float>& point, const QVRenderState& state, VxCamera* camera,
                    KWMatrix44Tmpl<double>* matrix);

    // Commands the text tool may forward that do nothing: each reports
    // "TXTextInput <name> NOT IMPLEMENTED" on standard error.
    void capitalizeWord();
    void centerSelectionInVisibleArea();
    void changeCaseOfLetter();
    void complete();
    void deleteBackwardByDecomposingPreviousCharacter();
    void deleteToBeginningOfLine();
    void deleteToBeginningOfParagraph();
    void deleteToEndOfLine();
    void deleteToEndOfParagraph();
    void deleteToMark();
    void indent();
    void insertBacktab();
    void insertNewlineIgnoringFieldEditor();
    void insertParagraphSeparator();
    void insertTabIgnoringFieldEditor();
    void lowercaseWord();
    void moveWordBackward();
    void moveWordBackwardAndModifySelection();
    void moveWordForward();
    void moveWordForwardAndModifySelection();
    void pageDown();
    void pageUp();
    void scrollLineDown();
    void scrollLineUp();
    void selectLine();
    void selectParagraph();
    void selectToMark();
    void selectWord();
    void setMark();
    void showContextHelp();
    void swapWithMark();
    void transpose();
    void transposeWords();
    void uppercaseWord();
    void yank();

    // --- Scrolling (TXTextInputScroll.cpp) --------------------------------------------------
    //
    // The scroll position is a fraction of the scrollable distance along the
    // scroll axis (x for horizontal crawls and vertical paragraph or scroll
    // text, y otherwise): the text's extent less the margin box's.

    /// The text's extent along the scroll axis (-1 for an empty string).
    double getScrollableHeight(const QVRenderState& state);
    /// Stores the position; with clamp and a scene, held to [0, 1], and 0
    /// when the text fits the box.
    double setScrollPosition(double position, bool clamp) override;
    double getScrollPosition() const override { return _scrollPosition.load(); }
    /// Scrolls so that character c is in view; the resulting position (0
    /// for type and path layout, and whenever the text fits).
    double scrollToFitCharOffset(std::uint32_t c, bool alignEnd, double margin) override;
    /// The visible fraction of the text (0 for no text).
    double getPagePercent(const QVRenderState& state);
    void scrollPageUp(const QVRenderState& state);
    void scrollPageDown(const QVRenderState& state);
    void enableScroll(bool on);
    /// Off while the scene renders an image and whenever the text is scaled
    /// to its margins along the scroll axis.
    bool getEnableScroll() const override;
    bool isScrollEnabled() const override { return _scrollEnabled; }
    double getScrollPositionInPixels() const override;
    /// The element's bounds, except that a type or path layer with no text
    /// (or only white space) answers a box six sizes of the insertion style
    /// long and one size across, placed by the alignment at the cursor, so
    /// that it can still be clicked; moved by the scroll position along the
    /// scroll or crawl axis.
    void getBoundsForHitCheck(KWRect<double>* rect, const QVRenderState& state) override;
    /// Paging by command: a page along the scroll axis.
    void scrollPageDown();
    void scrollPageUp();

    // --- Undo ------------------------------------------------------------------------------

    /// The description of the step on top of the scene's undo ("" without);
    /// while the layer holds a host undo group open, that group's.
    KWString getUndoDescription() const;
    /// Whether the layer's scene has an undo manager.
    bool canHandleUndo() const;
    /// Set when the next typing or deletion must open a step of its own
    /// (a click into the text, a paste, a replacement by search): the run
    /// so far is over, and a host undo group it opened is closed.
    void setNewUndoGroup(bool on);
    bool getNewUndoGroup() const { return _newUndoGroup; }
    /// One undo step for the layer, named name (the layer's name when name
    /// is empty); nothing in no scene. In a scene hosted as an effect of the
    /// editing application the step is an undo group of the host's effect
    /// object over the layer, open until endUndo (a group the layer still
    /// holds open is closed first); otherwise the text layer's own record.
    void addToUndo(const KWString& name, int kind) override;
    /// Closes the host undo group the layer holds open; nothing otherwise.
    void endUndo() override;
    /// Whether the layer holds a host undo group open.
    bool isHostUndoGroupOpen() const { return _hostUndoOpen; }
    /// The host's effect object that shows the layer's scene: the effect of
    /// the host folder the scene's root channel lies in, when the scene is
    /// hosted as an effect; null otherwise.
    std::shared_ptr<RBPlexaEffect> getHostEffect() const;
    /// The host's count of 3D objects follows too.
    void followRestored3D(bool was) override;

    // --- Pasteboard (TXTextInputPasteboard.cpp) ----------------------------------------------

    /// The text a paste inserts: the string of a copied editable text layer
    /// when the board carries one (TXPasteEntryType with a kept paste list;
    /// "" when its first object is something else), else the characters of
    /// the board's rich text ("" when it cannot be read), else its plain
    /// text, else "".
    static KWString getStringFromPasteboard(rt::Pasteboard& board);
    static KWString getStringFromPasteboard();
    /// Every pasteboard text may be entered.
    static bool arePasteboardContentsValid() { return isStringValid(getStringFromPasteboard()); }
    /// Copies the selection (the whole text when nothing is selected) to
    /// board as rich text, with its fonts, sizes, colours, kerning and
    /// paragraph settings at time, and as plain text. False (board left as
    /// it was) for an empty text.
    bool copyToPasteboard(rt::Pasteboard& board, const CMTime& time);
    /// Pastes the board's text at the cursor, over the selection, as a new
    /// undo step; false when the board holds no text.
    bool pasteFromPasteboard(rt::Pasteboard& board, const CMTime& time);

    /// The layer's own text info delegate (a new one for every copy).
    QVTextInfoDelegate* getTextInfoDelegate() override;

    // --- Linked text (TXTextInputLinks.cpp) ---------------------------------------------------
    //
    // A layer's string channel may be driven by another layer's string
    // through a link behaviour, or by the snapshots of a rig behaviour. The
    // layer takes the driving string and rebuilds its text state from it
    // whenever the behaviour is added, changes state, is removed or its
    // source changes; layers whose link takes this layer's string as their
    // source are rebuilt when this layer's text changes.

    /// The first enabled, used link behaviour on the string channel whose
    /// source is a string channel too; null when none.
    virtual QVBehavior* hasLinkedTextString() const;
    /// Takes the string of the linking layer, or of the current snapshot of
    /// the first rig behaviour on the string channel that has a text
    /// snapshot there, then rebuilds the text state; under the layer lock.
    void rebuildTextFromBehavior();
    /// The whole string in the first run's style, display string and
    /// paragraphs rebuilt, scrolled to the end, the document told.
    void rebuildTextFromCurrentStringChannelState();
    /// Tells the host (the default notification centre's
    /// "RBTextSelectionChanged") that a rig rebuilt the text.
    void didRebuildTextFromBehavior();
    /// Rebuilds every other editable layer of the scene whose link takes
    /// this layer's string as its source (once per such link).
    void updateLinkedObjects() override;
    /// A rig or link behaviour on the string channel rebuilds the text.
    bool behaviorChangedState(QVBehavior* behavior) override;
    void removeBehavior(QVBehavior* behavior) override;
    void cloneBehaviorsEffects(const QVSceneNode& source, std::uint32_t flags) override;
    bool deleteThis(QVChannelBase* channel) override;
    /// A layer deleted from its scene tells the text views that show it.
    void willDeleteFromScene(QVScene* scene) override;
    /// Posts "TXTextViewController::TextDeleted" on the default notification
    /// centre with this layer as its object.
    void postTextDeletedNotification();
    void didFinishLoadingIntoScene() override;
    void notify(unsigned int flags) override;
    /// Whether a link behaviour drives the string (kept by notifications).
    bool isTextLinked() const { return _linked; }
    /// Whether another layer's link takes this layer's string as source.
    bool isTextLinkSource() const { return _linkSource; }

    // --- Template localisation and drops (TXTextInputLocalize.cpp) --------------------------

    /// Replaces the placeholder words of a template's text by their
    /// translations in the core framework's string table ("System Template
    /// Text " and the word capitalised; words without one stay), paragraph
    /// by paragraph ("BEST\nIN\nSHOW" as one word), keeping the
    /// placeholder's case, through the project's find and replace without
    /// an undo step. Nothing while a link drives the text.
    void localizeContent() override;
    /// A string parameter of another layer dropped on the layer's root
    /// replaces the text as one undo step ("Undo Description Text" with
    /// the parameter's name) when the layer has a parameter that matches
    /// it and its scene an undo manager; every other drop is a text layer's.
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t operation,
                              std::uint32_t position, std::uint32_t kind, std::uint32_t flags,
                              const CMTime& time) override;

    // --- New layers -------------------------------------------------------------------------

    /// The scene's default title: the localised title text over the scene's
    /// time range, laid out as a paragraph as wide as the title-safe area
    /// (in pixel-aspect units) and 100 high, whose bottom sits on the lower
    /// edge of the title-safe area; the whole text selected.
    void setupDefaultTitleTextLayout(QVScene* scene) override;

    /// The carriage-return rule: in a text of two code units or more every
    /// carriage return followed by a line feed becomes two line feeds (the
    /// length stays and the pair still starts two paragraphs); a lone
    /// carriage return stays.
    static KWString stripCarriageReturns(const KWString& text);

private:
    void abortSceneRenders() const;
    /// The render state of the scene's current time (zero in no scene).
    CMTime layoutTime() const;
    /// After an edit, "Text Layout Margin Scale" starts at 1 again when the
    /// text is scaled to both margins by bisection.
    void resetMarginScaleForSearch();
    /// The typing and deleting undo rule: a new step under name unless the
    /// description is name already with an empty selection.
    void applyUndoRule(const KWString& name, const KWString& description);
    /// The end of every move: the scroll target, dirt, the notification.
    void finishMove(std::uint64_t target, bool flag);
    /// A plain caret move from one offset to another: drawing offset,
    /// collapsed selection, then finishMove.
    void moveCaret(std::uint32_t from, std::uint32_t to, bool backward);
    /// The offset one line above or below from.
    std::uint32_t lineAbove(std::uint32_t from);
    std::uint32_t lineBelow(std::uint32_t from);
    void notImplemented(const char* name) const;

    /// The scroll axis is x (else y).
    bool scrollsAlongX() const;
    /// The margin box's extent along the scroll axis.
    double visibleExtent() const;

    std::unique_ptr<TXTextInfoDelegate> _infoDelegate;
    bool _newUndoGroup = false;
    /// The host undo group the layer holds open: its effect and description.
    bool _hostUndoOpen = false;
    std::weak_ptr<RBPlexaEffect> _hostUndoEffect;
    KWString _hostUndoDescription;
    bool _linked = false;
    bool _linkSource = false;
    /// Read by renders while they hash the layer (under other locks).
    std::atomic<bool> _scrollEnabled{false};
    /// Read and reset by render threads' layouts.
    mutable std::atomic<double> _scrollPosition{0.0};
};

#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/TXMsgTracerLogger.h>

#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewController.h>

#include <ui/View.h>

#include <cstdint>
#include <memory>
#include <string>

class TXTextInput;
class WGTextView;

namespace rt {
struct Notification;
}

class TXTextViewController;

/// The 10-point strip below the text entry box: dragging it sets the box's
/// height (42 to 810 points), which the preferences keep.
class TXUI_EXPORT TXTextViewResize : public ui::View {
public:
    TXTextViewResize(const ui::Rect& frame, TXTextViewController* controller);
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    TXTextViewController* _controller;
};

/// The text entry box: the string of an editable text layer in a plain,
/// multi-line text view. Each keystroke is applied to the layer at once
/// (typing inserts at time zero, deleting removes at the scene's time) and
/// both keep their selections in step; changes made elsewhere (canvas
/// typing, undo) come back into the box. A word is checked for spelling
/// when it is completed (the shared spell checker); grammar has no checker
/// here: its preference is kept and nothing is marked.
class TXUI_EXPORT TXTextViewController : public QVViewController {
public:
    static constexpr double kMinHeight = 42;
    static constexpr double kMaxHeight = 810;
    static constexpr double kDefaultHeight = 90;
    static constexpr double kResizeStripHeight = 10;
    static constexpr const char* kTextDeletedNotification = "TXTextViewController::TextDeleted";
    static constexpr const char* kUndoNotification = "TXUndo::Undo";
    enum TextOperation : int { kInsertion = 0, kDeletion = 1, kSelectionChange = 2 };

    /// inTextInspector false: the box of a published string parameter.
    TXTextViewController(QVChannelBase* channel, YNBuildContext* context, bool inTextInspector = false);
    ~TXTextViewController() override;

    void setText(TXTextInput* layer);
    /// The edited layer found again by its identifier in the document's
    /// scene (none without a document or once it is gone).
    TXTextInput* text();
    void update() override;
    void enable() override;
    void disable() override;
    void notify(std::uint32_t flags) override;
    int textOperation() const { return _textOp; }
    WGTextView* txTextView() const { return _textView.get(); }
    /// The usage count of text typed into the box.
    TXMsgTracerLogger& logger() { return _msgTracerLogger; }
    bool isInTextInspector() const { return _inTextInspector; }
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;

    // --- The view's delegate (byte ranges of the view's UTF-8 text) ----------------------------

    bool shouldChangeTextInRange(std::size_t location, std::size_t length, const std::string& replacement);
    /// The view's selection moves: the layer's caret (its cursor drawing
    /// offset) moves from the old start to the new one and the layer selects
    /// the same characters (the same glyphs too while the glyph control is
    /// shown).
    void willChangeSelection(std::size_t oldLocation, std::size_t oldLength, std::size_t location, std::size_t length);
    /// Return inserts a line break, Tab a tab; Back-Tab is swallowed.
    bool doCommandBySelector(const std::string& command);

    // --- Changes made elsewhere ------------------------------------------------------------------

    void textChanged(const rt::Notification& notification);
    void textDeleted(const rt::Notification& notification);
    void textSelectionChanged();
    void viewDidResignFirstResponder();
    /// With continuous spell checking on: when the character before the
    /// caret is punctuation or white space, the word before it is checked
    /// and a misspelling in it marked in the view.
    void checkSpellingAtCursor();

    // --- Height -------------------------------------------------------------------------------------

    void appendResizeView();
    void resizeHeightToDefault(bool inTextInspector);
    /// y: the pointer in the box's view.
    void startResizeTextView(double y);
    void resizeTextView(double y);
    void stopResizeTextView(double y);
    double textViewHeight() const;
    /// The start of the layer's selection when the box last took it over.
    std::uint32_t lastSelectionOffset() const { return _lastSelectionOffset; }

private:
    void syncSelectionFromLayer(TXTextInput& layer);
    void showString(const std::string& text);
    std::string layerString(TXTextInput& layer) const;
    /// In a hosted effect: ends the layer's typing run unless the host's last
    /// group is typing (or deleting) in this very text of the same effect.
    static void joinOrOpenHostTypingGroup(TXTextInput& layer, bool typing);

    std::uint32_t _textID = 0;
    std::uint32_t _lastSelectionOffset = 0;
    std::shared_ptr<WGTextView> _textView;
    std::shared_ptr<TXTextViewResize> _resize;
    int _textOp = kInsertion;
    bool _inTextInspector = false;
    bool _isChangingText = false;
    bool _syncingView = false;
    double _startResizeY = 0;
    std::uint64_t _changedObserver = 0;
    std::uint64_t _undoObserver = 0;
    std::uint64_t _deletedObserver = 0;
    /// Counts the typed text while the box has the keyboard.
    TXMsgTracerLogger _msgTracerLogger{"TXTextViewController"};
};

/// The row that labels the text entry box: no brick heading, no separators;
/// the string's name, and at its right end the string's parameter pull-down,
/// in a row 26 points high.
class TXUI_EXPORT TXTextViewLabelController : public QVLabeledParamController {
public:
    static constexpr double kHeight = 26.0;
    TXTextViewLabelController(QVChannelBase* channel, YNBuildContext* context);
    /// Not a brick heading; the view shows no separator.
    void didBuildUI();
};

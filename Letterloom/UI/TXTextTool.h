#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/TXMsgTracerLogger.h>

#include <Talvex/Viewer/Tools/QVTool.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWVector2.h>
#include <ui/TextInputClient.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QVDocument;
class QVScene;
class QVSceneNode;
class TXTextGenerator;
class TXTextInput;
class TSAttributedString;
class TXTextLayout;
class TXTextPathOSC;
class QVPasteList;
struct TXSelectionRange;
struct TXTextViewModificationInfo;
namespace rt {
class Pasteboard;
}

/// The text tool: a click into empty canvas makes a text layer (a drag of
/// more than 10 film units gives it a paragraph box), a click on a text
/// layer puts the caret or a selection into it; typing, input-method
/// composition and the editing key commands edit the layer; cut, copy and
/// paste move styled text through the pasteboard. While it is current it
/// draws the selection, the marked text's underlines, the blinking caret
/// and type layers' baselines, and supplies the layer's companion controls.
/// When it ends, an empty type or path layer is deleted on the next pass of
/// the main loop.
class TXUI_EXPORT TXTextTool : public QVTool, public ui::TextInputClient {
public:
    TXTextTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~TXTextTool() override;

    static const KWUUID kClassID;
    /// The edit tool, which Escape returns to.
    static const KWUUID kEditToolClassID;
    /// The name of the notification posted on every change of the text.
    static constexpr const char* kTextChangedNotification = "TXTextTool::TextChanged";
    static constexpr const char* kLayoutMethodChangedNotification = "TXLayoutMethodController::LayoutMethodChanged";

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    std::string getDefaultCursor() override;
    std::string getCursorWithEvent(const ui::Event& e) override;
    bool handlesMousingInOnScreenControls() override { return true; }
    double getRefreshInterval() override { return 0.25; }
    void beginWithDocument(QVDocument* document) override;
    void endWithDocument(QVDocument* document) override;

    // --- The edited layer ---------------------------------------------------------------------

    QVScene* getScene();
    TXTextInput* text();
    TXTextGenerator* textGenerator();
    void setText(TXTextLayout* layer);
    std::uint32_t textID() const { return _textID; }
    /// The last selected text input or generator, in scene order.
    void initTextID();

    // --- Mouse, drawing, menus ----------------------------------------------------------------

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void doubleClick(QVSceneNode* node) override;
    void draw() override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e) override;
    bool validateMenuItem(const ui::MenuItem& item) override;
    /// While a text is edited, the Edit menu's commands are the text's.
    bool takesEditCommand(const std::string& action) override;
    bool performEditCommand(const std::string& action) override;
    /// By the item's command name ("cut:", "paste:" …).
    bool validateCommand(const std::string& command);
    /// The caret's phase at the wall clock's now (the blink of draw).
    bool updateCaretPhase();
    bool showCursor() const { return _showCursor; }
    void forceCursorVisible();
    float alpha() const { return _alpha; }
    void setAlpha(float a) { _alpha = a; }

    /// The wall clock in milliseconds the caret blinks by (tests inject one).
    using WallClock = std::function<std::uint32_t()>;
    static void setWallClock(WallClock clock);
    /// Whether the canvas has the keyboard (the caret then blinks); tests
    /// and the back-ends say.
    void setCanvasIsKey(bool key) { _canvasIsKey = key; }

    // --- Companion controls -------------------------------------------------------------------

    bool updateOnScreenControls(std::vector<HKOnScreenControl*>& controls) override;
    bool textPathSelected();
    void clearTextPathSelection();
    /// The last text-path control among the canvas's controls while the
    /// scene has a selection and the current layer is laid out on a path,
    /// or null.
    TXTextPathOSC* currentTextPathControl();

    // --- Keys and the text-input client -------------------------------------------------------

    bool keyDownOSC(const ui::Event& e) override;
    void insertText(const std::string& text) override;
    void setMarkedText(const std::string& text, const std::vector<ui::MarkedTextRun>& runs,
                       ui::TextRange selectedRange) override;
    void unmarkText() override;
    bool hasMarkedText() override;
    ui::TextRange markedRange() override;
    ui::TextRange selectedRange() override;
    std::string attributedSubstringFromRange(ui::TextRange range) override;
    std::uint64_t characterIndexForPoint(ui::Point) override { return 0; }
    ui::Rect firstRectForCharacterRange(ui::TextRange range) override;
    bool doCommandBySelector(const std::string& selector) override;
    void markedTextAbandoned();
    void clearMarkedData();
    /// The underlined runs of the marked text: (style, [start, end)) in the layer's text.
    struct MarkedUnderline {
        int type = 0;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
    };
    std::vector<MarkedUnderline> markedUnderlines() const
    {
        std::vector<MarkedUnderline> out;
        for (std::size_t i = 0; i < _pMarkedUnderlineTypes.size(); ++i)
            out.push_back(
                {_pMarkedUnderlineTypes[i], _pMarkedUnderlineRanges[i].first, _pMarkedUnderlineRanges[i].second});
        return out;
    }
    void cancelOperation();

    /// The key binding a chord names ("moveWordLeft:" for Option-Left), or
    /// empty. The table is built on first use from the resource
    /// "QVTextToolKeyBinding", overlaid by the user's file of that name in
    /// the configuration folder.
    static std::string selectorForKey(const ui::Event& e);
    /// Reads a binding table (JSON object of chord → selector) into table;
    /// false with a message on a malformed file.
    static bool readKeyBindings(const std::string& path, std::map<std::string, std::string>& table,
                                std::string& error);
    /// The chord's canonical name: modifiers "Shift+Control+Option+Command+"
    /// in that order, then the key name.
    static std::string chordName(const ui::Event& e);
    /// Drops the built table (tests; the next key builds it again).
    static void resetKeyBindings();

    // --- Edit commands ------------------------------------------------------------------------

    bool copy(rt::Pasteboard& board);
    bool cut(rt::Pasteboard& board);
    bool paste(rt::Pasteboard& board);
    bool pasteAsPlainText(rt::Pasteboard& board);
    bool selectAll();
    bool selectNone();
    bool performCommand(const std::string& command);

    TXMsgTracerLogger& logger() { return _msgTracerLogger; }

    /// The posted modification infos (of the last change), for observers.
    static const TXTextViewModificationInfo* lastModification();

protected:
    /// Whether this tool makes 3D layers.
    virtual bool makes3D() const { return false; }

private:
    void setNewObjectDelegateForSceneNode(QVSceneNode* node);
    void createLayerAt(const KWVector2<float>& film);
    void postTextChangedNotification(const TXTextViewModificationInfo* info, bool notifyHost);
    /// The same with no modification info.
    void postTextChangedNotificationAndNotifyReelbase(bool notifyHost)
    {
        postTextChangedNotification(nullptr, notifyHost);
    }
    void postTextEditedNotification();
    void postDocument(std::uint32_t flags);
    void _drawBaseline(TXTextLayout& layer);
    /// Pastes the text layer a paste list's entry holds into the target at
    /// its selection: its text, style runs, kerning and paragraph settings.
    bool pasteTXPasteEntry(TXTextInput& copied, TXTextInput& target);
    /// Pastes an attributed string read from RTF at the selection: its
    /// text, style runs, paragraph alignment and tabs, and kerning.
    bool pasteStyledText(const TSAttributedString& text, TXTextInput& target);
    /// The kerning of every character the string kerns, lo on in target.
    static void applyKerningFromAttributedStringToText(const TSAttributedString& text, TXTextInput& target,
                                                       std::uint32_t lo);
    /// Drops the copies of the objects the copied text referred to (the
    /// paste list's linked entries) into the scene, under "Undo
    /// Typing", and points the target's references at them.
    bool pasteDependentObjects(QVPasteList& list, TXTextInput& target);
    /// The key commands: forward to the text input's command, then the
    /// notifications of the command's kind.
    bool runKeyCommand(const std::string& selector);

    std::uint32_t _textID = 0;
    bool _showCursor = true;
    std::uint32_t _time = 0;
    std::uint32_t _refreshInterval = 500;
    std::uint32_t _mouseDownOffset = 0;
    KWVector2<float> _start{0.0f, 0.0f};
    double _yOffset = 0.0;
    ui::TextRange _markedSelectRange;
    // The marked text's underline styles and, beside each, its range
    // [start, end) in the layer's text.
    std::vector<int> _pMarkedUnderlineTypes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> _pMarkedUnderlineRanges;
    double _startObjX = 0.0, _startObjY = 0.0, _startObjZ = 0.0;
    float _alpha = 1.0f;
    bool _canvasIsKey = true;
    bool _runningInHost = false;
    std::uint64_t _layoutObserver = 0;
    /// The companion controls made without a viewer to hold them.
    std::vector<std::unique_ptr<HKOnScreenControl>> _ownedControls;
    /// The selection highlight's glyph quads (layer space, 12 values a
    /// quad) as last computed, and what they were computed from: the layer,
    /// the layout's hash at the time, the time, the selection and the
    /// number of glyphs. A layout with the same hash at the same time puts
    /// every glyph in the same place.
    struct HighlightCache {
        const void* layer = nullptr;
        std::uint32_t layerID = 0;
        KWHash128 layoutHash;
        CMTime time = kCMTimeInvalid;
        std::uint32_t low = 0, high = 0;
        std::size_t glyphs = 0;
        std::vector<double> points;
    };
    HighlightCache _highlightCache;
    TXMsgTracerLogger _msgTracerLogger;
};

/// The text tool whose new layers are 3D and centred.
class TXUI_EXPORT TX3DTextTool : public TXTextTool {
public:
    using TXTextTool::TXTextTool;
    static const KWUUID kClassID;
    KWUUID getClassID() const override;

protected:
    bool makes3D() const override { return true; }
};

/// Registers the text tools' interface components (the text tool and the
/// 3D text tool) and their canvas classes; once per registry.
TXUI_EXPORT void TXRegisterTextToolComponents();

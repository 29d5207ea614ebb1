#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/TXChannelCapture.h>
#include <Letterloom/UI/TXMaterialControllerDelegate.h>

#include <cmtime/CMTime.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>

#include <paneline/QVViewCtlrRoot.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QVAutoTextFormatController;
class QVDocument;
class QVScene;
class QVAutoTextInspectorController;
class QVAutoTextLayoutController;
class QVAutoTextStyleController;
class QVSceneNode;
class QVViewCtlrDelegate;
class TXTextLayout;
class TXTextStyle;
class WGSegmentedControl;
class YNBuildContext;

namespace rt {
struct Notification;
}
namespace ui {
class View;
}

/// The object tab of text layers: a Format / Style / Layout switch above the
/// one pane it shows. It decides which text styles the panes edit (the
/// associated styles: those of the selected characters, or of the selected
/// glyphs, of every selected layer), makes the panes when first shown, and
/// opens one undo capture around each edit made in any pane.
class TXUI_EXPORT QVTextInspectorController : public QVViewCtlrRoot, public TXMaterialControllerDelegate {
public:
    static constexpr const char* kTextSelectionChangedNotification = "QVTextInspectorContrller::TextSelectionChanged";
    /// The glyph onscreen control and the text tool, by class.
    static const KWUUID kGlyphOSCClassID;
    static const KWUUID kTextToolClassID;
    static const KWUUID kExtrusionPropertiesFactoryID;
    static const KWUUID kLayeredMaterialFactoryID;

    enum Pane : int { kFormatPane = 0, kStylePane = 1, kLayoutPane = 2, kGeneratorPane = 3 };

    /// A font for the font panel: the face's PostScript name and a size.
    struct Font {
        KWString name;
        double size = 0;
    };
    /// A drop shadow for the font panel.
    struct Shadow {
        KWColor color;
        double offsetX = 0;
        double offsetY = 0;
        double blurRadius = 0;
    };

    /// With a root build context of its own (not a HUD).
    static std::unique_ptr<QVTextInspectorController> initWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                                        QVViewCtlrDelegate* delegate);
    /// Null for an empty list or when the view cannot be made. Editable text
    /// layers get a TXInputController.
    static std::unique_ptr<QVTextInspectorController>
    initWithSceneNodes(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* delegate,
                       std::shared_ptr<YNBuildContext> context);
    ~QVTextInspectorController() override;

    ui::View* mainView() const { return _pMainView.get(); }
    WGSegmentedControl* segmentedControl() const { return _pSegmentedControl.get(); }
    bool isPaneEnabled() const;
    void enable() override;
    void disable() override;
    double scrollOffset() const;
    void scrollToOffset(double offset);

    virtual std::unique_ptr<QVAutoTextFormatController> newFormatControllerWithSceneNode(QVSceneNode* node);
    /// The fourth pane of generated text; none here.
    virtual std::unique_ptr<QVAutoTextInspectorController> newGeneratorControllerWithSceneNode(QVSceneNode* node);

    // --- Association -----------------------------------------------------------------------------

    void setAssociatedStyles(const std::vector<std::shared_ptr<TXTextStyle>>& styles, bool force);
    void setAssociatedStyle(const std::shared_ptr<TXTextStyle>& style) { resetOrAddAssociatedStyle(style, true); }
    virtual void resetOrAddAssociatedStyle(const std::shared_ptr<TXTextStyle>& style, bool reset);
    void reassociateAllStyles() override;
    /// Glyphs are edited one by one: the canvas shows the glyph control and
    /// its tool is not the text tool.
    bool useGlyphTool();
    const std::vector<std::shared_ptr<TXTextStyle>>& associatedStyles() const { return _styles; }
    bool settingAssociatedStyles() const { return _settingAssociatedStyles; }
    bool repeatStyleReassociation() const { return _repeatStyleReassociation; }

    // --- Panes -------------------------------------------------------------------------------------

    /// The switch's action: the pane of the selected segment's tag.
    void switchPane(WGSegmentedControl* sender);
    /// Selects the segment of pane and switches to it.
    void showPane(int pane);
    QVAutoTextFormatController* formatController() const { return _pFormatController; }
    QVAutoTextStyleController* styleController() const { return _pStyleController; }
    QVAutoTextLayoutController* layoutController() const { return _pLayoutController; }
    QVAutoTextInspectorController* currentController() const { return _pCurrController; }
    QVAutoTextInspectorController* generatorController() const { return _pGeneratorController; }
    /// The pane every new text inspector opens on (0 format, 1 style, 2
    /// layout); the process's, never saved.
    static int lastPane();
    static void setLastPane(int pane);

    // --- Around each edit --------------------------------------------------------------------------

    using QVViewCtlrRoot::aboutToChangeChannel;
    virtual void aboutToChangeChannel(QVChannelBase* channel, bool isFirstController);
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    bool isCapturingChannels() const { return _capture.isOpen(); }

    void notify(std::uint32_t flags) override;
    void textSelectionChanged(const rt::Notification& notification);
    /// After an undo or redo of text: the rows go to the styles and the
    /// paragraphs the layers have now, before anything reads them (the
    /// paragraphs the undo dropped are gone).
    void textRestoredByUndo();
    void update() override;

    // --- Font panel (there is no system font panel here) ------------------------------------------

    bool isFontPanelVisible() const { return false; }
    void syncFontPanelIfNeeded(bool force);
    /// The font the style shows at time, or nothing without a face.
    std::optional<Font> getNSFontForStyle(TXTextStyle* style, const CMTime& time);
    /// The style's drop shadow at time; null unless its folder is enabled.
    std::unique_ptr<Shadow> newNSShadowForStyle(TXTextStyle* style, const CMTime& time);

    // --- Material controls ---------------------------------------------------------------------------

    void willChangeMaterial() override;
    void didChangeMaterial(bool full) override;
    void rebuildInspector() override;
    void setInhibitUpdates(bool) override {}
    bool isInhibitingUpdates() override { return false; }
    void didCreateNewMaterialLayerControllers() override;

    TXTextLayout* text() const { return _text; }
    const std::vector<QVSceneNode*>& textList() const { return _textList; }
    YNBuildContext* context() const { return _pContext.get(); }

protected:
    explicit QVTextInspectorController(std::shared_ptr<YNBuildContext> context);
    bool init(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* delegate);
    /// The edit hook the rows reach through the supervisor.
    virtual void beforeChangeFromRow(QVChannelBase* channel) { aboutToChangeChannel(channel, false); }
    /// How many panes the switch offers (their tags 0, 1, ...).
    virtual int paneCount() const { return 3; }
    /// The pane a new inspector opens on, and remembering a choice.
    virtual int rememberedPane() const;
    virtual void rememberPane(int pane);
public:
    /// The styles of one layer: of its selected glyphs, or of its character
    /// selection.
    static void collectStyles(TXTextLayout& layer, bool glyph, std::vector<std::shared_ptr<TXTextStyle>>& out);

protected:
    /// Every text layer's of the list, glyph mode aware.
    std::vector<std::shared_ptr<TXTextStyle>> collectAllStyles();
    /// Opens the capture named after channel on scene (once).
    void startCapture(QVChannelBase* channel, QVScene* scene);
    void endCapture();
    QVDocument* document() const;
    bool isGlyphControlCurrent();
    static void postTextSelection(QVTextInspectorController* controller);

private:
    class Forwarder;
    QVAutoTextInspectorController* makePane(int pane, QVSceneNode* node);
    void makeCurrent(QVAutoTextInspectorController* pane);

    TXTextLayout* _text = nullptr;
    std::vector<std::shared_ptr<TXTextStyle>> _styles;
    std::shared_ptr<ui::View> _pMainView;
    std::shared_ptr<ui::View> _pBox;
    std::shared_ptr<WGSegmentedControl> _pSegmentedControl;
    QVAutoTextFormatController* _pFormatController = nullptr;
    QVAutoTextStyleController* _pStyleController = nullptr;
    QVAutoTextLayoutController* _pLayoutController = nullptr;
    QVAutoTextInspectorController* _pCurrController = nullptr;
    QVAutoTextInspectorController* _pGeneratorController = nullptr;
    TXChannelCapture _capture;
    std::vector<QVSceneNode*> _textList;
    std::shared_ptr<YNBuildContext> _pContext;
    bool _settingAssociatedStyles = false;
    bool _repeatStyleReassociation = false;
    std::uint64_t _selectionObserver = 0;
    std::uint64_t _undoObserver = 0;
    std::unique_ptr<Forwarder> _forwarder;
};

/// Posts "QVTextInspectorContrller::TextSelectionChanged" with the
/// controller as its object.
TXUI_EXPORT void PostTextSelectionNotification(QVTextInspectorController* controller);

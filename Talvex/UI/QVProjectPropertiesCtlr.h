#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVAutoInspectorController.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QVColorWell;
class QVTimecodeFormatter;
class WGComboBox;
class QVScene;
class QVDocument;
class WGButton;
class WGColorWell;
class WGPopUpButton;
class WGScrubber;
class WGSlider;
class WGTextField;

/// The properties tab of the project node: the scene's settings (size, pixel
/// aspect ratio, field order, frame rate shown, duration and start, working
/// gamut, background colour and mode, 360 projection, presets and themes,
/// motion blur, reflections, sharper scaling), the template flags and the
/// description. Rows depend on the document's kind (0 project … 4 title).
///
/// Every edit stops the scene's renders (queued and running), registers its
/// undo under the table's name, changes the model and posts flags. Rows are
/// found by label for headless use (setRowValue).
class QV_EXPORT QVProjectPropertiesCtlr : public QVAutoPropertiesTabController {
public:
    /// Content widths of the pane in the inspector and in a HUD.
    static constexpr double kInspectorWidth = 237;
    static constexpr double kHUDWidth = 198;
    /// The width of the pane's rows: the inspector's rows (label and value
    /// columns), or a HUD's (its panel less the margins).
    static double rowWidth(bool isHUD);

    ~QVProjectPropertiesCtlr() override;

    /// Builds for one project node with a scene (else nothing, answering
    /// yes); never the generic rows.
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    /// Loads the nib (failure: logged, the pane stays empty), hides the rows
    /// the document kind does not have and wraps the sections in bricks.
    void buildPropertiesUI(YNBuildContext* context);
    /// The scrubbers' look and sensitivities (coarse 10, normal 1, fine 0.1).
    void awakeFromNib();
    /// The General section grows by d points (negative: shrinks).
    void changeGeneralViewHeight(double d);
    /// Wraps a section into a brick of the pane and answers the brick.
    QVViewController* addFauxBrickForView(const std::shared_ptr<ui::View>& section, const char* labelKey,
                                          YNBuildContext* context);
    /// The revealed look: style 3, 14 points high, centred where it was.
    static void makeScrubberRevealed(WGScrubber& scrubber);
    void update() override;
    void notify(std::uint32_t flags) override;

    QVScene* scene() const { return _pScene; }
    QVDocument* document() const;
    double contentWidth() const { return _contentWidth; }

    // --- Actions (the controls call them; tests and the command line too) -----------
    void startSegmentedScrubberAction(WGScrubber* sender);
    using QVViewController::endSliderAction;
    using QVViewController::startSliderAction;
    void startSliderAction(WGSlider* sender);
    void endSliderAction(WGSlider* sender);
    void selectPreset(int tag);
    void selectTheme(int index);
    void setProjectWidth(int width);
    void setProjectHeight(int height);
    void setPixelARFromPopUp(int index);
    void setPixelARFromTF(double ratio);
    void setFieldDominance(int index);
    void setProjectDuration(long long frames);
    void setDurationFormat(int index);
    void setShouldOverrideRLDuration(bool on);
    void setStartTime(int frames);
    void setProjectionMode(int index);
    void update360ProjectModeRelatedUI();
    /// The well's colour, taken in the interface space of the working gamut.
    /// `continuing`: a colour of a change whose undo state is kept already.
    void setBackgroundColor(double red, double green, double blue, bool continuing = false);
    /// The gamut pop-up chose `gamut` (its item's tag).
    void setWorkingGamut(int gamut);
    void showGamutChangeAlert(int gamut);
    void finishSetWorkingGamut(int gamut);
    static bool colorIsGrayscale(double red, double green, double blue);
    void setBackgroundRenderingMode(int mode);
    void updateRenderBackgroundControls(int mode);
    void setIsDesignedFor4k(bool on);
    void setShouldOverrideRLTColorSpace(bool on);
    void setSharpScaling(int index);
    /// fromSlider: the slider's cell sent it (4 posted), else 8.
    void setMotionBlurSamples(int samples, bool fromSlider);
    void setMotionBlurDuration(double degrees, bool fromSlider);
    void setReflectionRecursionLimit(int limit, bool fromSlider);
    void textDidChange(const std::string& text);
    void updatePresetPopUp();
    void setUIPixelAspectRatio(double ratio);
    void abortAndWait(bool includeRunning);

    // --- Rows by label -----------------------------------------------------------------
    struct Row {
        std::string label;
        std::string value;
    };
    /// The rows shown, top to bottom, with their values as text.
    std::vector<Row> rows();
    /// Sets a row by its label as typed in the pane; false for an unknown
    /// label or a value the row cannot take.
    bool setRowValue(const std::string& label, const std::string& value);

    // Controls (outlets), for tests and the window.
    std::shared_ptr<WGScrubber> _pWidthScrubber, _pHeightScrubber, _pPixelARScrubber;
    std::shared_ptr<WGScrubber> _pMotionBlurSamplesScrubber, _pMotionBlurDurationScrubber,
        _pReflectionRecursionLimitScrubber;
    std::shared_ptr<WGSlider> _pMotionBlurSamplesSlider, _pMotionBlurDurationSlider, _pReflectionRecursionLimitSlider;
    std::shared_ptr<WGPopUpButton> _pPixelARPopUp, _pFieldDominancePopUp, _pDurationFormatPopUp, _pGamutPopUp,
        _pRenderBackgroundPopUp, _pSelectPresetPopUp, _pProjectionModePopUp, _pSelectThemePopUp, _pSharperScalingPopUp;
    std::shared_ptr<WGComboBox> _pFrameRateCombo;
    std::shared_ptr<QVTimecodeFormatter> _pDurationFormatter;
    std::shared_ptr<WGTextField> _pFrameRateTF, _pDurationTF, _pStartTimeTF, _pRenderBackgroundDescTF, _pProjectDescTF;
    std::shared_ptr<WGButton> _pOverrideRLDurCheck, _pIsDesignedFor4kCheck, _pOverrideRLTColorSpaceCheck;
    std::shared_ptr<QVColorWell> _pBackgroundColorWell;
    std::shared_ptr<ui::View> _pGeneralView, _pMotionBlurView, _pReflectionView, _pSharperScalingView, _pDescriptionView;
    /// Which rows the document kind shows.
    bool showsHostDurationRow() const { return _hostDurationRow; }
    bool showsTemplateRows() const { return _templateRows; }
    int lastSelectedGamut() const { return _lastSelectedGamut; }

protected:
    using QVAutoPropertiesTabController::QVAutoPropertiesTabController;
    friend class QVAutoInspectorController;

    /// One row that the command line can read and set by its label.
    struct Control {
        std::string label;
        std::function<std::string()> get;
        std::function<bool(const std::string&)> set;
        std::shared_ptr<ui::View> row;
    };

private:
    /// The nib's views (the sections and their controls).
    void makeNibViews(YNBuildContext* context);
    /// The measures and control makers the sections share, and a section
    /// stacking its rows.
    struct NibLayout;
    struct NibSection;
    /// A row the command line can read and set (set may be empty).
    void addControl(const std::string& label, std::shared_ptr<ui::View> row, std::function<std::string()> get,
                    std::function<bool(const std::string&)> set);
    std::shared_ptr<ui::View> makeGeneralView(const NibLayout& layout);
    void addPresetRow(const NibLayout& layout, NibSection& general);
    /// Width and height.
    void addSizeRow(const NibLayout& layout, NibSection& general);
    void addPixelAspectRatioRow(const NibLayout& layout, NibSection& general);
    void addFieldOrderRow(const NibLayout& layout, NibSection& general);
    void addFrameRateRow(const NibLayout& layout, NibSection& general);
    void addDurationRow(const NibLayout& layout, NibSection& general);
    void addHostDurationRow(const NibLayout& layout, NibSection& general);
    void addStartTimeRow(const NibLayout& layout, NibSection& general);
    void addColorProcessingRow(const NibLayout& layout, NibSection& general);
    void addBackgroundColorRow(NibSection& general);
    /// The background mode and its description below it.
    void addBackgroundRows(const NibLayout& layout, NibSection& general);
    /// Designed for 4K and the colour-space override.
    void addTemplateRows(const NibLayout& layout, NibSection& general);
    void addThemeRow(const NibLayout& layout, NibSection& general);
    void addProjectionRow(const NibLayout& layout, NibSection& general);
    std::shared_ptr<ui::View> makeSharperScalingView(const NibLayout& layout);
    std::shared_ptr<ui::View> makeMotionBlurView(const NibLayout& layout);
    std::shared_ptr<ui::View> makeReflectionView(const NibLayout& layout);
    std::shared_ptr<ui::View> makeDescriptionView(const NibLayout& layout);
    std::unique_ptr<QVViewController> makeFauxBrick(const std::shared_ptr<ui::View>& section, const char* labelKey,
                                                    YNBuildContext* context);
    /// Hides a row of the General section; the rows below move up.
    void hideGeneralRow(ui::View* row);
    YNBuildContext* _nibContext = nullptr;
    void postFlags(std::uint32_t flags);
    void resetROI();
    void registerSnapshot(const char* undoKey);
    int presetCount() const;

    QVScene* _pScene = nullptr;
    bool _isSelectingPreset = false;
    int _lastSelectedGamut = 0;
    double _contentWidth = kInspectorWidth;
    bool _hostDurationRow = false;
    bool _templateRows = false;
    bool _built = false;
    std::vector<std::unique_ptr<Control>> _controls;
};

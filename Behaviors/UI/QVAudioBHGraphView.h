#pragma once

// The Audio behaviour's spectrum display: eleven bars of band energy at the
// graph's time over a bezel, and a lens over the band and value window the
// behaviour listens to (Low to High Frequency on a base-2 logarithmic axis,
// Floor to Ceiling up the height, both read at time zero), with everything
// outside the lens faded. The bars are worked out only when the graph is out
// of date, and never while the project plays or the analysis runs.

#include <Behaviors/BehaviorsExport.h>

#include <cmtime/CMTime.h>

#include <ui/Geometry.h>
#include <ui/View.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class KWAudioBuffer;
class QVAudioBehavior;
class QVDocument;
class QVScene;

/// Where the graph's band levels come from: the behaviour's analysis calls.
/// Tests put fakes in its place.
class BH_EXPORT QVAudioBHGraphBandSource {
public:
    virtual ~QVAudioBHGraphBandSource();
    /// The behaviour has a source audio track and the scene audio tracks.
    virtual bool hasSourceAudio(QVAudioBehavior& behavior);
    virtual bool hasEnergyStore(QVAudioBehavior& behavior);
    virtual double getEnergyValue(QVAudioBehavior& behavior, int band, bool smooth, const CMTime& time);
    virtual std::shared_ptr<KWAudioBuffer> getAudioRef(QVAudioBehavior& behavior, double frame);
    virtual double getMaxFrequency(QVAudioBehavior& behavior);
    virtual double processGraphBand(QVAudioBehavior& behavior, int band, const CMTime& time,
                                    const KWAudioBuffer& audio, double centre, double quality, double sampleRate);
    /// The analysis is running.
    virtual bool isAnalysisRunning(QVAudioBehavior& behavior);
    /// The application's last open document plays back.
    virtual bool isProjectPlaying();
};

class BH_EXPORT QVAudioBHGraphView : public ui::View {
public:
    /// One band: its centre and lower and upper edges, in Hz.
    struct Band {
        double centre, low, high;
    };
    static const std::array<Band, 11>& octaveBands();
    static const std::array<Band, 33>& thirdOctaveBands();

    explicit QVAudioBHGraphView(const ui::Rect& frame = ui::Rect());
    ~QVAudioBHGraphView() override;

    bool isFlipped() const override { return false; }
    bool isOpaque() const override { return false; }

    void setBehaviorID(std::uint32_t id) { _behaviorID = id; }
    std::uint32_t behaviorID() const { return _behaviorID; }
    void setDocument(QVDocument* document) { _pDocument = document; }
    QVDocument* document() const { return _pDocument; }
    void setIsHUD(bool on) { _isHUD = on; }
    bool isHUD() const { return _isHUD; }
    QVScene* scene() const;
    QVAudioBehavior* behavior() const;
    void update();

    void setOutOfDate() { _graphOutOfDate = true; }
    bool isOutOfDate() const { return _graphOutOfDate; }
    void setCurrTime(const CMTime& time);
    const CMTime& currTime() const { return _currTime; }
    /// The bar heights as fractions of the height (empty before the first
    /// update or without audio).
    const std::vector<double>& graphValues() const { return _graphValues; }

    /// Replaces the analysis calls (null: the behaviour's own).
    void setBandSource(std::shared_ptr<QVAudioBHGraphBandSource> source);

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// Works the bars out again when out of date (the size is not used).
    void updateGraph(const ui::Size& size);
    /// The bars inside `bar`.
    void drawGraph(ui::Painter& painter, const ui::Rect& bar);
    /// The rectangle of each bar drawn for `bar`, for values v (0 draws none:
    /// an empty rectangle in its place).
    static ui::Rect barRect(const ui::Rect& bar, int index, double v);
    /// The lens over `bounds`, from the channels at time zero; empty
    /// without the behaviour.
    ui::Rect rectForLens(const ui::Rect& bounds) const;
    void drawLensAndFade(ui::Painter& painter, const ui::Rect& lens, const ui::Rect& bounds);

private:
    QVAudioBHGraphBandSource& bandSource();

    bool _isHUD = false;
    std::uint32_t _behaviorID = 0;
    QVDocument* _pDocument = nullptr;
    std::vector<double> _graphValues;
    bool _haveGraphValues = false;
    bool _graphOutOfDate = true;
    CMTime _currTime = kCMTimeZero;
    std::shared_ptr<QVAudioBHGraphBandSource> _bandSource;
};

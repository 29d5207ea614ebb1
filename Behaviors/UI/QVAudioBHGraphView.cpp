/*
 * Draws a spectrum of eleven bars and, over it, a lens that marks the behaviour's frequency and
 * value window. Each draw paints the bezel, refreshes the cached `_graphValues` if they are out of
 * date, paints the bars and then fades what lies outside the lens. The values come through a
 * QVAudioBHGraphBandSource, which forwards to the behaviour by default and can be replaced with
 * setBandSource. They are either read from the behaviour's energy store or computed from the audio
 * at `_currTime`, depending on the graph range.
 */
#include "QVAudioBHGraphView.h"

#include "QVAudioBHAccessoryView.h"

#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>

#include <kernwell/KWAudioBuffer.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint32.h>

#include <runtime/DocumentController.h>

#include <ui/Painter.h>
#include <ui/Path.h>

#include <cmath>

QVAudioBHGraphBandSource::~QVAudioBHGraphBandSource() = default;

bool QVAudioBHGraphBandSource::hasSourceAudio(QVAudioBehavior& behavior)
{
    // The source is looked up first, and the tracks are asked about only if that succeeds.
    return behavior.lookUpSource() && behavior.hasAudioTracks();
}

bool QVAudioBHGraphBandSource::hasEnergyStore(QVAudioBehavior& behavior) { return behavior.hasEnergyStore(); }

double QVAudioBHGraphBandSource::getEnergyValue(QVAudioBehavior& behavior, int band, bool smooth, const CMTime& time)
{
    return behavior.getEnergyValue(band, smooth, time);
}

std::shared_ptr<KWAudioBuffer> QVAudioBHGraphBandSource::getAudioRef(QVAudioBehavior& behavior, double frame)
{
    return behavior.getAudioRef(frame);
}

double QVAudioBHGraphBandSource::getMaxFrequency(QVAudioBehavior& behavior) { return behavior.getMaxFrequency(); }

double QVAudioBHGraphBandSource::processGraphBand(QVAudioBehavior& behavior, int band, const CMTime& time,
                                                  const KWAudioBuffer& audio, double centre, double quality,
                                                  double sampleRate)
{
    return behavior.processGraphBand(band, time, audio, false, centre, quality, sampleRate);
}

bool QVAudioBHGraphBandSource::isAnalysisRunning(QVAudioBehavior& behavior) { return behavior.isAnalysisRunning(); }

bool QVAudioBHGraphBandSource::isProjectPlaying()
{
    // Playback is judged by the last document of the document controller, not by the view's own
    // `_pDocument`. If there is none, or it is of another type, the cast gives null and the
    // project counts as not playing.
    auto* document = dynamic_cast<QVObjCDocument*>(rt::DocumentController::shared().lastDocument());
    return document && document->isPlayBack();
}

const std::array<QVAudioBHGraphView::Band, 11>& QVAudioBHGraphView::octaveBands()
{
    // Each row holds a centre and the band's two edges in hertz. Neighbouring rows share an edge,
    // so the bands leave no gap between them.
    static const std::array<Band, 11> bands{{{16, 11, 22},
                                             {31.5, 22, 44},
                                             {63, 44, 88},
                                             {125, 88, 177},
                                             {250, 177, 354},
                                             {500, 354, 707},
                                             {1000, 707, 1414},
                                             {2000, 1414, 2828},
                                             {4000, 2828, 5656},
                                             {8000, 5656, 11312},
                                             {16000, 11312, 22050}}};
    return bands;
}

const std::array<QVAudioBHGraphView::Band, 33>& QVAudioBHGraphView::thirdOctaveBands()
{
    // The order and the count matter: updateGraph takes rows 0 to 10, 11 to 21 or 22 to 32 by
    // arithmetic, so an added or removed row would shift the later ranges.
    static const std::array<Band, 33> bands{{// Low
                                             {12.5, 11.1, 14.0},
                                             {16, 14.1, 17.8},
                                             {20, 17.8, 22.4},
                                             {25, 22.4, 28.2},
                                             {31.5, 28.2, 35.5},
                                             {40, 35.5, 44.7},
                                             {50, 44.7, 56.2},
                                             {63, 56.2, 70.8},
                                             {80, 70.8, 89.1},
                                             {100, 89.1, 112},
                                             {125, 112, 141},
                                             // Mid
                                             {160, 141, 178},
                                             {200, 178, 224},
                                             {250, 224, 282},
                                             {315, 282, 355},
                                             {400, 355, 447},
                                             {500, 447, 562},
                                             {630, 562, 708},
                                             {800, 708, 891},
                                             {1000, 891, 1122},
                                             {1250, 1122, 1413},
                                             {1600, 1413, 1778},
                                             // High
                                             {2000, 1778, 2239},
                                             {2500, 2239, 2818},
                                             {3150, 2818, 3548},
                                             {4000, 3548, 4467},
                                             {5000, 4467, 5623},
                                             {6300, 5623, 7079},
                                             {8000, 7079, 8913},
                                             {10000, 8913, 11220},
                                             {12500, 11220, 14130},
                                             {16000, 14130, 17780},
                                             {20000, 17780, 22390}}};
    return bands;
}

QVAudioBHGraphView::QVAudioBHGraphView(const ui::Rect& frame) : ui::View(frame) {}

QVAudioBHGraphView::~QVAudioBHGraphView() = default;

QVScene* QVAudioBHGraphView::scene() const { return _pDocument ? _pDocument->getScene() : nullptr; }

QVAudioBehavior* QVAudioBHGraphView::behavior() const
{
    // Looked up by ID on each call instead of being held as a pointer, so callers have to test the
    // result for null.
    return QVAudioBHAccessoryView::findBehavior(_pDocument, _behaviorID);
}

void QVAudioBHGraphView::update() { setNeedsDisplay(); }

void QVAudioBHGraphView::setCurrTime(const CMTime& time)
{
    _currTime = time;
    setOutOfDate();
}

void QVAudioBHGraphView::setBandSource(std::shared_ptr<QVAudioBHGraphBandSource> source)
{
    // Passing null brings back the default source, which bandSource creates on next use. Values
    // already in `_graphValues` stay until the graph is next out of date.
    _bandSource = std::move(source);
}

QVAudioBHGraphBandSource& QVAudioBHGraphView::bandSource()
{
    if (!_bandSource)
        _bandSource = std::make_shared<QVAudioBHGraphBandSource>();
    return *_bandSource;
}

void QVAudioBHGraphView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    if (!scene() || dirty.height() <= 2)
        return;
    QVAudioBehavior* b = behavior();
    if (!b)
        return;
    const ui::Rect bounds = this->bounds();
    const ui::Rect lens = rectForLens(bounds);
    QVAudioBHAccessoryView::drawUpright(
        painter,
        QVAudioBHAccessoryView::graphImage(_isHUD ? "M_AudioBehaviorGraph_LCDBezel_HUD" : "M_AudioBehaviorGraph_LCDBezel"),
        bounds);
    QVAudioBHGraphBandSource& source = bandSource();
    if (source.hasSourceAudio(*b)) {
        const ui::Rect bars(bounds.minX() + 1, bounds.minY(), bounds.width() - 2, bounds.height());
        // During playback or analysis the bars keep their last values. The out-of-date flag is
        // left as it is, so a pending refresh happens on the first draw afterwards.
        if (!source.isProjectPlaying() && !source.isAnalysisRunning(*b))
            updateGraph(bounds.size);
        drawGraph(painter, bars);
    }
    drawLensAndFade(painter, lens, bounds);
}

void QVAudioBHGraphView::updateGraph(const ui::Size& size)
{
    (void)size;
    // The values are rebuilt only on first use or when marked out of date. Every exit below clears
    // the flag, even those that leave the list empty, so a failed attempt is not repeated on each
    // draw.
    if (_haveGraphValues && !_graphOutOfDate)
        return;
    if (!_haveGraphValues) {
        _haveGraphValues = true;
        _graphValues.reserve(11);
        _graphOutOfDate = true;
    }
    _graphValues.clear();
    QVAudioBehavior* b = behavior();
    QVScene* s = scene();
    if (!b || !s) {
        _graphOutOfDate = false;
        return;
    }
    QVAudioBHGraphBandSource& source = bandSource();
    const std::int32_t range = b->getGraphRangeChannel().getValueAsInt(kCMTimeZero);
    // Range 0 can use the stored energies, one for each of the eleven bars, which avoids fetching
    // and filtering audio. These values are kept as they come, without the division by the maximum
    // done below.
    if (range == 0 && source.hasEnergyStore(*b)) {
        const bool smooth = b->isSmooth();
        for (int band = 0; band <= 10; ++band)
            _graphValues.push_back(source.getEnergyValue(*b, band, smooth, _currTime));
        _graphOutOfDate = false;
        return;
    }
    const double frameSeconds = CMTimeGetSeconds(s->getFrameDuration());
    // The audio is fetched by frame number, which may be fractional: 2 seconds at 0.04 seconds a
    // frame is frame 50. A frame duration of zero falls back to frame 0 instead of dividing by it.
    const double frame = frameSeconds > 0 ? CMTimeGetSeconds(_currTime) / frameSeconds : 0.0;
    const std::shared_ptr<KWAudioBuffer> audio = source.getAudioRef(*b, frame);
    if (!audio) {
        _graphOutOfDate = false;
        return;
    }
    const double m = source.getMaxFrequency(*b);
    const double rate = s->getSettings().audioSampleRate;
    auto append = [&](int index, const Band& row) {
        // The quality is the centre divided by the bandwidth, so narrow bands get a high one: 1000
        // / (1414 - 707) is about 1.41 for an octave, 1000 / (1122 - 891) about 4.33 for a third.
        const double v = source.processGraphBand(*b, index, _currTime, *audio, row.centre,
                                                 row.centre / (row.high - row.low), rate);
        // Scaled by the source's maximum, so 3 with a maximum of 12 becomes 0.25 of the graph's
        // height. A maximum of zero or less leaves the value unscaled.
        _graphValues.push_back(m > 0 ? v / m : v);
    };
    // Ranges 1 to 3 each show one block of the third-octave table: range 2 gives rows 11 to 21,
    // centred on 160 to 1600 Hz. Other values, and range 0 without an energy store, use the octave
    // table.
    if (range >= 1 && range <= 3) {
        for (int k = 0; k < 11; ++k) {
            const int row = (range - 1) * 11 + k;
            append(row, thirdOctaveBands()[static_cast<std::size_t>(row)]);
        }
    } else {
        for (int k = 0; k < 11; ++k)
            append(k, octaveBands()[static_cast<std::size_t>(k)]);
    }
    _graphOutOfDate = false;
}

ui::Rect QVAudioBHGraphView::barRect(const ui::Rect& bar, int index, double v)
{
    if (v == 0)
        return ui::Rect();
    // Eleven bars share the width left after twelve gaps of 1.5, which make up the 18. A bar area
    // 238 wide gives bars of 20, with bar 0 starting at 2 and bar 1 at 23.5 from the left edge.
    const double w = (bar.width() - 18) / 11;
    return ui::Rect(bar.minX() + index * w + (index + 1) * 1.5 + 0.5, bar.minY(), w, v * bar.height());
}

void QVAudioBHGraphView::drawGraph(ui::Painter& painter, const ui::Rect& bar)
{
    if (_graphValues.empty())
        return;
    painter.save();
    painter.setFillColor(_isHUD ? ContextSpecificAdditions::qvAudioBHGraphViewBarHUDColor()
                                : ContextSpecificAdditions::qvAudioBHGraphViewBarInspectorColor());
    for (int i = 0; i <= 10 && i < static_cast<int>(_graphValues.size()); ++i) {
        const double v = _graphValues[static_cast<std::size_t>(i)];
        // A skipped value leaves its slot empty, and the other bars stay in place because the
        // position comes from the index.
        if (v == 0 || !std::isfinite(v))
            continue;
        painter.fillRect(barRect(bar, i, v));
    }
    painter.restore();
}

ui::Rect QVAudioBHGraphView::rectForLens(const ui::Rect& bounds) const
{
    QVAudioBehavior* b = behavior();
    if (!b)
        return ui::Rect();
    const QVAudioBHFrequencyAxis axis = QVAudioBHFrequencyAxis::of(*b);
    const double s = axis.scale(bounds.width(), true);
    const double xl = axis.x(b->getLowFrequencyChannel().getValueAsDouble(kCMTimeZero), s);
    const double xh = axis.x(b->getHighFrequencyChannel().getValueAsDouble(kCMTimeZero), s);
    const double floor = b->getFloorChannel().getValueAsDouble(kCMTimeZero);
    const double ceiling = b->getCeilingChannel().getValueAsDouble(kCMTimeZero);
    // Floor and ceiling are fractions of the height: with 100 high bounds, 0.2 and 0.9 give a lens
    // that starts 20 above the lower edge and is 70 high.
    return ui::Rect(bounds.minX() + xl, bounds.minY() + floor * bounds.height(), xh - xl,
                    (ceiling - floor) * bounds.height());
}

void QVAudioBHGraphView::drawLensAndFade(ui::Painter& painter, const ui::Rect& lens, const ui::Rect& bounds)
{
    QVAudioBHAccessoryView::drawUpright(
        painter, QVAudioBHAccessoryView::graphImage(_isHUD ? "M_AudioBehaviorGraph_Lens_HUD" : "M_AudioBehaviorGraph_Lens"),
        lens);
    ui::Path fade = ui::Path::rect(bounds);
    fade.append(ui::Path::rect(lens));
    // Under the even-odd rule a point inside both rectangles counts twice and so falls outside the
    // path. The fade therefore covers the bounds except for the lens, and an empty lens leaves
    // everything faded.
    fade.setFillRule(ui::Path::FillRule::evenOdd);
    // The clip and colours set from here on must not reach later drawing, so the painter's state
    // is saved and restored around them.
    painter.save();
    painter.setLineJoin(ui::LineJoin::round);
    painter.clip(fade);
    painter.setFillColor(_isHUD ? ContextSpecificAdditions::qvAudioBHGraphViewFadeHUDColor()
                                : ContextSpecificAdditions::qvAudioBHGraphViewFadeInspectorColor());
    painter.fill(fade);
    painter.restore();
}

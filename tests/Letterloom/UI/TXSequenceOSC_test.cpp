// The sequence behaviour's canvas control on a "HOUSE" layer of the text
// tool's viewer: its handles edit the behaviour's sequence channels (made
// parameters of the behaviour, once, in their own undo step, when a drag
// starts), the focused glyph is hit where the sequence values place it, the
// selection range shows each glyph's influence, custom sequencing draws the
// path of a hundred samples, and the end of a through sequence is evaluated
// without writing the behaviour.

#include "TextToolFixture.h"

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXSequenceParams.h>
#include <Letterloom/TXTextSequenceBehavior.h>
#include <Letterloom/TXTextSequenceBehavior_Factory.h>
#include <Letterloom/UI/TXOldSequenceOSC.h>
#include <Letterloom/UI/TXSequenceOSC.h>

#include "support/GLBlendChecks.h"
#include "support/GLRecorder.h"

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelScale3D.h>

#include <rasterine/Context.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace txsequenceosc_test {

using SB = TXSequenceBehavior;
using SC = TXSequenceChannels;

class TXSequenceOSCTest : public texttooltest::TextToolFixture {
protected:
    void SetUp() override
    {
        TextToolFixture::SetUp();
        click(0, 0);
        type("HOUSE");
        layer = tool->text();
        ASSERT_NE(layer, nullptr);
        layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer->getStyleList().front()->setSize(100);
        layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
        sequence = dynamic_cast<SB*>(TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
        ASSERT_NE(sequence, nullptr);
        sequence->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
        layer->addBehavior(sequence, nullptr);
        layer->doLayout(hostState());
        ASSERT_EQ(layer->getTextObjects().size(), 5u);
        endEvent();
        undo().removeAllActions();
        objects = std::make_unique<QVOSCObjectDelegate>(sequence->getRootChannel(), viewer.get(), viewer.get());
        layer->clearGlyphSelection();
        layer->addToGlyphSelection(2);
        layer->setFocusedGlyphSelection(2);
        control = std::make_unique<TXSequenceOSC>(viewer.get(), viewer.get(), objects.get(),
                                                  sequence->getRootChannel());
    }
    void TearDown() override
    {
        if (gl) {
            Rasterine::Context::clearCurrent();
            gl.reset();
        }
        control.reset();
        objects.reset();
        TextToolFixture::TearDown();
    }

    /// An OpenGL context current for the drawing passes.
    void drawable()
    {
        std::string why;
        ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
        gl = Rasterine::makeSharedContext();
        ASSERT_TRUE(gl->makeCurrent());
    }
    QVRenderState hostState() { return viewer->renderState() ? *viewer->renderState() : QVRenderState(); }
    std::shared_ptr<TXTextObject> glyph(unsigned i) { return layer->getTextObjectWithIndex(i); }
    QVChannelBase* channel(std::uint32_t id) { return sequence->getSequenceChannels().findChannel(id, 0, 0); }
    bool isParameter(std::uint32_t id) { return !channel(id)->testFlag(kQVChannelFlagHidden); }
    void set(std::uint32_t id, double value) { sequence->getParameter(id)->setValue(kCMTimeZero, value); }
    static KWVector3<double> apply(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& p)
    {
        double r[4];
        for (int i = 0; i < 4; ++i)
            r[i] = m(i, 0) * p.x + m(i, 1) * p.y + m(i, 2) * p.z + m(i, 3);
        return KWVector3<double>(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    }
    /// A point of glyph i's typographic frame (fractions fx, fy) placed by m.
    KWVector3<double> framePoint(const KWMatrix44Tmpl<double>& m, unsigned i, double fx, double fy)
    {
        const KWRect<double>& b = glyph(i)->getTypographicBounds();
        return apply(m, KWVector3<double>(b.x + fx * b.width, b.y + fy * b.height, 0));
    }
    /// A point of glyph i's frame placed by m that the control hits as
    /// part: the 3D tools at the focused glyph's pivot take presses before
    /// the glyphs under them.
    KWVector3<double> clearOfTheTools(const KWMatrix44Tmpl<double>& m, unsigned i, std::int32_t part)
    {
        for (const auto& [fx, fy] : {std::pair{0.5, 0.4}, {0.2, 0.6}, {0.8, 0.6}, {0.2, 0.3}, {0.8, 0.3}}) {
            const KWVector3<double> p = framePoint(m, i, fx, fy);
            if (control->hitCheck(at(ui::EventType::leftMouseDown, p.x, p.y)) == part)
                return p;
        }
        ADD_FAILURE() << "every point tried of glyph " << i << " lies under the 3D tools";
        return framePoint(m, i, 0.5, 0.4);
    }
    /// Glyph i with the sequence values neutral: where it rests.
    KWMatrix44Tmpl<double> restMatrix(unsigned i)
    {
        KWMatrix44Tmpl<double> m;
        glyph(i)->getTransformMatrixWithSequenceValues(m, QVRenderParams(hostState()), true, 0, 0, 0, 0, 0, 0, 1, 1,
                                                       1);
        return m;
    }
    KWMatrix44Tmpl<double> sequenceMatrix(unsigned i)
    {
        KWMatrix44Tmpl<double> m;
        control->getTransformMatrix(m, *glyph(i), QVRenderParams(hostState()), true);
        return m;
    }
    /// Makes the Position channel a parameter with the value (x, y, z).
    void placeBy(double x, double y, double z)
    {
        control->addParamToSequenceBH(SC::kPositionID);
        dynamic_cast<QVChannelPosition3D*>(channel(SC::kPositionID))->setPosition(kCMTimeZero, x, y, z);
        undo().removeAllActions();
    }

    TXTextInput* layer = nullptr;
    SB* sequence = nullptr;
    std::unique_ptr<QVOSCObjectDelegate> objects;
    std::unique_ptr<TXSequenceOSC> control;
    Rasterine::ContextPtr gl;
};

TEST_F(TXSequenceOSCTest, TheHandlesEditTheBehavioursOwnChannelsByIdentifier)
{
    ASSERT_EQ(control->getSequenceBehavior(), sequence);
    EXPECT_EQ(control->getElement(), layer);
    EXPECT_FALSE(control->isGlyphOSC());
    EXPECT_EQ(control->getTransformScope(), 0u);
    const std::shared_ptr<TXTextStyle> style = glyph(2)->styleRun->style;
    const struct {
        QVChannelBase* got;
        std::uint32_t id;
    } cases[] = {
        {control->getOffsetChannel(&style), SC::kPositionID},
        {control->getScaleChannel(&style), SC::kScaleID},
        {control->getRotationChannel(&style), SC::kRotationID},
        {control->getGlowScaleChannel(&style), SC::kGlowScaleID},
        {control->getGlowOffsetChannel(&style), SC::kGlowOffsetID},
        {control->getDropShadowDistanceChannel(&style), SC::kDropShadowDistanceID},
        {control->getDropShadowAngleChannel(&style), SC::kDropShadowAngleID},
        {control->getDropShadowScaleChannel(&style), SC::kDropShadowScaleID},
        {control->getFourCornerChannel(&style, 0), SC::kFaceFourCornerID},
        {control->getFourCornerChannel(&style, 1), SC::kFaceFourCornerID},
        {control->getFourCornerChannel(&style, 2), SC::kOutlineFourCornerID},
        {control->getFourCornerChannel(&style, 3), SC::kGlowFourCornerID},
        {control->getFourCornerChannel(&style, 4), SC::kDropShadowFourCornerID},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.got, nullptr) << c.id;
        EXPECT_EQ(c.got, channel(c.id)) << c.id;
    }
    // The loops visit the first selected glyph alone, and none without a selection.
    layer->addToGlyphSelection(4);
    EXPECT_EQ(control->getGlyphSelectionSize(), 1u);
    layer->clearGlyphSelection();
    EXPECT_EQ(control->getGlyphSelectionSize(), 0u);
    // The mode is the behaviour's own.
    for (std::uint32_t mode : {0u, 3u, 4u}) {
        set(SB::kOSCModeID, mode);
        EXPECT_EQ(control->getOSCMode(), mode);
    }
}

// Starting a drag makes the dragged channels parameters, each in its own
// undo step; a channel that is one already is left alone.
TEST_F(TXSequenceOSCTest, ADragsChannelsBecomeParametersOnceEachInTheirOwnUndoStep)
{
    const std::string name = QVLocalizedString(KWString("Undo Add Parameter To Custom Behavior")).toUTF8();
    // What the document is about to tell its observers.
    QVNotificationManager* notices = document.getDocument()->getNotificationManager();
    ASSERT_NE(notices, nullptr);
    const struct {
        std::uint32_t mode;
        std::vector<std::uint32_t> added;
    } cases[] = {
        {4, {SC::kDropShadowDistanceID, SC::kDropShadowAngleID}},
        {3, {SC::kGlowOffsetID}},
        {0, {SC::kPositionID}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        set(SB::kOSCModeID, c.mode);
        undo().removeAllActions();
        for (std::uint32_t id : c.added)
            ASSERT_FALSE(isParameter(id)) << id;
        notices->processNotifications();
        control->offsetWillChange();
        const std::uint32_t posted = notices->getPendingFlags();
        endEvent();
        for (std::uint32_t id : c.added)
            EXPECT_TRUE(isParameter(id)) << id;
        EXPECT_TRUE(sequence->isTextSequenceChannelEnabled(c.added.front(), 0, 0));
        ASSERT_EQ(undo().undoCount(), c.added.size());
        EXPECT_EQ(undo().undoActionName(), name);
        EXPECT_EQ(posted, 0x8000Cu) << "the behaviour's parameters changed";
        // Again: nothing more to add, nothing posted.
        notices->processNotifications();
        control->offsetWillChange();
        EXPECT_EQ(notices->getPendingFlags(), 0u);
        endEvent();
        EXPECT_EQ(undo().undoCount(), c.added.size());
    }
    // The other hooks add their own channels.
    control->scaleWillChange();
    control->rotationWillChange();
    set(SB::kOSCModeID, 2);
    control->fourCornerWillChange();
    endEvent();
    for (std::uint32_t id : {SC::kScaleID, SC::kRotationID, SC::kOutlineFourCornerID})
        EXPECT_TRUE(isParameter(id)) << id;
    EXPECT_FALSE(isParameter(SC::kFaceFourCornerID));
}

// A drag of the focused glyph in the canvas plane writes the behaviour's
// position: the add and the move are two undo steps, undone in turn.
TEST_F(TXSequenceOSCTest, DraggingTheFocusedGlyphWritesTheSequencePositionNotTheStyle)
{
    set(SB::kSequencingID, SB::kTo);
    const KWVector3<double> on = clearOfTheTools(restMatrix(2), 2, TXSequenceOSC::kSequenceGlyph);
    ASSERT_EQ(control->hitCheck(at(ui::EventType::leftMouseDown, on.x, on.y)), TXSequenceOSC::kSequenceGlyph);
    control->mouseDown(at(ui::EventType::leftMouseDown, on.x, on.y));
    for (int i = 1; i <= 3; ++i)
        control->mouseDragged(at(ui::EventType::leftMouseDragged, on.x, on.y + 10 * i));
    control->mouseUp(at(ui::EventType::leftMouseUp, on.x, on.y + 30));
    endEvent();
    KWVector3<double> p;
    dynamic_cast<QVChannelPosition3D*>(channel(SC::kPositionID))->getValue(kCMTimeZero, p.x, p.y, p.z);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 30, 1e-6);
    KWVector3<double> own;
    glyph(2)->styleRun->style->getOffsetChannel().getValue(kCMTimeZero, own.x, own.y, own.z);
    EXPECT_EQ(own, KWVector3<double>(0, 0, 0));
    ASSERT_EQ(undo().undoCount(), 2u);
    EXPECT_EQ(undo().undoActionName(),
              QVLocalizedString(KWString("Transform On Screen Control Undo Offset Change")).toUTF8());
    undo().undo();
    dynamic_cast<QVChannelPosition3D*>(channel(SC::kPositionID))->getValue(kCMTimeZero, p.x, p.y, p.z);
    EXPECT_EQ(p, KWVector3<double>(0, 0, 0));
    EXPECT_TRUE(isParameter(SC::kPositionID));
    undo().undo();
    EXPECT_FALSE(isParameter(SC::kPositionID));
}

// The focused glyph is hit where the sequence's full values place it.
// Beside the glyphs a press does nothing; on the placed glyph it reduces a
// selection without the focused glyph to that glyph.
TEST_F(TXSequenceOSCTest, TheFocusedGlyphIsHitWhereTheSequencePlacesIt)
{
    // At the start of a sequence to the target the glyphs are drawn at rest.
    set(SB::kSequencingID, SB::kTo);
    placeBy(0, 300, 0);
    const KWVector3<double> rest = framePoint(restMatrix(2), 2, 0.5, 0.5);
    EXPECT_NEAR(framePoint(sequenceMatrix(2), 2, 0.5, 0.5).y - rest.y, 300, 1e-6);
    const KWVector3<double> placed = clearOfTheTools(sequenceMatrix(2), 2, TXSequenceOSC::kSequenceGlyph);
    EXPECT_EQ(control->hitCheck(at(ui::EventType::leftMouseDown, rest.x, rest.y)), TXGlyphOSC::kOnGlyph);
    EXPECT_EQ(control->hitCheck(at(ui::EventType::leftMouseDown, placed.x, placed.y)),
              TXSequenceOSC::kSequenceGlyph);

    layer->clearGlyphSelection();
    layer->addToGlyphSelection(0);
    layer->addToGlyphSelection(4);
    const KWVector3<double> nowhere = framePoint(restMatrix(2), 2, 0.5, -2.0);
    ASSERT_EQ(control->hitCheck(at(ui::EventType::leftMouseDown, nowhere.x, nowhere.y)),
              TXGlyphOSC::kEmptyCanvas);
    control->mouseDown(at(ui::EventType::leftMouseDown, nowhere.x, nowhere.y));
    control->mouseUp(at(ui::EventType::leftMouseUp, nowhere.x, nowhere.y));
    endEvent();
    EXPECT_EQ(layer->getGlyphSelection(), (std::vector<std::uint32_t>{0, 4}));

    control->hitCheck(at(ui::EventType::leftMouseDown, placed.x, placed.y));
    control->mouseDown(at(ui::EventType::leftMouseDown, placed.x, placed.y));
    control->mouseUp(at(ui::EventType::leftMouseUp, placed.x, placed.y));
    endEvent();
    EXPECT_EQ(layer->getGlyphSelection(), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(undo().undoCount(), 0u);
}

// Position Options 1 on a text layer: the position values place the glyph
// times the character's position scale (its size over 100), here 0.5.
TEST_F(TXSequenceOSCTest, PositionOptionsOneScalesTheOffsetByTheCharactersPositionScale)
{
    layer->getStyleList().front()->setSize(50);
    layer->doLayout(hostState());
    ASSERT_EQ(layer->getTextObjects().size(), 5u);
    ASSERT_DOUBLE_EQ(layer->getSeqPosScaleForChar(glyph(2)->charIndex, kCMTimeZero), 0.5);
    placeBy(40, 100, 0);
    const struct {
        int options;
        double dx, dy;
    } rows[] = {{0, 40, 100}, {1, 20, 50}};
    for (const auto& r : rows) {
        set(SB::kPositionOptionsID, r.options);
        EXPECT_EQ(control->scalePositionByFontSize(), r.options == 1) << r.options;
        const KWVector3<double> rest = framePoint(restMatrix(2), 2, 0.5, 0.5);
        const KWVector3<double> placed = framePoint(sequenceMatrix(2), 2, 0.5, 0.5);
        EXPECT_NEAR(placed.x - rest.x, r.dx, 1e-6) << r.options;
        EXPECT_NEAR(placed.y - rest.y, r.dy, 1e-6) << r.options;
    }
}

TEST_F(TXSequenceOSCTest, TheSelectionRangeShowsEachGlyphsInfluenceTimesTheSelectionColour)
{
    set(SB::kSequencingID, SB::kTo);
    set(SB::kSelectionColorID, 0.5);
    QVRenderState state = hostState();
    state.setTime(CMTimeMake(150, 30));
    KWMatrix44Tmpl<double> V;
    viewer->getWorldToView(V);
    drawable();
    set(SB::kDrawSelectionID, 0);
    control->drawSelectionRange(state, V);
    EXPECT_TRUE(control->selectionRange().empty());
    set(SB::kDrawSelectionID, 1);
    control->drawSelectionRange(state, V);
    ASSERT_EQ(control->selectionRange().size(), 5u);
    bool partly = false;
    for (unsigned i = 0; i < 5; ++i) {
        const double influence = sequence->getInfluence(state.getTime(), glyph(i)->charIndex);
        partly = partly || (influence > 0 && influence < 1);
        EXPECT_FLOAT_EQ(control->selectionRange()[i].alpha, static_cast<float>(influence * 0.5)) << i;
        // The box is the glyph's frame as rendered, in whole view pixels.
        KWMatrix44Tmpl<double> G;
        glyph(i)->getTransformMatrix(G, QVRenderParams(state), true, true, 0, 0, nullptr);
        const KWVector3<double> bottomLeft = apply(V * G, KWVector3<double>(glyph(i)->getTypographicBounds().x,
                                                                            glyph(i)->getTypographicBounds().y, 0));
        EXPECT_NEAR(control->selectionRange()[i].corners[3].x, bottomLeft.x, 0.5 + 1e-6) << i;
        EXPECT_NEAR(control->selectionRange()[i].corners[3].y, bottomLeft.y, 0.5 + 1e-6) << i;
    }
    EXPECT_TRUE(partly) << "halfway through, the sweep covers part of the text";
    {
        // One quad per glyph in white at its alpha, blended over the canvas
        // (which draws its controls with blending off); the state comes back.
        plexa::test::GLRecorder gl;
        control->drawSelectionRange(state, V);
        EXPECT_EQ(gl.primitives().size(), 5u);
        const auto colours = gl.named("color4f");
        ASSERT_EQ(colours.size(), 5u);
        for (unsigned i = 0; i < 5; ++i) {
            EXPECT_EQ(colours[i].args[0], 1.0) << i;
            EXPECT_FLOAT_EQ(static_cast<float>(colours[i].args[3]), control->selectionRange()[i].alpha) << i;
        }
        plexa::test::expectBlendedInSavedColourState(gl);
    }
}

// In custom sequencing each glyph plays the behaviour's keys at its own
// delayed time, and the path is a hundred samples over the duration.
TEST_F(TXSequenceOSCTest, CustomSequencingPlacesTheGlyphAtItsOwnTimeAlongAHundredSamples)
{
    set(SB::kSequencingID, SB::kCustom);
    set(SB::kSpreadID, 0);
    placeBy(0, 0, 0);
    // Keys on the position's Y: 0 at the start, 200 a second later.
    auto* y = dynamic_cast<QVChannel*>(dynamic_cast<QVChannelFolder*>(channel(SC::kPositionID))->getChild(1));
    ASSERT_NE(y, nullptr);
    y->setInterpolation(1);
    y->getCurve()->setKeyframe(kCMTimeZero, 0.0);
    y->getCurve()->setKeyframe(CMTimeMake(30, 30), 200.0);
    undo().removeAllActions();

    QVRenderState state = hostState();
    state.setTime(CMTimeMake(15, 30));
    const std::unique_ptr<QVRenderState> same = control->getRenderState(state, glyph(3).get(), false);
    EXPECT_EQ(CMTimeCompare(same->getTime(), state.getTime()), 0);
    const std::unique_ptr<QVRenderState> own = control->getRenderState(state, glyph(3).get(), true);
    CMTime k0 = kCMTimeZero, k1 = kCMTimeZero;
    sequence->getKeyframeExtent(k0, k1);
    ASSERT_GT(CMTimeCompare(k1, k0), 0);
    // Within the keys' extent the glyph's own time; outside it, the end it passed.
    CMTime expected = sequence->getCustomAnimationTime(state.getTime(), glyph(3)->charIndex);
    if (CMTimeCompare(expected, k0) < 0)
        expected = k0;
    if (CMTimeCompare(expected, k1) > 0)
        expected = k1;
    EXPECT_EQ(CMTimeCompare(own->getTime(), expected), 0);

    drawable();
    control->draw();
    const auto& samples = control->customPathSamples();
    ASSERT_EQ(samples.size(), 100u);
    EXPECT_EQ(control->customPath().size(), 99u);
    // The first sample is the glyph at the start, the path rises with the key.
    QVRenderState start = hostState();
    start.setTime(kCMTimeZero);
    KWMatrix44Tmpl<double> G;
    glyph(2)->getTransformMatrix(G, QVRenderParams(start), true, true, 0, 0, nullptr);
    double px = 0, py = 0, pz = 0;
    glyph(2)->getPivot(&px, &py, &pz, hostState().getTime());
    const KWVector3<double> first = apply(G, KWVector3<double>(px, py, pz));
    EXPECT_NEAR(samples.front().x, first.x, 1e-6);
    EXPECT_NEAR(samples.front().y, first.y, 1e-6);
    EXPECT_GT(samples.back().y, samples.front().y + 1);
}

// In custom sequencing the focused glyph's box is drawn only with a
// variance; a behaviour of no duration draws no path.
TEST_F(TXSequenceOSCTest, ACustomSequenceDrawsItsBoxOnlyWithAVarianceAndNoPathWithoutADuration)
{
    set(SB::kSequencingID, SB::kCustom);
    drawable();
    set(SB::kVarianceID, 0);
    control->draw();
    EXPECT_EQ(control->customPathSamples().size(), 100u);
    EXPECT_TRUE(control->glyphBox().empty()) << "no variance, no box";
    set(SB::kVarianceID, 0.5);
    control->draw();
    EXPECT_EQ(control->glyphBox().size(), 4u);
    sequence->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, kCMTimeZero));
    control->draw();
    EXPECT_TRUE(control->customPathSamples().empty());
    EXPECT_TRUE(control->customPath().empty());
}

// The variance line of a through sequence ends where the inverted form
// ends; working it out writes nothing to the behaviour (no undo step, the
// Sequencing channel never changes), so no render thread sees another mode.
TEST_F(TXSequenceOSCTest, TheThroughSequencesEndIsWorkedOutWithoutWritingTheBehaviour)
{
    placeBy(0, 100, 0);
    set(SB::kVarianceID, 0.5);
    set(SB::kSequencingID, SB::kThrough);
    undo().removeAllActions();
    QVChannel* sequencing = sequence->getParameter(SB::kSequencingID);
    const CMTime T = CMTimeSubtract(CMTimeMake(300, 30), scene()->getFrameDuration());
    QVRenderState end = hostState();
    end.setTime(T);
    double px = 0, py = 0, pz = 0;
    glyph(2)->getPivot(&px, &py, &pz, hostState().getTime());
    const auto endOfMode = [&](int mode) {
        sequencing->setValue(kCMTimeZero, mode);
        KWMatrix44Tmpl<double> G;
        glyph(2)->getTransformMatrix(G, QVRenderParams(end), true, true, 0, 0, nullptr);
        sequencing->setValue(kCMTimeZero, SB::kThrough);
        return apply(G, KWVector3<double>(px, py, 0));
    };
    const KWVector3<double> inverted = endOfMode(SB::kThroughInverted);
    const KWVector3<double> through = endOfMode(SB::kThrough);
    ASSERT_GT(std::abs(inverted.y - through.y), 1.0);
    undo().removeAllActions();

    drawable();
    control->draw();
    endEvent();
    ASSERT_EQ(control->varianceLine().size(), 1u);
    EXPECT_NEAR(control->varianceEnd().x, inverted.x, 1e-6);
    EXPECT_NEAR(control->varianceEnd().y, inverted.y, 1e-6);
    EXPECT_EQ(sequencing->getValueAsInt(kCMTimeZero), SB::kThrough);
    EXPECT_FALSE(sequencing->isAnimated());
    EXPECT_EQ(undo().undoCount(), 0u);
    // The offset line joins the glyph's rest place to its sequence place.
    ASSERT_EQ(control->offsetLine().size(), 1u);
    const KWVector2<double>& a = control->offsetLine()[0].from;
    const KWVector2<double>& b = control->offsetLine()[0].to;
    EXPECT_NEAR(b.y - a.y, 100, 1e-6);
    EXPECT_EQ(control->glyphBox().size(), 4u);
}

// The older sequence behaviour's control draws carets at its selection's
// and spread's bounds: one line where the spread begins with the selection,
// none with Random on or outside the behaviour's time.
// What the 3D tools read of a glyph: with the sequence control the
// sequence's values, without it the style's; the scale's Z is 0 either way.
TEST_F(TXSequenceOSCTest, TheGlyphTransformInfoReportsTheSequenceValuesAndAZeroDepthScale)
{
    placeBy(5, 6, 7);
    dynamic_cast<QVChannelScale3D*>(channel(SC::kScaleID))->setValue(kCMTimeZero, 2, 3, 4);
    glyph(2)->styleRun->style->getOffsetChannel().setPosition(kCMTimeZero, 1, 2, 3);
    const TXGlyphTransformInfo sequenced = control->getGlyphTransformInfo(glyph(2), hostState());
    EXPECT_EQ(sequenced.getPosition(), KWVector3<double>(5, 6, 7));
    EXPECT_EQ(sequenced.getScale(), KWVector3<double>(2, 3, 0));
    const TXGlyphTransformInfo plain(glyph(2), viewer.get(), hostState(), nullptr);
    EXPECT_EQ(plain.getPosition(), KWVector3<double>(1, 2, 3));
    EXPECT_EQ(plain.getScale().z, 0.0);
    // Its local-to-world is the control's sequence transform; world-to-view the viewer's.
    KWMatrix44Tmpl<double> a, b;
    sequenced.getLocalToWorld(a);
    QVRenderState whole = hostState();
    whole.localTransformOnly = 0;
    control->getTransformMatrix(b, *glyph(2), QVRenderParams(whole), true);
    KWMatrix44Tmpl<double> v, w;
    TXGlyphTransformInfo copy = sequenced;
    copy.getWorldToView(v);
    viewer->getWorldToView(w);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(a(r, c), b(r, c), 1e-9);
            EXPECT_NEAR(v(r, c), w(r, c), 1e-9);
        }
}

TEST_F(TXSequenceOSCTest, TheOlderSequencesControlDrawsItsBoundsAsCarets)
{
    auto* old = dynamic_cast<TXTextSequenceBehavior*>(
        TXTextSequenceBehavior_Factory::_instance->createBehavior(KWString("Old"), 0));
    ASSERT_NE(old, nullptr);
    layer->addBehavior(old, nullptr);
    old->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    TXSequenceParams& p = old->getParams();
    p.getSelectChan()->setValue(kCMTimeZero, TXSequenceParams::kCharacters);
    p.getOffsetBehaviorChan()->setValue(kCMTimeZero, TXSequenceParams::kManual);
    p.getSpreadChan()->setValue(kCMTimeZero, 1.0);
    p.getOffsetChan()->setValue(kCMTimeZero, 0.5);
    layer->doLayout(hostState());
    QVOSCObjectDelegate delegate(old->getRootChannel(), viewer.get(), viewer.get());
    TXOldSequenceOSC carets(viewer.get(), viewer.get(), &delegate, old->getRootChannel());
    EXPECT_TRUE(carets.drawsInFilmSpace());
    ASSERT_EQ(carets.getSequenceBehavior(), old);
    drawable();
    carets.draw();
    const CMTime t = viewer->getTime();
    const unsigned b0 = p.getSelectionBegin(t), b1 = p.getSelectionEnd(t);
    const unsigned s0 = p.getSpreadBegin(t), s1 = p.getSpreadEnd(t);
    std::vector<unsigned> expected = {b0, b1};
    if (s0 != b0)
        expected.push_back(s0);
    if (s1 != b1)
        expected.push_back(s1);
    std::vector<unsigned> drawn;
    for (const TXOldSequenceOSC::Caret& c : carets.carets())
        drawn.push_back(c.offset);
    EXPECT_EQ(drawn, expected);
    ASSERT_FALSE(carets.carets().empty());
    EXPECT_FALSE(carets.carets().front().spread);
    EXPECT_GT(carets.carets().front().top.y, carets.carets().front().bottom.y);
    // The selection's carets in white, the spread's in white at 0.3.
    const ui::Color selection = ContextSpecificAdditions::qvTXOldSequenceOSCSelectionColor();
    const ui::Color spread = ContextSpecificAdditions::qvTXOldSequenceOSCSpreadColor();
    EXPECT_EQ(selection, ui::Color::rgb(1, 1, 1, 1));
    EXPECT_NEAR(spread.red, 1, 1e-9);
    EXPECT_NEAR(spread.green, 1, 1e-9);
    EXPECT_NEAR(spread.blue, 1, 1e-9);
    EXPECT_NEAR(spread.alpha, 0.3, 1e-9);
    {
        // One run of lines, each caret a pair of vertices after its colour:
        // the selection's bounds in white, the spread's in white at 0.3.
        plexa::test::GLRecorder gl;
        carets.draw();
        ASSERT_GT(carets.carets().size(), 2u) << "the spread has a bound of its own here";
        const auto lines = gl.primitives();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].mode, static_cast<unsigned>(Rasterine::GLenums::kLines));
        EXPECT_EQ(lines[0].vertices.size(), 2 * carets.carets().size());
        const auto colours = gl.named("color4f");
        ASSERT_EQ(colours.size(), carets.carets().size());
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const double alpha = carets.carets()[i].spread ? 0.3 : 1.0;
            ASSERT_EQ(colours[i].args.size(), 4u);
            EXPECT_EQ(colours[i].args[0], 1.0) << i;
            EXPECT_EQ(colours[i].args[1], 1.0) << i;
            EXPECT_EQ(colours[i].args[2], 1.0) << i;
            EXPECT_NEAR(colours[i].args[3], alpha, 1e-7) << i;
        }
        EXPECT_EQ(gl.named("pushMatrix").size(), 1u);
        EXPECT_EQ(gl.named("popMatrix").size(), 1u);
        // The lines blend over the canvas (which draws its controls with
        // blending off), so the spread's 0.3 shows; the state comes back.
        plexa::test::expectBlendedInSavedColourState(gl);
    }

    p.getRandomChan()->setValue(kCMTimeZero, 1.0);
    carets.draw();
    EXPECT_TRUE(carets.carets().empty()) << "Random on";
    p.getRandomChan()->setValue(kCMTimeZero, 0.0);
    old->getRootChannel()->setTimeExtent(KWTimeRange(CMTimeMake(600, 30), CMTimeMake(30, 30)));
    carets.draw();
    EXPECT_TRUE(carets.carets().empty()) << "outside the behaviour's time";
}

} // namespace txsequenceosc_test

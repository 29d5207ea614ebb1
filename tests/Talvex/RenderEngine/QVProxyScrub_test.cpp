/*
 * Checks how a measured frame rate turns into a reduced scrubbing resolution. The rendering
 * technology supplies the threshold and the switches, computeScale turns a rate into a step, and
 * ingest keeps that step while its predicate reports a scrub. The scale and quality getters then
 * answer from what ingest last stored, so a test has to ingest before it reads them.
 */
#include <Talvex/RenderEngine/QVProxyScrub.h>

#include <gtest/gtest.h>

namespace {

VxRenderingTechnology pxTechnology(int threshold, bool disabled = false, bool adaptiveDisabled = false)
{
    VxRenderingTechnology t;
    t.setProxyResFPSThreshold(threshold);
    t.setDisableProxyScrub(disabled);
    t.setDisableAdaptiveProxyScrub(adaptiveDisabled);
    return t;
}

const KWVector2<float> kPxFull{1.0f, 1.0f};

// The flag is captured by value, so the predicate stays valid after this function returns.
auto pxScrubbing(bool on)
{
    return [on] { return on; };
}

} // namespace

TEST(QVProxyScrub, QuarterStepsAgainstTheThreshold)
{
    const QVProxyScrub proxy(pxTechnology(30));
    const struct {
        float rate;
        float scale;
    } cases[] = {{5, 0.25f}, {10, 0.25f}, {20, 0.5f}, {29, 0.75f}, {30, 1.0f}, {60, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_FLOAT_EQ(proxy.computeScale(c.rate).x, c.scale);
        EXPECT_FLOAT_EQ(proxy.computeScale(c.rate).y, c.scale);
        EXPECT_FLOAT_EQ(proxy.getScale(c.rate, kPxFull).x, c.scale);
    }
    // A resolution the user already lowered passes through.
    EXPECT_FLOAT_EQ(proxy.getScale(10, {0.5f, 0.5f}).x, 0.5f);
    // Without a threshold the scale stays full.
    EXPECT_FLOAT_EQ(QVProxyScrub(pxTechnology(0)).computeScale(10).x, 1.0f);
}

TEST(QVProxyScrub, TheScaleNeverRisesDuringOneScrub)
{
    QVProxyScrub proxy(pxTechnology(30));
    proxy.ingest(10, kPxFull, pxScrubbing(true));
    EXPECT_FLOAT_EQ(proxy.getScale().x, 0.25f);
    // On its own a rate of 60 would give 1.0, but the 0.25 reached earlier in this scrub is held,
    // so the picture does not jump between resolutions.
    proxy.ingest(60, kPxFull, pxScrubbing(true));
    EXPECT_FLOAT_EQ(proxy.getScale().x, 0.25f);
    EXPECT_TRUE(proxy.shouldProxy());
    // The predicate turning false ends the scrub and drops the held step.
    proxy.ingest(60, kPxFull, pxScrubbing(false));
    EXPECT_FLOAT_EQ(proxy.getScale().x, 1.0f);
    EXPECT_FALSE(proxy.isActive());
    EXPECT_FALSE(proxy.shouldProxy());
    // A new scrub starts from any step.
    proxy.ingest(20, kPxFull, pxScrubbing(true));
    EXPECT_FLOAT_EQ(proxy.getScale().y, 0.5f);
    // The smaller of the caller's scale and the proxy's wins: 0.4 stays below 0.5, while 0.8 is
    // brought down to it.
    EXPECT_FLOAT_EQ(proxy.getScaleX(0.4f), 0.4f);
    EXPECT_FLOAT_EQ(proxy.getScaleY(0.8f), 0.5f);
    // The override proxies whatever the predicate says.
    proxy.ingest(60, kPxFull, pxScrubbing(false));
    // The ingest just before ended the last scrub; otherwise its 0.5 would still cap the 0.75
    // expected below.
    proxy.setOverride(true);
    proxy.ingest(29, kPxFull, pxScrubbing(false));
    EXPECT_FLOAT_EQ(proxy.getScale().x, 0.75f);
}

TEST(QVProxyScrub, QualityGettersFollowTheProxy)
{
    struct Case {
        const char* name;
        VxRenderingTechnology tech;
        float rate;
        bool scrub;
        float scale;
        bool proxied;
    };
    // Scrubbing alone does not proxy: the step must also be below full. With adaptive scaling off,
    // the rate no longer matters and even 60 gives 0.25; with the proxy off, even 5 leaves full
    // scale.
    const Case cases[] = {
        {"three quarters", pxTechnology(30), 29, true, 0.75f, true},
        {"back at full", pxTechnology(30), 29, false, 1.0f, false},
        {"full rate while pxScrubbing", pxTechnology(30), 60, true, 1.0f, false},
        {"adaptive off", pxTechnology(30, false, true), 60, true, 0.25f, true},
        {"proxy off", pxTechnology(30, true), 5, true, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own proxy, because a step held from the case before would limit this
        // one.
        QVProxyScrub proxy(c.tech);
        proxy.ingest(c.rate, kPxFull, pxScrubbing(c.scrub));
        EXPECT_FLOAT_EQ(proxy.getScale().x, c.scale);
        EXPECT_EQ(proxy.shouldProxy(), c.proxied);
        // While proxied, the caller's quality is replaced by 0 and its switches by false;
        // otherwise they come back unchanged.
        EXPECT_EQ(proxy.getScrubQuality(3), c.proxied ? 0 : 3);
        EXPECT_EQ(proxy.getScrubTextQuality(2), c.proxied ? 0 : 2);
        EXPECT_EQ(proxy.getScrubHighQualityResampling(true), !c.proxied);
        EXPECT_EQ(proxy.getScrubShapeAntialiasing(true), !c.proxied);
        EXPECT_EQ(proxy.get3DIntersectionAntialiasing(true), !c.proxied);
    }
    // couldProxy answers from the technology alone, before any rate was ingested.
    EXPECT_FALSE(QVProxyScrub(pxTechnology(30, true)).couldProxy());
    EXPECT_TRUE(QVProxyScrub(pxTechnology(30)).couldProxy());
}

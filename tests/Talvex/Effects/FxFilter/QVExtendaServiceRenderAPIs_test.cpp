// A plug-in in its own process asks the host, while it renders, about its
// lights, its times, the colour gamut and keyframes: it must get what the host's own
// objects answer in this process. The service test plug-in asks the
// questions of RenderQuestions.h in its process and hands back what it was
// told; the tests ask the same questions of the filter's host objects here
// (inside a light access, as a render opens one) and compare every answer.

#include "../EffectTestKit.h"
#include "../../RenderEngine/FilterSourceTestKit.h"
#include "../../../plugins/RenderQuestions.h"

#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/QVFxLightingAPIHandler.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/RenderEngine/QVVxNbFilter.h>

#include <cmtime/KWTimeRange.h>
#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugInService.h>
#include <kernwell/KWRenderModel.h>

#include <gtest/gtest.h>

#include <string>

namespace servicerenderapistest {

using Role = QVExtendaAPIManager::Role;
using renderquestions::Answers;
constexpr const char* kQuestionsUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A0B";

/// The names and numbers of `answers` that start with `prefix`.
Answers startingWith(const Answers& answers, const std::string& prefix)
{
    Answers some;
    for (const auto& [name, value] : answers)
        if (name.rfind(prefix, 0) == 0)
            some[name] = value;
    return some;
}

/// Collects a plug-in's dynamic properties.
class Collector : public FxPropertySink {
public:
    void setBool(const char* key, bool value) override { answers[key] = value ? 1 : 0; }
    void setNumber(const char* key, double value) override { answers[key] = value; }
    Answers answers;
};

class ServiceRenderAPIsTest : public fxtest::EffectTest {
protected:
    ServiceRenderAPIsTest()
    {
        ADNPlugInService::stopAll();
        ADNAddonry::sharedAddonry().reset();
        ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
        _scene = _document.getScene();
        _scene->getSettings().setFrameRate(25, false);
    }
    ~ServiceRenderAPIsTest() override
    {
        ADNPlugInService::stopAll();
        ADNAddonry::sharedAddonry().reset();
    }

    /// A group holding a spot light, a point light and a layer with the
    /// questioning filter, as a service.
    QVFxFilter* build()
    {
        QVSceneNode* group = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Group"), 0);
        _scene->addRootNodeBefore(group, nullptr);
        QVSceneNode* layer = _app.createSceneNode(fxtest::classOf("QVLayer_Factory"), KWString("Layer"), 0);
        group->addDescendantBefore(layer, nullptr);
        const QVSceneSettings& settings = _scene->getSettings();
        struct Light {
            const char* name;
            int type;
            double intensity;
        };
        for (const Light& l : {Light{"Spot", 3, 0.75}, Light{"Point", 2, 1.5}}) {
            QVLight* light = QVLight::create(KWString(l.name), 0);
            group->addDescendantBefore(light, nullptr);
            light->setTimeExtent(KWTimeRange(kCMTimeZero, settings.getTimeForFrame(settings.duration)));
            light->getTypeChannel().setInitialValue(l.type);
            light->getIntensityChannel().setInitialValue(l.intensity);
        }
        auto* factory = dynamic_cast<QVFxFilter_Factory*>(
            QVFactories::getInstance().findFactory(fxtest::classOf("QVFxFilter_Factory")));
        EXPECT_NE(factory, nullptr);
        auto* filter = dynamic_cast<QVFxFilter*>(factory->createEffect(KWString(kQuestionsUUID), 0, 0, false));
        EXPECT_NE(filter, nullptr);
        layer->addEffect(filter, nullptr);
        filter->getRootChannel()->setTimeExtent(KWTimeRange{CMTimeMake(0, 25), CMTimeMake(100, 25)}, true);
        EXPECT_NE(filter->getPlugInObject(), nullptr);
        EXPECT_TRUE(filter->isXPCBasedPlugin());
        return filter;
    }

    /// Renders frame `frame` of the filter over a small box (the plug-in
    /// asks its questions meanwhile) and answers what it was told.
    Answers renderAndRead(QVFxFilter* filter, int frame)
    {
        KWPtr<filtertest::BoxSource> source(
            new filtertest::BoxSource(KWRect<int>(0, 0, 4, 4), NBVec4f{0.25f, 0.5f, 0.75f, 1.0f}));
        QVRenderParams params;
        params.setTime(CMTimeMake(frame, 25));
        KWPtr<QVVxNbFilter> node(new QVVxNbFilter(filter, params, false));
        node->setInput(source.get());
        filtertest::CPUParameters cpu;
        VxAgent agent(cpu.p, true);
        EXPECT_TRUE(agent.getNimbrel(node.get()));
        return told(filter);
    }

    static Answers told(QVFxFilter* filter)
    {
        Collector collector;
        FxError error{};
        FxTime t{};
        EXPECT_TRUE(filter->getPlugInObject()->dynamicProperties(collector, t, &error));
        return collector.answers;
    }

    /// The same questions asked of the filter's host objects here, at frame
    /// `frame`, inside a light access of that frame.
    static Answers askedHere(QVFxFilter* filter, int frame)
    {
        auto* lighting = filter->getAPIObject<QVFxLightingAPIHandler>(static_cast<int>(Role::lighting));
        EXPECT_NE(lighting, nullptr);
        Answers answers;
        if (!lighting)
            return answers;
        const CMTime time = CMTimeMake(frame, 25);
        FxTime renderTime;
        renderTime.frame = filter->getParameterHandler().mediaTimeToFrame(time);
        lighting->beginLightAccess(QVRenderState(time));
        renderquestions::askDuringRender(filter->getAPIManager(), renderTime, answers);
        lighting->endLightAccess();
        return answers;
    }

    QVDocument _document{false};
    QVScene* _scene = nullptr;
};

TEST_F(ServiceRenderAPIsTest, APlugInInItsOwnProcessGetsTheSameLightsAsInProcess)
{
    QVFxFilter* filter = build();
    const Answers got = renderAndRead(filter, 3);
    const Answers want = askedHere(filter, 3);
    const Answers lights = startingWith(got, "light");
    EXPECT_EQ(lights, startingWith(want, "light"));

    // What the answers are, checked on their own too.
    ASSERT_EQ(got.count("lights"), 1u);
    EXPECT_EQ(got.at("lights"), 2.0);
    EXPECT_EQ(got.at("lights2"), 2.0);
    const double time = filter->getParameterHandler().mediaTimeToFrame(CMTimeMake(3, 25)) + 0.25;
    for (const char* form : {"1", "2"}) {
        SCOPED_TRACE(form);
        const std::string spot = std::string("light0.") + form + ".";
        EXPECT_EQ(got.at(spot + "1.ok"), 1.0);
        EXPECT_EQ(got.at(spot + "1.kind"), double(FxLightInfo::kSpot));
        EXPECT_EQ(got.at(spot + "1.intensity"), 0.75);
        EXPECT_EQ(got.at(spot + "1.timeKind"), 1.0);
        EXPECT_EQ(got.at(spot + "1.time"), time) << "the plug-in's own time, as a frame number";
        EXPECT_EQ(got.at(spot + "0.timeKind"), 2.0) << "time kind 0 becomes 2";
        EXPECT_EQ(got.at(spot + "2.time"), time);
        EXPECT_EQ(got.at(std::string("light1.") + form + ".2.kind"), double(FxLightInfo::kPoint));
        EXPECT_EQ(got.at(std::string("light1.") + form + ".2.intensity"), 1.5);
        // An index past the end: error 5, the record left as the plug-in made it.
        const std::string past = std::string("light2.") + form + ".1.";
        EXPECT_EQ(got.at(past + "ok"), 0.0);
        EXPECT_EQ(got.at(past + "code"), 5.0);
        EXPECT_EQ(got.count(past + "description=Light index 2 is invalid in lightInfoForLightAtTime"), 1u);
        EXPECT_EQ(got.at(past + "kind"), 77.0);
        EXPECT_EQ(got.at(past + "time"), -123.0);
        EXPECT_EQ(got.at(past + "shadows"), 1.0);
    }

    // Outside a render: error 12, in both processes.
    filter->getPlugInObject()->pushButton(1);
    const Answers outside = startingWith(told(filter), "outside.");
    Answers outsideHere;
    renderquestions::askOutsideRender(filter->getAPIManager(), outsideHere);
    EXPECT_EQ(outside, outsideHere);
    EXPECT_EQ(outside.at("outside.code"), 12.0);
    // The plug-in is named by its record's display name.
    EXPECT_EQ(outside.count("outside.description=Plug-In:Test Service Render Questions made a call to "
                            "lightInfoForLightAtTime without first calling [-FxLightingAPI beginLightAccess]"),
              1u);
}

TEST_F(ServiceRenderAPIsTest, TheTimesOfEveryFormAreTheSameAsInProcessAtEachRate)
{
    QVFxFilter* filter = build();
    struct Case {
        double rate;
        bool ntsc;
        double numerator, denominator;
    };
    const Case cases[] = {{29.97, true, 30000, 1001}, {25.0, false, 15000, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        _scene->getSettings().setFrameRate(c.rate, c.ntsc);
        const Answers got = startingWith(renderAndRead(filter, 2), "timing.");
        const Answers want = startingWith(askedHere(filter, 2), "timing.");
        EXPECT_EQ(got, want);
        ASSERT_EQ(got.count("timing.fpsNumerator"), 1u);
        EXPECT_EQ(got.at("timing.fpsNumerator"), c.numerator);
        EXPECT_EQ(got.at("timing.fpsDenominator"), c.denominator);
        EXPECT_EQ(got.at("timing.frameDuration"), 1.0) << "a plug-in on frame time";
        EXPECT_EQ(got.at("timing.startOfImage77"), -999.0) << "nothing written for a missing parameter";
        EXPECT_EQ(got.at("timing.imageFromTimeline7"), 7.0) << "a missing parameter gives its time back";
        EXPECT_EQ(got.at("timing.inputBFromTimeline7"), -1.0) << "no transitions: the invalid time";
        EXPECT_EQ(got.at("timing.startOfInputA"), -999.0) << "nothing written";
        // 16 of the FxTime form, 2 of the transitions', 2 of the rate.
        EXPECT_EQ(got.size(), 18u);
    }
}

TEST_F(ServiceRenderAPIsTest, TheColourGamutIsAnsweredFromWhatTheHostSentAlsoAfterARestart)
{
    QVFxFilter* filter = build();
    _scene->setWorkingGamut(1);
    _scene->setRenderModel(KWRenderModel(0));
    Answers got = startingWith(renderAndRead(filter, 1), "gamut.");
    Answers want = startingWith(askedHere(filter, 1), "gamut.");
    EXPECT_EQ(got, want);
    ASSERT_EQ(got.size(), 33u);
    EXPECT_EQ(got.at("gamut.primaries"), 1.0) << "a wide gamut";
    EXPECT_NEAR(got.at("gamut.toYCbCr.00"), 0.2627, 1e-6);
    EXPECT_EQ(got.at("gamut.toYCbCr.33"), 1.0);
    EXPECT_EQ(got.at("gamut.toRGB.30"), 0.0);

    // A new process: the restarted session is sent the answers again (the
    // plug-in's process would otherwise answer the identity).
    const auto record = ADNAddonry::sharedAddonry().plugInWithUUID(kQuestionsUUID);
    ASSERT_NE(record, nullptr);
    ADNPlugInService& service = ADNPlugInService::forPlugIn(*record);
    const std::uint64_t restarts = service.restartCount();
    service.reestablishConnection(service.channel());
    EXPECT_EQ(service.restartCount(), restarts + 1);
    got = startingWith(renderAndRead(filter, 1), "gamut.");
    EXPECT_EQ(got, want);

    // A change of the scene's gamut reaches the process before the next render.
    _scene->setRenderModel(KWRenderModel(1));
    got = startingWith(renderAndRead(filter, 1), "gamut.");
    want = startingWith(askedHere(filter, 1), "gamut.");
    EXPECT_EQ(got, want);
    EXPECT_EQ(got.at("gamut.primaries"), 0.0) << "a render model of type 1: the standard gamut";
    EXPECT_NEAR(got.at("gamut.toYCbCr.00"), 0.2126, 1e-6);
}

TEST_F(ServiceRenderAPIsTest, KeyframeQueriesInItsOwnProcessGetTheAnswersOfTheHostsObjects)
{
    QVFxFilter* filter = build();
    const Answers got = startingWith(renderAndRead(filter, 1), "keyframe.");
    Answers want;
    renderquestions::askKeyframes(filter->getAPIManager(), want);
    EXPECT_EQ(got, want);
    // Two parameters, two channels, two indexes; 16 answers each.
    EXPECT_EQ(got.size(), 8u * 16u);
    for (const char* at : {"1.0.0.", "77.3.5."}) {
        SCOPED_TRACE(at);
        for (const char* query : {"channels.", "keyframes.", "info."}) {
            const std::string prefix = std::string("keyframe.") + query + at;
            EXPECT_EQ(got.at(prefix + "ok"), 0.0) << query;
            EXPECT_EQ(got.at(prefix + "code"), double(kExtendaError_Unsupported)) << query;
            EXPECT_EQ(got.count(prefix + "description=" + ExtendaAPIHandler::kNoKeyframesText), 1u) << query;
        }
        EXPECT_EQ(got.at(std::string("keyframe.channels.") + at + "count"), 0.0) << "the 99 mark overwritten";
        EXPECT_EQ(got.at(std::string("keyframe.keyframes.") + at + "count"), 0.0);
        const std::string info = std::string("keyframe.info.") + at;
        EXPECT_EQ(got.at(info + "timeKind"), 2.0);
        EXPECT_EQ(got.at(info + "time"), 0.0);
        EXPECT_EQ(got.at(info + "value"), 0.0);
        EXPECT_EQ(got.at(info + "interpolation"), 0.0);
        EXPECT_EQ(got.at(std::string("keyframe.null.") + at + "ok"), 0.0);
    }
}

} // namespace servicerenderapistest

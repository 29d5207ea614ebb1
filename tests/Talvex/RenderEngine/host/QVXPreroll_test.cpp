// The host's playback requests: preroll, rate and frame scheduling reach the
// scene's media nodes with parameters prepared from the request, through a
// stub element that records what it was handed.

#include "../../CompositorObject/QVSceneCanvasTestKit.h"

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <reelbase/RBPrerollSync.h>
#include <reelbase/RBSVContext.h>
#include <reelbase/RBScheduleToken.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qvxpreroll_test {

using qvcanvastest::CallLog;

/// What a media node was handed by one request.
struct Seen {
    // Name of the override that made the entry, so a test can tell from the order of entries which
    // request arrived when.
    std::string operation;
    CMTime time{};
    bool cpu = false;
    int virtualScreen = 0;
    bool renderFields = false;
    std::uint32_t fieldMode = 0;
    bool hasPixelTransform = false;
    // Row 0, column 3 of the matrix, copied even when hasPixelTransform is false, so it means
    // something only together with that flag.
    double pixelTransform03 = 0;
    bool hasProcessControl = false;
    KWColorSpaceHandle outputSpace;
    KWColorSpaceHandle workingSpace;
    double rate = 0;
    // Borrowed pointer kept for comparing addresses; it stays null for every operation but
    // prerollBegin.
    RBPrerollSync* sync = nullptr;
    QVTokenRequestList requests;
};

// Each recording override goes through note(), which turns the parameters into a Seen entry, and
// then adds the argument that only this call has. A setRate with -1.0 thus leaves one entry with
// operation "setRate" and rate -1.0.
class RecordingElement : public qvcanvastest::Stub<QVElement> {
public:
    // Both pointers are borrowed. They point at fixture members, which still exist while the
    // fixture's destructor body frees the document.
    RecordingElement(CallLog* log, std::vector<Seen>* seen) : Stub("recorder", log), _seen(seen) {}

    std::int64_t prerollBegin(const QVRenderParams& params, FLFrameRequest&, double rate, RBPrerollSync* sync) override
    {
        // The reference points into the vector, so rate and sync have to be filled in before
        // another entry is appended.
        Seen& s = note("prerollBegin", params);
        s.rate = rate;
        s.sync = sync;
        return 0;
    }
    std::int64_t prerollEnd(const QVRenderParams& params, FLFrameRequest&) override
    {
        note("prerollEnd", params);
        return 0;
    }
    std::int64_t setRate(const QVRenderParams& params, FLFrameRequest&, double rate) override
    {
        note("setRate", params).rate = rate;
        return 0;
    }
    std::int64_t scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests, FLFrameRequest&,
                                QVScheduleTokenList* tokens) override
    {
        // The list is copied, so the test can examine it after the request has returned.
        note("scheduleTokens", params).requests = requests;
        // A null list is accepted and gets no token. Otherwise requests must not be empty, because
        // the new token starts at the time of its first entry.
        if (tokens)
            tokens->push_back(new RBScheduleToken(requests.front().first, kCMTimeZero));
        return 0;
    }

    // The graph-node calls build the scene's render graph: the element is
    // asked with the parameters the request was prepared with.
    bool isActiveAtTime(const CMTime&, bool, bool, bool) const override { return true; }
    // The builder and the state are left untouched: the recorder adds nothing to the graph and
    // only shows which parameters it was asked with.
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder&, QVRenderGraphState&) override
    {
        note("buildRenderGraph", params);
    }

private:
    // Takes a snapshot of the parameters, since the reference may not outlive the call. The
    // returned entry is valid until the next push_back, which may move the vector's storage.
    Seen& note(const char* operation, const QVRenderParams& params)
    {
        // What the parameters don't carry keeps its default: rate 0, sync null, requests empty.
        Seen s;
        s.operation = operation;
        s.time = params.getTime();
        s.cpu = params.getRenderingTechnology().getIsCPU();
        s.virtualScreen = params.getVirtualScreen();
        s.renderFields = params.getRenderFields();
        s.fieldMode = params.getFieldRenderingMode();
        s.hasPixelTransform = params.hasPixelTransform();
        s.pixelTransform03 = params.getPixelTransform()[0][3];
        s.hasProcessControl = params.getProcessControl() != nullptr;
        s.outputSpace = params.getOutputColorSpace();
        s.workingSpace = params.getWorkingColorSpace();
        _seen->push_back(s);
        return _seen->back();
    }
    std::vector<Seen>* _seen;
};

// Makes a time of value / timescale seconds: seconds(90, 30) is 3 s. The epoch stays 0 from the
// initialisation.
CMTime seconds(std::int64_t value, std::int32_t timescale)
{
    CMTime time{};
    time.value = value;
    time.timescale = timescale;
    // Without the valid flag the time would count as invalid, whatever value and timescale say.
    time.flags = QVX_TIME_VALID;
    return time;
}

// Sets up a library session with one new document whose scene holds the recorder as a root node.
// Tests call the host functions on doc and read what reached the node from seen.
class QVXPrerollTest : public ::testing::Test {
protected:
    QVXPrerollTest()
    {
        // Drops log output during the test; the previous sink is kept so that the destructor can
        // put it back.
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&_interaction);
        EXPECT_EQ(QVXInitialize(), QVX_SUCCESS);
        EXPECT_EQ(QVXNewDocument(&doc), QVX_SUCCESS);
        // A constructor can't use the ASSERT macros, so a failed setup leaves recorder null and
        // each test checks that first.
        if (doc && doc->document->getScene()) {
            recorder = new RecordingElement(&log, &seen);
            doc->document->getScene()->addRootNodeBefore(recorder, nullptr);
        }
    }
    ~QVXPrerollTest() override
    {
        // A new document was never counted as loaded: free it without the count.
        QVXFreeDocument(doc, 1, 0);
        // Teardown runs opposite to setup: document, library, interaction, log sink. The
        // interaction is uninstalled before the member it points to is destroyed.
        QVXCleanup();
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
    }

    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
    QVXDocumentRef* doc = nullptr;
    CallLog log;
    std::vector<Seen> seen;
    RecordingElement* recorder = nullptr;
};

TEST_F(QVXPrerollTest, PrerollEndAndRateArePreparedAtTimeZeroWhateverThePlayhead)
{
    ASSERT_NE(recorder, nullptr);
    RBPrerollSync sync;
    // 90/30 is 3 s. This request has a time of its own, while the two after it take no time
    // argument.
    EXPECT_EQ(QVXPrerollBegin(doc, seconds(90, 30), 2.0, &sync, 1, 0, 1.0f, 1.0f, 0, 3, 0), QVX_SUCCESS);
    EXPECT_EQ(QVXSetRate(doc, -1.0, 1, 0, 1.0f, 1.0f, 0, 3, 0), QVX_SUCCESS);
    EXPECT_EQ(QVXPrerollEnd(doc, 1, 0, 1.0f, 1.0f, 0, 3, 0), QVX_SUCCESS);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].operation, "prerollBegin");
    // CMTimeCompare compares the moments, not the fields, so 90/30 and 3/1 count as equal.
    EXPECT_EQ(CMTimeCompare(seen[0].time, seconds(3, 1)), 0);
    EXPECT_EQ(seen[0].rate, 2.0);
    EXPECT_EQ(seen[0].sync, &sync);
    EXPECT_EQ(seen[1].operation, "setRate");
    EXPECT_EQ(seen[1].rate, -1.0);
    EXPECT_EQ(seen[2].operation, "prerollEnd");
    // Entries 1 and 2 are setRate and prerollEnd; entry 0 is left out because it carries the 3 s
    // of its request.
    for (int i : {1, 2})
        EXPECT_EQ(CMTimeCompare(seen[i].time, kCMTimeZero), 0) << seen[i].operation;
    for (const Seen& s : seen) {
        // Processor renders with the handle's process control.
        EXPECT_TRUE(s.cpu) << s.operation;
        EXPECT_EQ(s.virtualScreen, 0) << s.operation;
        EXPECT_TRUE(s.hasProcessControl) << s.operation;
        EXPECT_FALSE(s.hasPixelTransform) << s.operation;
    }
}

TEST_F(QVXPrerollTest, ScheduleFrameHandsTheSceneOneRequestOfExactlyItsTime)
{
    ASSERT_NE(recorder, nullptr);
    // The context is counted: the test holds one reference through both calls and gives it up with
    // release() at the end, never with delete.
    RBSVContext* context = new RBSVContext;
    ASSERT_EQ(context->locationHint, -1);
    KWMatrix44Tmpl<double> transform;
    // Goes into the one matrix element that note() copies, so the value can be followed to the
    // node.
    transform[0][3] = 12.5;
    std::vector<RBScheduleToken*> tokens;
    EXPECT_EQ(QVXScheduleFrame(doc, seconds(7, 24), 1, 0, 1.0f, 1.0f, transform, 0, context, &tokens), QVX_SUCCESS);
    ASSERT_EQ(seen.size(), 1u);
    const Seen& s = seen[0];
    // A request pairs a time with a list of times; for a single frame both hold 7/24 and nothing
    // else.
    ASSERT_EQ(s.requests.size(), 1u);
    EXPECT_EQ(CMTimeCompare(s.requests[0].first, seconds(7, 24)), 0);
    ASSERT_EQ(s.requests[0].second.size(), 1u);
    EXPECT_EQ(CMTimeCompare(s.requests[0].second[0], seconds(7, 24)), 0);
    // Location hint -1: a processor render on virtual screen -1.
    EXPECT_TRUE(s.cpu);
    EXPECT_EQ(s.virtualScreen, -1);
    EXPECT_TRUE(s.hasPixelTransform);
    EXPECT_EQ(s.pixelTransform03, 12.5);
    // The scene's tokens come back to the caller.
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(CMTimeCompare(tokens[0]->getStart(), seconds(7, 24)), 0);
    // The tokens handed back belong to the caller, so the test deletes the one that the recorder
    // allocated.
    for (RBScheduleToken* token : tokens)
        delete token;

    // A hint names the graphics processor to render on.
    seen.clear();
    context->locationHint = 0;
    // The same context is used again with only the hint changed, and a null token list is
    // accepted.
    EXPECT_EQ(QVXScheduleFrame(doc, seconds(1, 24), 1, 0, 1.0f, 1.0f, transform, 0, context, nullptr), QVX_SUCCESS);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].cpu);
    EXPECT_EQ(seen[0].virtualScreen, 0);
    context->release();
}

TEST_F(QVXPrerollTest, GraphNodeRequestsArePreparedFromTheHostContext)
{
    ASSERT_NE(recorder, nullptr);
    const KWColorSpaceHandle working = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
    const KWColorSpaceHandle output = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB);
    ASSERT_TRUE(working && output);
    // The two spaces must differ, or the checks below could not tell the working space from the
    // output space.
    ASSERT_FALSE(KWColorSpaceHandle::isSameColorSpace(working, output));
    // The first fields are put into the context, the last three are expected at the node. Three
    // rows, each with and without inputs, make six requests.
    struct Case {
        const char* what;
        int locationHint;
        int effectOutputSpace;
        bool cpu;
        int virtualScreen;
        KWColorSpaceHandle output;
    };
    const Case cases[] = {
        // No hint: the processor, screen -1; no effect space: the working space.
        {"processor, working output", -1, 0, true, -1, working},
        // The effect's own output space.
        {"processor, effect output", -1, KWColorSpaceCache::kSRGB, true, -1, output},
        // A hint names the graphics processor: a GL render on that screen.
        {"graphics processor 0", 0, KWColorSpaceCache::kSRGB, false, 0, output},
    };
    for (const Case& c : cases) {
        for (bool withInputs : {false, true}) {
            seen.clear();
            // A fresh context for each pass keeps the settings of one row from reaching the next.
            RBSVContext* context = new RBSVContext;
            context->workingSpace = KWColorSpaceCache::kLinearRec709;
            context->locationHint = c.locationHint;
            context->effectOutputSpace = c.effectOutputSpace;
            NBRef<NBNode> node;
            const KWMatrix44Tmpl<double> identity;
            int answer = 0;
            if (withInputs) {
                // With every map empty, this entry point has to prepare the same parameters as the
                // one without inputs.
                const std::map<unsigned, NBRef<NBNode>> inputs;
                const std::map<unsigned, unsigned> ids;
                const std::map<unsigned, KWRect<double>> rects;
                const std::map<unsigned, KWMatrix44Tmpl<double>> transforms;
                answer = QVXGetFrameAsNimbrelNodeWithInputs(doc, kCMTimeZero, inputs, ids, rects, transforms, 1, 0,
                                                            1.0f, 1.0f, 1.0f, 0, identity, 0, context, nullptr, node);
            } else {
                answer = QVXGetFrameAsNimbrelNode(doc, kCMTimeZero, 1, 0, 1.0f, 1.0f, identity, 0, context, nullptr,
                                                  node);
            }
            // Released before the checks, because a failing ASSERT leaves the test at once and
            // would skip it.
            context->release();
            EXPECT_EQ(answer, QVX_SUCCESS) << c.what << " " << withInputs;
            ASSERT_FALSE(seen.empty()) << c.what << " " << withInputs;
            // The last entry is taken because the number of calls is left open; only an empty list
            // is an error.
            const Seen& s = seen.back();
            EXPECT_EQ(s.operation, "buildRenderGraph");
            EXPECT_EQ(s.cpu, c.cpu) << c.what << " " << withInputs;
            EXPECT_EQ(s.virtualScreen, c.virtualScreen) << c.what << " " << withInputs;
            EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(s.workingSpace, working)) << c.what << " " << withInputs;
            EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(s.outputSpace, c.output)) << c.what << " " << withInputs;
        }
    }
}

TEST_F(QVXPrerollTest, FieldModeTwoCarriesFieldsAndTheMode)
{
    ASSERT_NE(recorder, nullptr);
    // The 2 is the field mode, passed as 0 in the other tests.
    EXPECT_EQ(QVXSetRate(doc, 1.0, 1, 2, 1.0f, 1.0f, 0, 3, 0), QVX_SUCCESS);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].fieldMode, 2u);
    // A new document's export settings allow fields.
    EXPECT_TRUE(seen[0].renderFields);
}

TEST_F(QVXPrerollTest, InvalidHandlesAnswerSevenAndAskNobody)
{
    QVXDocumentRef empty;
    RBPrerollSync sync;
    const KWMatrix44Tmpl<double> identity;
    // The cast gives both list elements one type; a bare nullptr beside &empty would not let the
    // compiler deduce the list.
    for (QVXDocumentRef* handle : {static_cast<QVXDocumentRef*>(nullptr), &empty}) {
        EXPECT_EQ(QVXPrerollBegin(handle, kCMTimeZero, 1.0, &sync, 1, 0, 1.0f, 1.0f, 0, 3, 0), QVX_INVALID_ARGUMENT);
        EXPECT_EQ(QVXPrerollEnd(handle, 1, 0, 1.0f, 1.0f, 0, 3, 0), QVX_INVALID_ARGUMENT);
        EXPECT_EQ(QVXSetRate(handle, 1.0, 1, 0, 1.0f, 1.0f, 0, 3, 0), QVX_INVALID_ARGUMENT);
        EXPECT_EQ(QVXScheduleFrame(handle, kCMTimeZero, 1, 0, 1.0f, 1.0f, identity, 0, nullptr, nullptr), QVX_INVALID_ARGUMENT);
    }
    // Here the document is valid and only the 9999, where the other calls pass 3, gets the request
    // refused.
    EXPECT_EQ(QVXSetRate(doc, 1.0, 1, 0, 1.0f, 1.0f, 0, 9999, 0), QVX_INVALID_ARGUMENT);
    // None of the nine refused calls, four for each handle and this last one, reached the node.
    EXPECT_TRUE(seen.empty());
}

} // namespace qvxpreroll_test

// The host render interface on several host threads: two threads render two
// documents while a third keeps setting their abort functions (which never
// ask for a stop). Every frame renders whole, and the same frame of each
// document comes out the same every time; and one thread renders while
// another sets a template's published values and fills another's drop zones.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>

#include <kernwell/KWString.h>
#include <kernwell/KWVector2.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace qvxrenderinterfaceconcurrent_test {

// Joins the test data directory, "/../../samples/" and the name as plain text, so
// "hello/hello.plxn" is looked up in a samples folder two levels above the test data. Nothing
// checks that the file exists; a wrong name first shows as a failed load.
std::string sample(const char* name)
{
    return std::string(PLEXA_TEST_DATA_DIR "/../../samples/").append(name);
}

int neverAbort()
{
    return 0;
}

// Gives the same answer as neverAbort but is a second function, so the setter hands over a
// different pointer each round while the rendering should behave the same.
int neverAbortEither()
{
    return 0;
}

/// The bytes of a frame record.
std::vector<unsigned char> bytesOf(const _QVXBitmap& frame)
{
    std::vector<unsigned char> bytes;
    for (int y = 0; y < frame.height; ++y) {
        // Rows start bytesPerRow apart, but only the first 4 * width bytes are pixels. With a
        // width of 3 and 16 bytes per row, 12 bytes are copied and 4 skipped. Padding must stay
        // out of the result, as its content could make two equal frames compare as different.
        const auto* row = static_cast<const unsigned char*>(frame.pixels) + y * frame.bytesPerRow;
        bytes.insert(bytes.end(), row, row + 4 * frame.width);
    }
    return bytes;
}

TEST(QVXRenderInterfaceConcurrentTest, TwoHostThreadsRenderWhileAThirdSetsTheirAbortFunctions)
{
    const rt::Log::Sink sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    rt::ScriptedInteraction interaction;
    // The interaction is a local installed by address, so it has to be uninstalled at the end of
    // the test, before it goes out of scope.
    rt::Interaction::install(&interaction);
    ASSERT_EQ(QVXInitialize(), QVX_SUCCESS);
    QVXDocumentRef* documents[2] = {nullptr, nullptr};
    ASSERT_EQ(QVXLoadDocument(sample("hello/hello.plxn").c_str(), &documents[0], nullptr, 0, 0), QVX_SUCCESS);
    ASSERT_EQ(QVXLoadDocument(sample("render/layers2d.plxn").c_str(), &documents[1], nullptr, 0, 0), QVX_SUCCESS);

    constexpr int kFrames = 3;
    // Starts at one count per host thread, before any thread runs, so the setter cannot see zero
    // until both hosts have finished their last frame.
    std::atomic<int> rendering{2};
    // Each host writes only its own row of results and frames, and this thread reads them only
    // after the joins, so neither array needs a lock.
    int results[2][kFrames] = {};
    std::vector<unsigned char> frames[2][kFrames];
    std::vector<std::thread> hosts;
    for (int d = 0; d < 2; ++d) {
        // The index d is captured by value because the loop changes it while the threads run. The
        // rest is captured by reference and outlives the threads, which are joined below.
        hosts.emplace_back([&, d] {
            for (int i = 0; i < kFrames; ++i) {
                CMTime time{};
                // Frames 0, 1 and 2 fall at 0/30, 5/30 and 10/30 of a second.
                time.value = 5 * i;
                time.timescale = 30;
                time.flags = QVX_TIME_VALID;
                _QVXBitmap* frame = nullptr;
                results[d][i] = QVXGetFrameAsBitmap(documents[d], 0, 0, 0, 3, 0, 0.5f, 0.5f, time, &frame);
                // With no frame handed out, the stored bytes stay empty. The result code is kept
                // either way and checked after the joins.
                if (frame)
                    frames[d][i] = bytesOf(*frame);
                QVXFreeBitmap(frame);
            }
            rendering.fetch_sub(1);
        });
    }
    std::thread setter([&] {
        int round = 0;
        while (rendering.load() > 0) {
            // Both documents get the same function within a round: neverAbortEither on even
            // rounds, neverAbort on odd ones.
            for (QVXDocumentRef* doc : documents)
                EXPECT_EQ(QVXSetAbortFunction(doc, (round & 1) ? &neverAbort : &neverAbortEither), QVX_SUCCESS);
            ++round;
            std::this_thread::yield();
        }
    });
    for (std::thread& host : hosts)
        host.join();
    // The setter ends by itself once both hosts have counted down, so it is joined after them.
    setter.join();

    // Each frame again on this thread alone: the same bytes.
    for (int d = 0; d < 2; ++d) {
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_EQ(results[d][i], 0) << d << " " << i;
            CMTime time{};
            time.value = 5 * i;
            time.timescale = 30;
            time.flags = QVX_TIME_VALID;
            _QVXBitmap* frame = nullptr;
            // Asks with the same arguments as the host thread did, since any difference could
            // change the bytes. The assertion stops the test before the frame is dereferenced if
            // the render fails.
            ASSERT_EQ(QVXGetFrameAsBitmap(documents[d], 0, 0, 0, 3, 0, 0.5f, 0.5f, time, &frame), QVX_SUCCESS);
            EXPECT_EQ(bytesOf(*frame), frames[d][i]) << d << " " << i;
            QVXFreeBitmap(frame);
        }
    }
    QVXFreeDocument(documents[0], 1, 1);
    QVXFreeDocument(documents[1], 1, 1);
    // The engine stops only after both documents are freed, and while the interaction and the
    // silent log are still in place.
    QVXCleanup();
    rt::Interaction::install(nullptr);
    rt::Log::setSink(sink);
}

TEST(QVXRenderInterfaceConcurrentTest, OneThreadRendersWhileAnotherSetsATemplatesValues)
{
    const rt::Log::Sink sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    ASSERT_EQ(QVXInitialize(), QVX_SUCCESS);
    QVXDocumentRef* rendered = nullptr;
    QVXDocumentRef* edited = nullptr;
    ASSERT_EQ(QVXLoadDocument(sample("hello/hello.plxn").c_str(), &rendered, nullptr, 0, 0), QVX_SUCCESS);
    // The card lies in the test data directory itself, not among the samples, so sample() cannot
    // build its path.
    const std::string card =
        std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/host/published-card.plxn");
    ASSERT_EQ(QVXLoadDocument(card.c_str(), &edited, nullptr, 0, 0), QVX_SUCCESS);
    // A template whose drop zones the editor fills meanwhile.
    QVXDocumentRef* zones = nullptr;
    ASSERT_EQ(QVXLoadDocument(sample("media/dropzones.plxn").c_str(), &zones, nullptr, 0, 0), QVX_SUCCESS);
    std::uint32_t zoneIDs[2] = {0, 0};
    // Exactly two zones are required, because the next lines read indices 0 and 1 into an array of
    // two.
    ASSERT_EQ(QVXDropZoneCount(zones), 2);
    ASSERT_EQ(QVXGetDropZone(zones, 0, &zoneIDs[0]), QVX_SUCCESS);
    ASSERT_EQ(QVXGetDropZone(zones, 1, &zoneIDs[1]), QVX_SUCCESS);
    const std::string stills[2] = {sample("media/count_0001.png"), sample("media/frame.png")};

    constexpr int kFrames = 3;
    std::atomic<bool> done{false};
    std::vector<unsigned char> frames[kFrames];
    int results[kFrames] = {};
    std::thread host([&] {
        for (int i = 0; i < kFrames; ++i) {
            CMTime time{};
            time.value = 5 * i;
            time.timescale = 30;
            time.flags = QVX_TIME_VALID;
            _QVXBitmap* frame = nullptr;
            results[i] = QVXGetFrameAsBitmap(rendered, 0, 0, 0, 3, 0, 0.5f, 0.5f, time, &frame);
            if (frame)
                frames[i] = bytesOf(*frame);
            QVXFreeBitmap(frame);
        }
        // Set after the last frame, so the editor keeps changing its documents for as long as this
        // thread renders.
        done.store(true);
    });
    std::thread editor([&] {
        int round = 0;
        // At least a few rounds, however fast the frames are.
        while (!done.load() || round < 4) {
            // Alternates the published colour between (0, 0, 1) on even rounds and (1, 0, 0) on
            // odd ones, so each round sets a new value.
            const double v = (round & 1) ? 1.0 : 0.0;
            EXPECT_EQ(QVXSetPublishedRGBColor(edited, KWString("Card Colour"), v, 0.0, 1.0 - v), QVX_SUCCESS);
            // The second corner's x runs through 10, 11, 12, 13 and 14 and starts over, so the
            // triangle differs from the one of the round before.
            std::vector<KWVector2<double>> vertices{{-10.0, -10.0}, {10.0 + round % 5, -10.0}, {0.0, 10.0}};
            EXPECT_EQ(QVXSetShapeVertices(edited, &vertices), QVX_SUCCESS);
            EXPECT_EQ(QVXSetShapeRGBColor(edited, v, v, v), QVX_SUCCESS);
            // The lowest bit of the round picks the zone and the next bit the still, so rounds 0
            // to 3 give zone 0 the first still, zone 1 the first, zone 0 the second and zone 1 the
            // second. The minimum of four rounds thus covers every pairing.
            const std::uint32_t zone = zoneIDs[round & 1];
            EXPECT_EQ(QVXSetDropZoneFootage(zones, zone, stills[(round >> 1) & 1].c_str(), -1, 0.0, 0.0), QVX_SUCCESS);
            EXPECT_EQ(QVXSetDropZoneZoom(zones, zone, 1.0, 1.0), QVX_SUCCESS);
            // On rounds 2, 5, 8 and so on, the zone just filled gets a second footage call in the
            // same round.
            if (round % 3 == 2) {
                EXPECT_EQ(QVXSetDropZoneFootage(zones, zone, "", -1, 0.0, 0.0), QVX_SUCCESS);
            }
            ++round;
        }
    });
    host.join();
    editor.join();

    // The rendered document is untouched by the other's edits.
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(results[i], 0) << i;
        CMTime time{};
        time.value = 5 * i;
        time.timescale = 30;
        time.flags = QVX_TIME_VALID;
        _QVXBitmap* frame = nullptr;
        ASSERT_EQ(QVXGetFrameAsBitmap(rendered, 0, 0, 0, 3, 0, 0.5f, 0.5f, time, &frame), QVX_SUCCESS);
        // These frames are rendered after the editor has ended, so a difference would mean that
        // its edits, or the rendering alongside them, had changed the picture.
        EXPECT_EQ(bytesOf(*frame), frames[i]) << i;
        QVXFreeBitmap(frame);
    }
    QVXFreeDocument(rendered, 1, 1);
    QVXFreeDocument(edited, 1, 1);
    QVXFreeDocument(zones, 1, 1);
    QVXCleanup();
    rt::Interaction::install(nullptr);
    rt::Log::setSink(sink);
}

} // namespace qvxrenderinterfaceconcurrent_test

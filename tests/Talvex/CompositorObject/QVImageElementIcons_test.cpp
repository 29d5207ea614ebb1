// The icon an image element shows in the layers and media lists: a still, an
// image sequence, a movie, or the missing-object mark, chosen from the
// footage it holds.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>

#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <footloom/FLTestClip.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qvimageelementiconstest {

using qvnodetest::NodeTestScene;
using Icon = QVImageElement::ListIcon;

// Tests which list icon an image element picks, in two ways. The first test binds footage to an
// element in a scene and reads back the colour name, the grey name and the number, so it covers
// the path from footage to icon. The second hands made-up facts straight to the static
// chooseListIcon, which needs no scene, and so pins which fact wins when several hold at once.
// Both walk a table whose labels go into the failure trace.
const std::string kMedia = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/");

KWURL urlOf(const std::string& path) { return KWURL(KWString::fromUTF8(path)); }

TEST(QVImageElementIcons, ChoiceFollowsFootage)
{
    // How a row's footage comes about: not at all, by opening a file that must succeed or must
    // fail, or by a clip built in memory with one frame or several.
    enum class Binding { none, file, missingFile, memoryStill, memoryFrames };
    struct Row {
        const char* what;
        Binding binding;
        std::string media; // a file under samples/media
        bool dropZone;
        // The tail shared by both icon names: "Movie" expects M_LayersList_ObjectIconColor-Movie
        // and M_LayersList_ObjectIconGrey-Movie.
        const char* suffix;
        std::uint32_t id;
    };
    const Row rows[] = {
        {"a still", Binding::file, "frame.png", false, "Image", 6},
        {"a layered still", Binding::file, "layers.psd", false, "Image", 6},
        {"a document", Binding::file, "pages.pdf", false, "Image", 6},
        {"an image sequence", Binding::file, "count_[0001-0008].png", false, "ImageSequence", 5},
        {"a movie", Binding::file, "count24.mov", false, "Movie", 4},
        {"a file gone missing", Binding::missingFile, "no-such-picture.png", false, "MissingObject", 18},
        {"no footage", Binding::none, "", false, "MissingObject", 18},
        {"an empty drop zone", Binding::none, "", true, "MissingObject", 18},
        {"a drop zone holding a still", Binding::file, "frame.png", true, "Image", 6},
        {"a drop zone holding a movie", Binding::file, "count24.mov", true, "Movie", 4},
        // Media served from memory has no file to read: its clip tells.
        {"a still from memory", Binding::memoryStill, "", false, "Image", 6},
        {"frames from memory", Binding::memoryFrames, "", false, "Movie", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh scene for each row, so the IDs 7701 and 7702 can be used again and no footage
        // carries over from the row before.
        NodeTestScene scene(nullptr, CMTimeMake(1, 30));
        auto* element = new QVImageElement(nullptr, "element", 7702);
        scene.addRootNodeBefore(element, nullptr);
        if (row.dropZone)
            element->setIsDropZone(1);
        // A row without footage never calls setFootage, so its element is read just as it was
        // built, or as an empty drop zone.
        if (row.binding != Binding::none) {
            auto* footage = new QVFootage(nullptr, "media", 7701);
            scene.addRootNodeBefore(footage, nullptr);
            switch (row.binding) {
            case Binding::file:
                // An assertion, because the icon of footage that failed to open would say nothing
                // about the kind of media.
                ASSERT_EQ(footage->openURL(urlOf(kMedia + row.media), false, false), kFLNoErr);
                break;
            case Binding::missingFile:
                // The open has to fail and the footage has to remember the file as missing. The
                // footage is still bound to the element below, so this row reaches icon 18 by
                // another path than the rows without footage.
                EXPECT_NE(footage->openURL(urlOf(kMedia + row.media), false, false), kFLNoErr);
                ASSERT_TRUE(footage->getIsFileMissing());
                break;
            case Binding::memoryStill:
            case Binding::memoryFrames: {
                // Not named as a sequence nor read as one: several
                // frames make a movie.
                auto clip = std::make_shared<FLTestClip>(KWURL(KWString("memory-clip")));
                // The frame count is the only difference between the two memory rows: 1 frame must
                // give Image, 12 frames Movie.
                clip->setVideo(64, 36, row.binding == Binding::memoryFrames ? 12 : 1, CMTimeMake(1, 30));
                footage->setClip(clip);
                break;
            }
            case Binding::none: break;
            }
            // Bound only after the footage has its media, since the icon depends on what the
            // footage holds.
            element->setFootage(footage, false, 0);
        }
        EXPECT_EQ(element->getIconName().toUTF8(), std::string("M_LayersList_ObjectIconColor-") + row.suffix);
        EXPECT_EQ(element->getIconNameBW().toUTF8(), std::string("M_LayersList_ObjectIconGrey-") + row.suffix);
        EXPECT_EQ(element->getIconID(), row.id);
    }
}

// The rows show the precedence: missing footage or a missing file beats everything, then the
// sequence flag, then a frame count above one for a sequence clip or for no clip at all, and only
// then what the reader says.
TEST(QVImageElementIcons, EachTestTakesItsTurn)
{
    using Facts = QVImageElement::ListIconFacts;
    struct Row {
        const char* what;
        // Filled by position in the order given above the rows. Swapping two bool fields of
        // ListIconFacts would still compile but would quietly test other facts.
        Facts facts;
        Icon want;
    };
    // hasFootage, fileMissing, clipFlaggedSequence, hasClip, clipIsSequence, frames, hasReader, readerIsMovie
    const Row rows[] = {
        {"no footage", {false, false, false, false, false, 0, true, false}, Icon::missingObject},
        {"missing file, even of a sequence", {true, true, true, true, true, 8, true, false}, Icon::missingObject},
        {"flagged as a sequence, one frame", {true, false, true, true, true, 1, true, false}, Icon::imageSequence},
        {"flagged as a sequence, no reader", {true, false, true, true, false, 1, false, false}, Icon::imageSequence},
        {"a sequence clip of several frames", {true, false, false, true, true, 8, true, false}, Icon::imageSequence},
        {"a sequence clip of one frame", {true, false, false, true, true, 1, true, false}, Icon::image},
        {"no clip, several frames", {true, false, false, false, false, 8, false, false}, Icon::imageSequence},
        {"no clip, one frame, no reader", {true, false, false, false, false, 1, false, false}, Icon::missingObject},
        {"a movie of several frames", {true, false, false, true, false, 240, true, true}, Icon::movie},
        {"a movie of one frame", {true, false, false, true, false, 1, true, true}, Icon::movie},
        {"a still", {true, false, false, true, false, 1, true, false}, Icon::image},
        {"a clip no reader handles", {true, false, false, true, false, 1, false, false}, Icon::missingObject},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // For example, a clip that is a sequence but unflagged gives imageSequence with 8 frames
        // and image with 1, while the flag alone gives imageSequence even with 1 frame and no
        // reader.
        EXPECT_EQ(QVImageElement::chooseListIcon(row.facts), row.want);
    }
}

} // namespace qvimageelementiconstest

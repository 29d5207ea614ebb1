// The audio timeline's list: the audio iterator walks the tracks of the
// scene's audio layer (never the master track), a track's children are its
// shown behaviours, and drops on the list take audio media only.

#include "../CompositorObject/ElementTestSupport.h"
#include "QVMediaAudioTestDocument.h"

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/UI/QVLayerAudioIterator.h>
#include <Talvex/UI/QVTimelineAudioLayerCoordinator.h>
#include <Talvex/UI/QVTimelineAudioNodeWrapper.h>
#include <Talvex/UI/QVTimelineViewAudio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace timelineaudiolist_test {

class TimelineAudioList : public qvmediaaudiotest::MediaAudioTestDocument {
protected:
    TimelineAudioList()
    {
        voice = addTrack("Voice");
        music = addTrack("Music");
        loop.runUntilIdle();
    }
    QVBehavior* behave(QVSceneNode* owner, const char* name)
    {
        QVBehavior* b = app.createBehavior(elementtest::classOf("QVShapeBehavior_Factory"), KWString(name), 0);
        owner->addBehavior(b, nullptr);
        return b;
    }
    static std::vector<std::string> names(QVLayerAudioIterator it)
    {
        std::vector<std::string> out;
        for (; !it.atEnd(); ++it)
            out.push_back((*it)->getName().toUTF8());
        return out;
    }
    QVAudioTrack* voice = nullptr;
    QVAudioTrack* music = nullptr;
};

TEST_F(TimelineAudioList, IteratesTheAudioLayersTracks)
{
    ASSERT_NE(QVLayerAudioIterator::firstAudioLayer(scene), nullptr);
    // The tracks in the layer's order; the master track never.
    const std::vector<std::string> tracks = names(QVLayerAudioIterator(scene, true, KWString()));
    EXPECT_EQ(tracks.size(), 2u);
    EXPECT_NE(std::find(tracks.begin(), tracks.end(), "Voice"), tracks.end());
    EXPECT_NE(std::find(tracks.begin(), tracks.end(), "Music"), tracks.end());
    if (QVAudioMasterTrack* master = QVAudioMasterTrack::findInScene(scene)) {
        EXPECT_EQ(std::find(tracks.begin(), tracks.end(), master->getName().toUTF8()), tracks.end());
    }
    // A filter keeps the names that contain it, without regard to case.
    EXPECT_EQ(names(QVLayerAudioIterator(scene, true, KWString("voI"))), (std::vector<std::string>{"Voice"}));

    // A track's children: its behaviours, only while they are shown.
    behave(voice, "Wobble");
    behave(voice, "Throb");
    // (Each behaviour added goes first in the track's list.)
    EXPECT_EQ(names(QVLayerAudioIterator(voice, true, KWString())), (std::vector<std::string>{"Throb", "Wobble"}));
    EXPECT_TRUE(names(QVLayerAudioIterator(voice, false, KWString())).empty());
}

TEST_F(TimelineAudioList, RowsChildrenAndDropOptions)
{
    behave(voice, "Wobble");
    behave(voice, "Throb");
    auto view = std::make_shared<QVTimelineViewAudio>(ui::Rect(0, 0, 400, 200));
    QVTimelineAudioLayerCoordinator list(view.get(), nullptr);
    list.setNSDocument(document.get());
    std::unique_ptr<QVLayerNodeWrapper> row = list.newNodeWrapper(voice->getRootChannel());
    auto* audioRow = dynamic_cast<QVTimelineAudioNodeWrapper*>(row.get());
    ASSERT_NE(audioRow, nullptr);
    EXPECT_TRUE(audioRow->isAudioTrack());
    EXPECT_FALSE(audioRow->displayAsGroup());
    // Two behaviours: more than one child, though no group header.
    EXPECT_EQ(audioRow->numberOfAudioChildren(), 2);
    list.setShowBehaviors(false);
    EXPECT_EQ(audioRow->numberOfAudioChildren(), 0);

    // The filters: tracks as child bars, tracks and audio layers as folders.
    EXPECT_EQ(list.rootFilter(voice->getRootChannel()), voice->getRootChannel());
    EXPECT_EQ(list.folderFilter(voice->getRootChannel()), voice->getRootChannel());

    // A drop on the list takes audio media only (low four bits 4).
    QVDropTargetInfo info;
    list.createDropInfo(info, 0, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(info.targetKinds & 0xFu, static_cast<std::uint32_t>(kQVDropAudioOnly));
}

} // namespace timelineaudiolist_test

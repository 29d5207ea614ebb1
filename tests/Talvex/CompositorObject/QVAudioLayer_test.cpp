#include "QVMemberLayerTestKit.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>

#include <kernwell/KWUUID.h>
#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

TEST(QVAudioLayer, KeepsItsMembersAndTheirRootsInOneOrder)
{
    qvmembertest::checkMemberList<QVAudioLayer, QVAudioTrack, QVAudioMasterTrack>();
}

TEST(QVAudioLayer, RegistersItsMembersWithItsScene)
{
    qvmembertest::checkRegistration<QVAudioLayer, QVAudioTrack>();
}

TEST(QVAudioLayer, CopiesItsTracksUnlessToldNotTo)
{
    QVApplication app;
    app.factories = &QVFactories::getInstance();
    registerBuiltInFactories(*app.factories);
    theApp = &app;
    {
        QVAudioLayer layer(nullptr, KWString("Audio"), 0);
        QVSceneNode* track = app.createSceneNode(KWUUID{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu},
                                                 KWString("Track"), 0);
        ASSERT_NE(track, nullptr);
        qvmembertest::checkCopies(layer, track);
    }
    theApp = nullptr;
}

TEST(QVAudioLayer, AnAnchorThatIsNoMemberPlacesTheRootWhereTheListPutsTheNode)
{
    // The anchor's root hangs in the layer's root without the anchor being
    // a member: the new node's root follows the list (first, or last), not
    // the anchor's root.
    QVAudioLayer layer(nullptr, KWString("Audio"), 0);
    auto* a = new QVAudioTrack(nullptr, KWString("A"), 0);
    auto* b = new QVAudioTrack(nullptr, KWString("B"), 0);
    auto* c = new QVAudioTrack(nullptr, KWString("C"), 0);
    QVAudioTrack stranger(nullptr, KWString("S"), 0);
    layer.addDescendantAfter(a, nullptr);
    layer.getRootChannel()->push_back(stranger.getRootChannel());
    layer.addDescendantAfter(b, &stranger);
    EXPECT_EQ(qvmembertest::memberNames(layer), "B A ");
    EXPECT_EQ(qvmembertest::rootNames(layer), "B A S ");
    layer.addDescendantBefore(c, &stranger);
    EXPECT_EQ(qvmembertest::memberNames(layer), "B A C ");
    EXPECT_EQ(qvmembertest::rootNames(layer), "B A S C ");
    layer.getRootChannel()->removeDescendant(stranger.getRootChannel());
}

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

/*
 * Checks how an audio layer keeps its tracks in step with their root channels, linked IDs and drag
 * rules. The first two tests pass the types to the shared kit's templates, while the others build
 * layers and tracks by hand. Where order matters, the member names and the root names are read as
 * two strings and compared side by side, because the two lists can differ when a foreign root
 * hangs in the layer.
 */
#include "QVMemberLayerTestKit.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>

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
    // The global theApp points at this local object, so it is set before the layer exists and
    // cleared before app goes out of scope. The inner braces destroy the layer while theApp is
    // still valid.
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
    // The stranger is no member, so B goes first in the list and its root goes before A's.
    // Following the stranger's root would have given "A S B".
    layer.addDescendantAfter(b, &stranger);
    EXPECT_EQ(qvmembertest::memberNames(layer), "B A ");
    EXPECT_EQ(qvmembertest::rootNames(layer), "B A S ");
    // Here the list puts C last, so its root goes past S as well. Following the anchor would have
    // given "B A C S".
    layer.addDescendantBefore(c, &stranger);
    EXPECT_EQ(qvmembertest::memberNames(layer), "B A C ");
    EXPECT_EQ(qvmembertest::rootNames(layer), "B A S C ");
    // Being declared after the layer, the stranger is destroyed first, so its root is taken out
    // while both still exist.
    layer.getRootChannel()->removeDescendant(stranger.getRootChannel());
}

TEST(QVAudioLayer, LinkedIDsFollowTheMembers)
{
    QVAudioLayer layer(nullptr, KWString("Audio"), 0);
    auto* a = new QVAudioTrack(nullptr, KWString("A"), 0);
    auto* b = new QVAudioTrack(nullptr, KWString("B"), 0);
    layer.addDescendantBefore(a, nullptr);
    layer.addDescendantBefore(b, nullptr);
    layer.addLinkedID(5);
    a->addLinkedID(7);
    b->addLinkedID(8);
    // A paste gave new IDs: every member's links follow.
    layer.updateLinkedIDs({{5, 105}, {7, 107}, {8, 108}});
    EXPECT_EQ(layer.getLinkedIDs(), (std::vector<std::uint32_t>{105}));
    EXPECT_EQ(a->getLinkedIDs(), (std::vector<std::uint32_t>{107}));
    EXPECT_EQ(b->getLinkedIDs(), (std::vector<std::uint32_t>{108}));

    // A copy takes the links member by member, unless its members were not
    // copied (bit 0x1).
    const struct {
        std::uint32_t flags;
        std::vector<std::uint32_t> first, second;
    } cases[] = {{0, {107}, {108}}, {0x1, {}, {}}};
    // Members pair up by position, so X takes A's 107 and Y takes B's 108. The layer's own 105
    // comes across with either flag value.
    for (const auto& c : cases) {
        QVAudioLayer copy(nullptr, KWString("Copy"), 0);
        auto* x = new QVAudioTrack(nullptr, KWString("X"), 0);
        auto* y = new QVAudioTrack(nullptr, KWString("Y"), 0);
        copy.addDescendantBefore(x, nullptr);
        copy.addDescendantBefore(y, nullptr);
        copy.copyLinkedIDs(layer, c.flags);
        EXPECT_EQ(copy.getLinkedIDs(), (std::vector<std::uint32_t>{105})) << c.flags;
        EXPECT_EQ(x->getLinkedIDs(), c.first) << c.flags;
        EXPECT_EQ(y->getLinkedIDs(), c.second) << c.flags;
    }
}

TEST(QVAudioLayer, OnlyAudioTracksMayBeDraggedIn)
{
    QVScene scene(nullptr);
    auto* holder = new QVAudioLayer(nullptr, KWString("Held"), 0);
    scene.addRootNode(holder);
    auto* placed = new QVAudioTrack(nullptr, KWString("Placed"), 0);
    holder->addDescendantBefore(placed, nullptr);
    ASSERT_EQ(placed->getScene(), &scene);
    QVAudioTrack loose(nullptr, KWString("Loose"), 0);
    QVAudioLayer other(nullptr, KWString("Other"), 0);
    QVAudioLayer layer(nullptr, KWString("Audio"), 0);
    // A track already in a scene yields operation 2 and a loose one yields 1, but only if that bit
    // is in the allowed mask: 3 contains both, while mask 1 refuses the placed track and mask 2
    // the loose one. A layer or a null source yields 0 even with mask 3.
    const struct {
        QVFactoryBase* source;
        std::uint32_t allowed, operation;
    } cases[] = {
        {placed, 3, 2}, {placed, 1, 0}, {&loose, 3, 1}, {&loose, 2, 0}, {&other, 3, 0}, {nullptr, 3, 0},
    };
    for (const auto& c : cases) {
        // Starting from 99 shows that a refused drag also writes its operation, as 0.
        std::uint32_t operation = 99, position = 0;
        EXPECT_EQ(layer.allowDrag(c.source, layer.getRootChannel(), c.allowed, &operation, &position, 1),
                  c.operation != 0);
        EXPECT_EQ(operation, c.operation) << c.allowed;
    }
    // Without members there is no media to open.
    EXPECT_EQ(layer.openMedia(), 0);
}

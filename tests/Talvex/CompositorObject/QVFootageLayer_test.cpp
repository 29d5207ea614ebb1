/*
 * Runs the shared member-list, registration and copy checks of the layer test kit on
 * QVFootageLayer with QVFootage members. The copy check alone sets up an application, because it
 * makes its clip through the built-in factories.
 */
#include "QVMemberLayerTestKit.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVLayer.h>

#include <kernwell/KWUUID.h>
#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

TEST(QVFootageLayer, KeepsItsMembersAndTheirRootsInOneOrder)
{
    qvmembertest::checkMemberList<QVFootageLayer, QVFootage, QVLayer>();
}

TEST(QVFootageLayer, RegistersItsMembersWithItsScene)
{
    qvmembertest::checkRegistration<QVFootageLayer, QVFootage>();
}

TEST(QVFootageLayer, CopiesItsFootageUnlessToldNotTo)
{
    QVApplication app;
    app.factories = &QVFactories::getInstance();
    registerBuiltInFactories(*app.factories);
    theApp = &app;
    {
        // The inner block ends the layer's life while theApp still points to the application; the
        // pointer is cleared only afterwards.
        QVFootageLayer layer(nullptr, KWString("Media"), 0);
        QVSceneNode* clip = app.createSceneNode(KWUUID{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u},
                                                KWString("Clip"), 0);
        ASSERT_NE(clip, nullptr);
        qvmembertest::checkCopies(layer, clip);
    }
    theApp = nullptr;
}

/*
 * Checks that the blend mode, layer and dimension enumerations keep their class factory and their
 * value through construction, cloning and writing to text. The first test covers the constructors
 * in a table, the second follows a tagged blend mode into a file and back, and the third does a
 * round trip for the other two classes. The factories are shared instances, so a test that changes
 * a file reference ID has to put it back.
 */
#include <Talvex/Application/Factories/QVChannelBlendMode_Factory.h>
#include <Talvex/Application/Factories/QVChannelEnumDimension_Factory.h>
#include <Talvex/Application/Factories/QVChannelEnumLayer_Factory.h>
#include <Talvex/Channels/QVChannelBlendMode.h>
#include <Talvex/Channels/QVChannelEnumDimension.h>
#include <Talvex/Channels/QVChannelEnumLayer.h>
#include "Talvex/Channels/detail/ChannelFileKit.h"

#include <paramlink/QVFactory.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace blendmodetest {

using channelfilekit::read;
using channelfilekit::write;

// Every constructor of the three enumerations reports its class's factory
// (the blend mode's factory-taking constructor the one given).
TEST(QVChannelBlendMode, EveryConstructorReportsItsClassFactory)
{
    QVFactory* blend = QVChannelBlendMode_Factory::getInstance();
    QVFactory* layer = QVChannelEnumLayer_Factory::getInstance();
    QVFactory* dimension = QVChannelEnumDimension_Factory::getInstance();
    struct Case {
        const char* what;
        std::unique_ptr<QVChannelEnum> channel;
        QVFactory* factory;
        double value;
    };
    // A plain array is used because each row owns its channel through a unique_ptr, which a
    // vector's initializer list could not copy. The "blend factory" row passes the layer factory
    // on purpose, to show that the given one is reported.
    Case cases[] = {
        {"blend items", std::make_unique<QVChannelBlendMode>("Normal;Add", "Blend", nullptr, 203, 0), blend, 0},
        {"blend default", std::make_unique<QVChannelBlendMode>(1, "Normal;Add", "Blend", nullptr, 203, 0), blend, 1},
        {"blend factory", std::make_unique<QVChannelBlendMode>("Normal;Add", layer, "Blend", nullptr, 203, 0), layer,
         0},
        {"blend prototype", std::make_unique<QVChannelBlendMode>(blend, "Blend", 203), blend, 0},
        {"layer items", std::make_unique<QVChannelEnumLayer>("", "Layer", nullptr, 308, 2, nullptr, nullptr), layer,
         0},
        {"layer default",
         std::make_unique<QVChannelEnumLayer>(1, "One;Two", "Layer", nullptr, 308, 2, nullptr, nullptr), layer, 1},
        {"dimension items", std::make_unique<QVChannelEnumDimension>("2D;3D;360", "Type", nullptr, 307, 0, nullptr),
         dimension, 0},
        {"dimension default",
         std::make_unique<QVChannelEnumDimension>(2, "2D;3D;360", "Type", nullptr, 307, 0, nullptr), dimension, 2},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.channel->getFactory(), c.factory) << c.what;
        // A leading integer argument sets both the current value and the default, such as 2 in
        // "dimension default"; without it both are 0.
        EXPECT_EQ(c.channel->getValueAsDouble(kCMTimeZero), c.value) << c.what;
        EXPECT_EQ(c.channel->getDefaultValue(), c.value) << c.what;
    }
    EXPECT_EQ(getQVChannelBlendMode_FactoryBase(), blend);
    EXPECT_EQ(getQVChannelEnumLayer_FactoryBase(), layer);
    EXPECT_EQ(getQVChannelEnumDimension_FactoryBase(), dimension);
    EXPECT_EQ(blend->getClassID(), QVChannelBlendMode_Factory::kClassID);
    EXPECT_EQ(layer->getClassID(), QVChannelEnumLayer_Factory::kClassID);
    EXPECT_EQ(dimension->getClassID(), QVChannelEnumDimension_Factory::kClassID);
}

TEST(QVChannelBlendMode, CloneAndFileNameTheBlendModeFactory)
{
    QVChannelBlendMode channel(0, "Normal;Add;Multiply", "Channel Blend Mode", nullptr, 203, 0);
    // There is one tag per item, so the value 9 set next is the third item's tag and not a
    // position among three items.
    channel.setTags(std::vector<std::int32_t>{0, 7, 9});
    channel.setValue(kCMTimeZero, 9);
    std::unique_ptr<QVChannelBase> clone(channel.clone());
    ASSERT_NE(dynamic_cast<QVChannelBlendMode*>(clone.get()), nullptr);
    EXPECT_EQ(clone->getFactory(), QVChannelBlendMode_Factory::getInstance());

    QVFactory* blend = QVChannelBlendMode_Factory::getInstance();
    QVFactory* plain = getQVChannelEnum_FactoryBase();
    // The IDs are saved because the factories outlive this test.
    const std::uint32_t blendRef = blend->fileRefID();
    const std::uint32_t plainRef = plain->fileRefID();
    // Two different numbers show which factory the writer named: 41 for the blend mode, 42 for the
    // plain enumeration.
    blend->setFileRefID(41);
    plain->setFileRefID(42);
    const std::string xml = write(channel);
    blend->setFileRefID(blendRef);
    plain->setFileRefID(plainRef);
    EXPECT_NE(xml.find("factoryID=\"41\""), std::string::npos) << xml;

    // Starts at 0, so a 9 after reading can only have come from the text.
    QVChannelBlendMode again(0, "Normal;Add;Multiply", "Channel Blend Mode", nullptr, 203, 0);
    again.setTags(std::vector<std::int32_t>{0, 7, 9});
    ASSERT_TRUE(read(xml, again));
    EXPECT_EQ(again.getValueAsDouble(kCMTimeZero), 9);
    // The reference ID was restored after the first write, so it must be 41 again for the two
    // texts to match.
    blend->setFileRefID(41);
    EXPECT_EQ(write(again), xml);
    blend->setFileRefID(blendRef);
}

TEST(QVChannelBlendMode, LayerAndDimensionEnumerationsRoundTrip)
{
    // Both channels are set to 2, away from their defaults of 1 and 0, so a value lost on the way
    // would show.
    QVChannelEnumLayer layer(1, "Background;Logo;Text", "Channel Image Element Layer Number", nullptr, 308, 2,
                             nullptr, nullptr);
    layer.setValue(kCMTimeZero, 2);
    QVChannelEnumDimension dimension(0, "2D;3D;360", "Channel Group Dimension Type", nullptr, 307, 0, nullptr);
    dimension.setValue(kCMTimeZero, 2);
    // The casts give both pointers one type, which the braced list needs.
    for (QVChannelEnum* channel : {static_cast<QVChannelEnum*>(&layer), static_cast<QVChannelEnum*>(&dimension)}) {
        const std::string first = write(*channel);
        std::unique_ptr<QVChannelBase> again(channel->clone());
        // The clone already holds the source's value; resetting it first leaves the restoring to
        // the read.
        again->reset();
        ASSERT_TRUE(read(first, *again));
        EXPECT_EQ(write(*again), first);
    }
}

} // namespace blendmodetest

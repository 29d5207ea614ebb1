/*
 * Checks that a percent position channel keeps plain fractions and applies the percentage in its
 * display settings, and that the registered factory builds exactly that class.
 */
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelPositionPercent.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactoryIDs.h>

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

TEST(QVChannelPositionPercent, fractionsShownAsPercentages)
{
    QVChannelPositionPercent point("Point", nullptr, 204, 0);
    double x = 0, y = 0;
    point.getValue(kCMTimeZero, x, y);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, 0.5);
    // The stored 0.5 stays a fraction. The display scale of 100 and the "%" suffix turn it into
    // 50%, while the slider runs over the stored range 0 to 1.
    for (const QVChannelDouble* c : {&point.getX(), &point.getY()}) {
        EXPECT_EQ(c->getDefaultValue(), 0.5);
        EXPECT_EQ(c->getDisplayScale(), 100);
        EXPECT_EQ(c->getUnitSuffix().toUTF8(), "%");
        EXPECT_EQ(c->getSliderMin(), 0);
        EXPECT_EQ(c->getSliderMax(), 1);
    }
    // A point beyond the frame keeps its value.
    point.setPosition(kCMTimeZero, -0.25, 1.5);
    point.getValue(kCMTimeZero, x, y);
    EXPECT_EQ(x, -0.25);
    EXPECT_EQ(y, 1.5);

    // 1.5 was set after construction, so reading it from the copy shows that the edited value is
    // cloned and not the 0.5 default.
    std::unique_ptr<QVChannelBase> copy(point.clone());
    auto* typed = dynamic_cast<QVChannelPositionPercent*>(copy.get());
    ASSERT_NE(typed, nullptr);
    typed->getValue(kCMTimeZero, x, y);
    EXPECT_EQ(y, 1.5);
}

TEST(QVChannelPositionPercent, factoryMakesTheClass)
{
    QVChannelFactory* factory = getQVChannelPositionPercent_FactoryBase();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->getClassID(), QVFactoryIDs::kChannelPositionPercent);
    EXPECT_EQ(factory->getParentID(), QVFactoryIDs::kChannelPosition);
    EXPECT_EQ(QVFactories::getInstance().findFactory(QVFactoryIDs::kChannelPositionPercent), factory);
    std::unique_ptr<QVChannelBase> made(factory->createChannel("Made", 7));
    // typeid gives the dynamic type only through a reference or dereferenced pointer to a
    // polymorphic object.
    const QVChannelBase& ref = *made;
    EXPECT_EQ(typeid(ref), typeid(QVChannelPositionPercent));
    EXPECT_EQ(made->getID(), 7u);
}

/*
 * Checks that appending to a channel hands back the stored element and that printing lists the
 * elements in order.
 */
#include <Vantrix/VxChannelT.h>

#include <kernwell/KWPlane.h>
#include <kernwell/KWVector2.h>

#include <gtest/gtest.h>

#include <sstream>

TEST(VxChannelT, appendAndPrint)
{
    VxChannelT<KWVector2<double>> points;
    // The write goes through the returned reference into the channel, so the 1 prints as 1.5.
    points.append(KWVector2<double>(1, 2.5)).x = 1.5;
    points.append(KWVector2<double>(-3, 4));
    std::ostringstream os;
    points.print(os);
    EXPECT_EQ(os.str(), "VxChannel([1.5,2.5], [-3,4])");
    std::ostringstream empty;
    VxChannelT<KWVector2<double>>().print(empty);
    EXPECT_EQ(empty.str(), "VxChannel()");

    VxChannelT<KWPlane<double>> planes;
    KWPlane<double>& p = planes.append();
    EXPECT_EQ(p, KWPlane<double>());
    EXPECT_EQ(planes.count(), 1);
}

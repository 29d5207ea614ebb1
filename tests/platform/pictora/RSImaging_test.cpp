/*
 * Runs one table through both the blur and the outline function and compares the whole resulting
 * rectangle exactly, including zero amounts and an empty input.
 */
#include <pictora/RSImaging.h>

#include <gtest/gtest.h>

TEST(RSImaging, BlurAndOutlineGrowth)
{
    struct Row {
        const char* name;
        bool blur;
        double amount;
        KWRect<double> in;
        KWRect<double> out;
    };
    // Rectangles are x, y, width and height, so growing by 6 moves the origin by -6 and adds 12 to
    // each size: 10 becomes 22.
    const Row rows[] = {
        {"blur 4: sigma 2, grows 6", true, 4.0, {0, 0, 10, 10}, {-6, -6, 22, 22}},
        {"blur 1: sigma 0.5, grows 2", true, 1.0, {5, 5, 1, 1}, {3, 3, 5, 5}},
        {"blur 0 keeps it", true, 0.0, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"blur of an empty rectangle", true, 4.0, {0, 0, -1, -1}, {0, 0, -1, -1}},
        {"outline 2.5", false, 2.5, {0, 0, 10, 4}, {-2.5, -2.5, 15, 9}},
        {"outline 0 keeps it", false, 0.0, {1, 1, 1, 1}, {1, 1, 1, 1}},
    };
    for (const Row& r : rows) {
        KWRect<double> out;
        if (r.blur)
            RSImaging::gaussianBlurRect(r.amount, false, r.in, out);
        else
            RSImaging::outlineRect(r.amount, r.in, out);
        EXPECT_EQ(out, r.out) << r.name;
    }
}

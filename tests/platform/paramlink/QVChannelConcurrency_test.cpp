/*
 * Sets channel reads against edits and judges them by counting impossible values, since the
 * interleaving of threads can't be predicted. In the first test the readers share three atomics
 * with the main thread: a stop flag, a count of bad values and a count of finished rounds. The
 * main thread makes its edits, raises the flag, joins the readers and only then checks the counts.
 * The second test builds channels on eight threads at once and compares the record addresses they
 * saw.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveNode.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using channeltest::AddNode;
using channeltest::sec;

// Four threads evaluate channels of every family over many times while the
// main thread edits their keys, chains, items and strings. Every value read
// must be one that some published state gives: keys lie in [0, 10], nodes add
// at most 1 each and there are at most 3 of them.
TEST(QVChannelConcurrency, EvaluationWhileTheMainThreadEdits)
{
    QVChannelFolder root(nullptr, "Root", 1);
    auto* value = new QVChannelDouble(0.0, "Value", &root, 2, 0);
    auto* angle = new QVChannelAngle(0.0, "Angle", &root, 3, 0);
    auto* toggle = new QVChannelBool(false, "Toggle", &root, 4, 0);
    auto* menu = new QVChannelEnum(0, "A;B", "Menu", &root, 5, 0);
    auto* pair = new QVChannel2D("Pair", &root, 6, 0);
    auto* color = new QVChannelColor("Color", &root, 7, 0);
    auto* text = new QVChannelText("start", "Text", &root, 8, 0);
    QVChannel* animated[] = {value, angle, &pair->getX(), &pair->getY(), &color->getRed(), &color->getAlpha()};
    for (QVChannel* c : animated) {
        c->getCurve()->setKeyframe(sec(0), 0);
        c->getCurve()->setKeyframe(sec(10), 10);
    }
    color->getAlpha().setMax(10);

    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<long> reads{0};
    // The 13 is the highest key value, 10, plus three nodes of at most 1 each; 1e-9 allows for
    // rounding, and isfinite turns away NaN and infinity.
    auto inRange = [](double v) { return std::isfinite(v) && v >= -1e-9 && v <= 13 + 1e-9; };

    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&, r] {
            long local = 0;
            // The flag is looked at once per batch of 50 rounds. A reader that starts after the
            // edits are over still does four batches, which the final count of 4 * 200 relies on.
            while (!done.load(std::memory_order_acquire) || local < 200) {
                for (int i = 0; i < 50; ++i) {
                    const CMTime t = sec(0.2 * ((i + r) % 60));
                    for (QVChannel* c : animated)
                        if (!inRange(c->getValueAsDouble(t)))
                            ++bad;
                    const double b = toggle->getValueAsDouble(t);
                    if (b != 0 && b != 1)
                        ++bad;
                    const KWColor k = color->getColor(t);
                    if (!inRange(k.getRed()) || !inRange(k.getAlpha()))
                        ++bad;
                    // The count and the item are separate reads and may see different lists, so
                    // the test uses only what holds for each of them: two to four items, the first
                    // being "A".
                    const std::uint32_t n = menu->getNumberOfStrings();
                    if (n < 2 || n > 4 || menu->getString(0).toUTF8() != "A")
                        ++bad;
                    const std::string s = text->getString().toUTF8();
                    if (s.rfind("start", 0) != 0 && s.rfind("edit", 0) != 0)
                        ++bad;
                    ++local;
                }
            }
            reads += local;
        });
    }

    std::vector<AddNode*> nodes;
    for (int step = 0; step < 600; ++step) {
        QVChannel* c = animated[step % 6];
        // Edited times stop at 9 s, so the key at 10 s stays and no curve runs empty. Step 20, for
        // example, sets 8 at 0.5 s on the pair's X channel and, being a multiple of 5, removes
        // that key again.
        const double t = (step % 19) * 0.5;
        c->getCurve()->setKeyframe(sec(t), (step * 7) % 11);
        if (step % 5 == 0)
            c->getCurve()->removeValue(sec(t));
        if (step % 3 == 0 && c->getNumberOfCurveProcessingNodes() < 3)
            c->appendCurveProcessingNode(new AddNode(0.25 * (step % 5)));
        else if (step % 3 == 1 && c->getNumberOfCurveProcessingNodes() > 0)
            c->deleteCurveProcessingNode(c->enumerateCurveProcessingNodes().front());
        toggle->setValue(kCMTimeZero, step % 2);
        menu->setStrings(step % 2 ? "A;B;C" : "A;B;C;D");
        text->setString("edit " + std::to_string(step));
        color->setColor(sec(t), KWColor(0.5f, 0.5f, 0.5f, 0.5f, KWColorSpaceCache::sRGB()));
        if (step % 50 == 0)
            std::this_thread::yield();
    }
    // Pairs with the acquire load in the readers. It has to come before the joins, because no
    // reader leaves its loop until the flag is up.
    done.store(true, std::memory_order_release);
    for (std::thread& t : readers)
        t.join();

    EXPECT_EQ(bad.load(), 0);
    EXPECT_GE(reads.load(), 4 * 200);
}

// Shared records are made by whichever thread asks first; all threads get
// the same record and channels built at once all refer to it.
TEST(QVChannelConcurrency, ChannelsBuiltOnManyThreadsShareOneRecord)
{
    // Each thread writes only its own element and the vector never grows, so no lock is needed.
    std::vector<const QVChannelImpl*> impls(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < impls.size(); ++i)
        threads.emplace_back([&impls, i] {
            QVChannelEnum e(0, "Shared;Items;Across;Threads", "E", nullptr, 1, 0);
            QVChannelAngle a(1.0, "A", nullptr, 1, 0);
            impls[i] = a.getImpl();
            // A wrong item count is reported as a null record, which then fails the comparison on
            // the main thread.
            if (e.getNumberOfStrings() != 4)
                impls[i] = nullptr;
        });
    for (std::thread& t : threads)
        t.join();
    for (const QVChannelImpl* impl : impls)
        EXPECT_EQ(impl, QVChannelAngle::getSharedImpl());
}

} // namespace

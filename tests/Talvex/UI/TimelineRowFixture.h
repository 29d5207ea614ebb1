#pragma once

// Timeline rows under test: a scene of image layers and groups made through
// the scene API, a timeline view that shows chosen roots on fixed 40-point
// rows at 100 points a second, and a row whose moving objects a test names.
// Test-only.

#include "../CompositorObject/ElementTestSupport.h"

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/UI/QVTimelineView.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVCurve.h>

#include <set>
#include <vector>

namespace timelinerow_test {

constexpr double kRowHeight = 40;
constexpr double kPixelsPerSecond = 100;

/// Times in thirtieths of a second (the scene's frames).
inline CMTime sec(double s) { return CMTimeMake(static_cast<CMTimeValue>(s * 3000 + (s < 0 ? -0.5 : 0.5)), 3000); }
inline KWTimeRange span(double start, double duration) { return KWTimeRange(sec(start), sec(duration)); }

/// A timeline whose rows show the roots it is given.
class TestTimeline : public QVTimelineView {
public:
    explicit TestTimeline(QVDocument* document) : QVTimelineView(ui::Rect(0, 0, 1000, 400)), document(document) {}

    int numberOfRows() const override { return static_cast<int>(rows.size()); }
    QVChannelObjectRoot* rootAtRow(int row) const override
    {
        return row >= 0 && row < numberOfRows() ? rows[static_cast<std::size_t>(row)] : nullptr;
    }
    ui::Rect rectOfRow(int row) const override { return ui::Rect(0, row * kRowHeight, 1000, kRowHeight); }
    /// Child object roots of scene nodes, less the hidden ones.
    QVChannelObjectRoot* rootFilter(QVChannelBase* channel) const override
    {
        auto* root = dynamic_cast<QVChannelObjectRoot*>(channel);
        if (!root || hidden.count(root) || !dynamic_cast<QVSceneNode*>(root->getManipulator()))
            return nullptr;
        return root;
    }
    CMTime getSecondsPerPixel() const override { return CMTimeMake(30, 3000); }
    double getPixelsPerSecond() const override { return kPixelsPerSecond; }
    bool showKeyframes() const override { return keyframes; }
    bool useMiniTimebars() const override { return mini; }
    bool isRootSelected(QVChannelObjectRoot* root) const override
    {
        return root && root->testFlag(kQVChannelFlagSelected);
    }
    QVDocument* currentQVDocument() const override { return document; }

    void setMoving(std::uint32_t moving, int startingRow)
    {
        _moving = moving;
        _startingRow = startingRow;
    }
    void setSlipping(bool on) { _slipping = on ? 1 : 0; }
    void setDrop(int row, const KWTimeRange& range, int color)
    {
        _dropping = true;
        _dropOnLayer = true;
        _dropRow = row;
        _dropRange = range;
        _dropColor = color;
    }

    QVDocument* document;
    std::vector<QVChannelObjectRoot*> rows;
    std::set<QVChannelObjectRoot*> hidden;
    bool keyframes = false;
    bool mini = false;
};

/// A row whose moving objects the test names.
class TestRow : public QVTimelineRow {
public:
    using QVTimelineRow::QVTimelineRow;
    std::set<QVChannelObjectRoot*> moving;

protected:
    bool isRootMoving(QVChannelObjectRoot* root) const override { return moving.count(root) != 0; }
};

class TimelineRowFixture : public elementtest::ElementFixture {
protected:
    TimelineRowFixture() : view(document.get()) {}

    static QVChannelObjectRoot* rootOf(QVSceneNode* node) { return node->getRootChannel(); }

    /// An image layer over `extent`, at the top level or in a group.
    QVSceneNode* layer(const char* name, const KWTimeRange& extent, QVGroup* parent = nullptr)
    {
        QVSceneNode* node = make("QVImageElement_Factory", name);
        place(node, parent);
        rootOf(node)->setTimeExtent(extent, true);
        return node;
    }
    QVGroup* group(const char* name, const KWTimeRange& extent, QVGroup* parent = nullptr)
    {
        auto* g = make<QVGroup>("QVGroup_Factory", name);
        place(g, parent);
        rootOf(g)->setTimeExtent(extent, true);
        return g;
    }
    void place(QVSceneNode* node, QVGroup* parent)
    {
        if (parent)
            parent->addDescendantAfter(node, nullptr);
        else
            scene().addRootNodeAfter(node, nullptr);
    }
    /// A channel of the object keyed at the given scene times.
    void animate(QVSceneNode* node, std::initializer_list<double> times)
    {
        auto* channel = new QVChannelDouble(0.0, "Test", rootOf(node), QVChannelBase::nextID(), 0);
        double v = 0;
        for (double t : times)
            channel->getCurve()->setKeyframe(rootOf(node)->globalToLocalTime(sec(t)), v += 1);
    }
    static void select(QVSceneNode* node) { rootOf(node)->setFlag(kQVChannelFlagSelected); }

    TestTimeline view;
};

} // namespace timelinerow_test

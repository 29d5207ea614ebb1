/*
 * Builds a document of keyed layers and a timeline view that answers the row queries over it.
 * Scene fills in the application first, then the document, then the view, and in one loop creates
 * each layer and hands its root channel to the view. The row objects come last, each knowing only
 * the view and its index, so an index means the same layer in both row lists. Randomness comes
 * from one fixed-seed generator.
 */
#pragma once

// The scene the timeline benchmarks draw and build: a timeline view over 200
// layers with keyed channels.

#include <bench/support/BuiltInClass.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/UI/QVTimelineView.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactories.h>
#include <runtime/Log.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace timelinebench {

using benchsupport::classOf;

// Time of frame n at 30 frames per second: frames(45) is 45/30, or 1.5 seconds.
inline CMTime frames(int n) { return CMTimeMake(n, 30); }

/// A timeline of 40-point rows, `width` wide at `pixelsPerSecond`.
class BenchTimeline : public QVTimelineView {
public:
    // The height is fixed at 200 rows of 40 points, 8000 in all, so it must change together with
    // the layer count in Scene.
    BenchTimeline(QVDocument* document, double width, int pixelsPerSecond)
        : QVTimelineView(ui::Rect(0, 0, width, 200 * 40)), document(document), width(width),
          pixelsPerSecond(pixelsPerSecond)
    {
    }
    int numberOfRows() const override { return static_cast<int>(rows.size()); }
    QVChannelObjectRoot* rootAtRow(int row) const override { return rows[static_cast<std::size_t>(row)]; }
    ui::Rect rectOfRow(int row) const override { return ui::Rect(0, row * 40, width, 40); }
    // Rows touched even partly count. For y from 100 to 250, floor(2.5) gives first 2 and
    // ceil(6.25) gives last 7, one past the end, so the result is 2 and a count of 5.
    QVTimelineRowRange rowsInRect(const ui::Rect& rect) const override
    {
        const int first = std::max(0, static_cast<int>(std::floor(rect.minY() / 40)));
        const int last = std::min(numberOfRows(), static_cast<int>(std::ceil(rect.maxY() / 40)));
        // A rectangle below the last row makes last smaller than first; the clamp turns that into
        // a count of 0.
        return {first, std::max(0, last - first)};
    }
    QVChannelObjectRoot* rootFilter(QVChannelBase* channel) const override
    {
        auto* root = dynamic_cast<QVChannelObjectRoot*>(channel);
        return root && dynamic_cast<QVSceneNode*>(root->getManipulator()) ? root : nullptr;
    }
    CMTime getSecondsPerPixel() const override { return CMTimeMake(1, pixelsPerSecond); }
    double getPixelsPerSecond() const override { return pixelsPerSecond; }
    bool showKeyframes() const override { return true; }
    bool isRootSelected(QVChannelObjectRoot* root) const override { return root->testFlag(kQVChannelFlagSelected); }
    QVDocument* currentQVDocument() const override { return document; }

    QVDocument* document;
    double width;
    int pixelsPerSecond;
    // Borrowed pointers, indexed by row without a bounds check.
    std::vector<QVChannelObjectRoot*> rows;
};

/// 200 image layers at random spans, each with a channel of 10 keys at
/// random times (the same for every run), one row each.
struct Scene {
    // Members are destroyed in reverse order: the rows go before the view they point to, the view
    // before its document, and the application last.
    QVApplication app{nullptr};
    std::unique_ptr<QVDocument> document;
    std::unique_ptr<BenchTimeline> view;
    std::vector<std::unique_ptr<QVTimelineRow>> rows;

    Scene(double width, int pixelsPerSecond)
    {
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
        document = std::make_unique<QVDocument>(false);
        QVScene* scene = document->getScene();
        view = std::make_unique<BenchTimeline>(document.get(), width, pixelsPerSecond);
        // One generator feeds every draw, so adding or reordering a draw changes the spans and
        // keys that follow.
        std::mt19937 random(84);
        std::uniform_int_distribution<int> startFrame(0, 600), length(30, 600), keyFrame(0, 600);
        for (int i = 0; i < 200; ++i) {
            QVSceneNode* node =
                app.createSceneNode(classOf("QVImageElement_Factory"), KWString("Layer " + std::to_string(i)), 0);
            scene->addRootNodeAfter(node, nullptr);
            QVChannelObjectRoot* root = node->getRootChannel();
            root->setTimeExtent(KWTimeRange(frames(startFrame(random)), frames(length(random))), true);
            auto* channel = new QVChannelDouble(0.0, "Keyed", root, QVChannelBase::nextID(), 0);
            // Frames are drawn independently, so two keys can land on the same frame, and keys can
            // lie outside the layer's span.
            for (int k = 0; k < 10; ++k)
                channel->getCurve()->setKeyframe(frames(keyFrame(random)), k);
            // Selects layers 0, 7, 14 up to 196, 29 in all, which isRootSelected then reports.
            if (i % 7 == 0)
                root->setFlag(kQVChannelFlagSelected);
            view->rows.push_back(root);
        }
        for (int i = 0; i < 200; ++i)
            rows.push_back(std::make_unique<QVTimelineRow>(view.get(), i));
    }
};

} // namespace timelinebench

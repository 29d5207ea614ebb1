#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class TXCrawlBehavior;

/// The crawl behaviours' node on the X channel of a text layer's position: the
/// incoming value plus the behaviour's (virtual) getXOffset. Any thread.
class TX_EXPORT TXCrawlCurveNode : public QVBehaviorCurveNode {
public:
    TXCrawlCurveNode(TXCrawlBehavior* behavior, QVChannel* channel);
    TXCrawlCurveNode(const TXCrawlCurveNode& other);
    ~TXCrawlCurveNode() override;

    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    /// The one-sample form sample by sample (argument 0).
    void solveNode(QVCurveNodeParam& param) override;
    void getNeededRange(QVCurveNodeParam* param) override;
    QVCurveNode* cloneNode() const override;
    /// 0 (false) for any node.
    int compare(const QVCurveNode* other) const override;

    TXCrawlBehavior* getCrawlBehavior() const { return _behavior; }

private:
    TXCrawlBehavior* _behavior;
};

#pragma once

#include <Talvex/TalvexExport.h>

#include <handlewick/HKScale3DOSC.h>

#include <memory>

class QVOSCObjectDelegate;
class QVTransform3DOSC;

/// The kit's 3D scale gizmo on a selected transform node: it stands where
/// the node's 3D transform control stands (the anchor point, the node's own
/// axes) and writes the node's scale, one undo capture per drag.
class QV_EXPORT QVScale3DOSC : public HKScale3DOSC {
public:
    QVScale3DOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVScale3DOSC() override;

    /// Transform nodes.
    static bool validate(QVChannelBase* channel, HKObjectDelegate* object);

    bool getTransformInfo(HKTransformFrame& info) override;
    bool getViewRay(const ui::Event& e, KWRay3<double>& ray) override;
    bool beginScale(std::int32_t part, const HKTransformFrame& atPress) override;
    void setScale(const KWVector3<double>& scale) override;
    void endScale() override;
    bool handleRecordWhilePlayback() override { return true; }

private:
    QVOSCObjectDelegate* delegate() const;

    /// The 3D transform control whose frame the gizmo shares (never shown).
    std::unique_ptr<QVTransform3DOSC> _frame;
    bool _capturing = false;
};

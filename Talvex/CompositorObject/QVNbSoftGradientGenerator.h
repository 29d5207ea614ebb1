#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/Nodes/QVNbSoftGradientGeneratorShader.h>

#include <nimbrel/region/NBRect.h>

/// The soft-gradient generator's image-graph node: the shader node with the
/// domain the generator worked out for it (the transformed square around the
/// spot), so that a render does no work outside it.
class QV_EXPORT QVNbSoftGradientGenerator : public QVNbSoftGradientGeneratorShader {
public:
    QVNbSoftGradientGenerator();
    ~QVNbSoftGradientGenerator() override;
    const char* GetClassName() const override { return "QVNbSoftGradientGenerator"; }

    void setDOD(const NBRect& rect) { _dod = rect; }
    /// The stored rectangle for index 0, the empty rectangle otherwise.
    NBRect GetDOD(NBRenderer* renderer, int index, NBRect rect) override;

private:
    NBRect _dod = NBRectNull();
};

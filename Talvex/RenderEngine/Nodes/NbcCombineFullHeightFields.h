#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Joins two full-height field pictures: odd output rows take input 0's
/// pixel at the same position, even rows input 1's. No parameters.
class QV_EXPORT NbcCombineFullHeightFields : public NBGeneratedNode {
public:
    NbcCombineFullHeightFields();
    ~NbcCombineFullHeightFields() override;
    const char* GetClassName() const override { return "NbcCombineFullHeightFields"; }
    const char* GetGLSLText() const override;
    int RenderTile(NBTile* tile) override;
};

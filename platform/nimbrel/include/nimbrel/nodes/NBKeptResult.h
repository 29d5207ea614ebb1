#pragma once

#include <nimbrel/nodes/NBCrop.h>

#include <kernwell/KWHash128.h>

/// Input 0 over a whole-pixel rectangle, kept by the renderers between
/// renders under a key its maker gives: the maker vouches that equal keys
/// mean equal pixels (a shadow map under a key of its light, caster and
/// settings). Where a renderer keeps results (its page cache has a limit),
/// the rectangle is made whole the first time it is read and found again
/// while the key is the same, so that what only it reads is not rendered;
/// elsewhere it is a crop to the rectangle. A zero key is never kept.
class NB_EXPORT NBKeptResult : public NBCrop {
public:
    NBKeptResult(const KWHash128& key, NBRect rect);
    const KWHash128& GetKey() const { return _key; }
    NBRect GetKeptRect() const { return _rect; }
    /// Its input is read over the whole rectangle, whatever part is asked.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    /// Its input's: kept as the input's page would be (a depth map stays
    /// in full floats).
    NBFormat IntermediateFormat(NBFormat format) override;
    const char* GetClassName() const override { return "NBKeptResult"; }

private:
    KWHash128 _key;
    NBRect _rect;
};

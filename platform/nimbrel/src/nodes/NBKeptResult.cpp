/*
 * A crop that, given a non-zero key, requests its whole rectangle from input 0 whenever the
 * requested area overlaps it, and takes its intermediate format from that input.
 */
#include <nimbrel/nodes/NBKeptResult.h>

NBKeptResult::NBKeptResult(const KWHash128& key, NBRect rect)
    : NBCrop(rect.x0, rect.y0, rect.x1, rect.y1), _key(key), _rect(GetCropPixels())
{
}

NBRect NBKeptResult::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    // Without a key it is the crop it is.
    if (_key.isZero())
        return NBCrop::GetROI(renderer, input, rect);
    if (input != 0 || NBRectIsNull(NBRectIntersection(rect, _rect)))
        return NBRectNull();
    // The full rectangle, however small the overlapping request is.
    return _rect;
}

NBFormat NBKeptResult::IntermediateFormat(NBFormat format)
{
    NBNode* input = GetInput(0);
    return input ? input->IntermediateFormat(format) : format;
}

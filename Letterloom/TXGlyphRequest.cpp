/*
 * Manages a glyph request's matrix pointer, which is owned or borrowed as ownsTransform says.
 * Copying, assignment, destruction and the two setters all follow that flag, so an owned matrix
 * has one owner and a borrowed one is not deleted here.
 */
#include <Letterloom/TXGlyphRequest.h>

TXGlyphRequest::TXGlyphRequest(const TXGlyphRequest& other)
    : size(other.size), outline(other.outline), outlineWidth(other.outlineWidth), reserved0(other.reserved0),
      reserved1(other.reserved1), transform(other.transform), faceID(other.faceID), pad(other.pad),
      rgba(other.rgba), returnTransform(other.returnTransform), ownsTransform(other.ownsTransform),
      colorSpace(other.colorSpace)
{
    // The initialiser copied the pointer itself; without a fresh matrix both destructors would
    // delete the same one.
    if (ownsTransform && other.transform)
        transform = new KWMatrix33Tmpl<double>(*other.transform);
}

TXGlyphRequest& TXGlyphRequest::operator=(const TXGlyphRequest& other)
{
    if (this == &other)
        return *this;
    // Copying before anything is freed leaves this request unchanged if the allocation throws.
    TXGlyphRequest copy(other);
    if (ownsTransform)
        delete transform;
    size = copy.size;
    outline = copy.outline;
    outlineWidth = copy.outlineWidth;
    reserved0 = copy.reserved0;
    reserved1 = copy.reserved1;
    transform = copy.transform;
    faceID = copy.faceID;
    pad = copy.pad;
    rgba = copy.rgba;
    returnTransform = copy.returnTransform;
    ownsTransform = copy.ownsTransform;
    colorSpace = copy.colorSpace;
    // The matrix now belongs to this request, so the temporary must give it up before its
    // destructor runs.
    copy.ownsTransform = false;
    copy.transform = nullptr;
    return *this;
}

TXGlyphRequest::~TXGlyphRequest()
{
    if (ownsTransform)
        delete transform;
}

void TXGlyphRequest::setBorrowedTransform(KWMatrix33Tmpl<double>* matrix)
{
    if (ownsTransform && transform != matrix)
        delete transform;
    transform = matrix;
    ownsTransform = false;
}

void TXGlyphRequest::setOwnedScale(double sx, double sy)
{
    // A borrowed matrix is replaced rather than overwritten, since its owner may still use it; an
    // owned one is reused.
    if (!ownsTransform || !transform)
        transform = new KWMatrix33Tmpl<double>();
    *transform = KWMatrix33Tmpl<double>(sx, 0.0, 0.0, 0.0, sy, 0.0, 0.0, 0.0, 1.0);
    ownsTransform = true;
}

/*
 * Forwards construction, copying and assignment to the text behaviour base; this class adds no
 * data of its own and leaves the amount to its subclasses.
 */
#include <Letterloom/TXGrowShrinkBehavior1D.h>

TXGrowShrinkBehavior1D::TXGrowShrinkBehavior1D(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXTextBehavior(factory, name, objectID)
{
}

TXGrowShrinkBehavior1D::TXGrowShrinkBehavior1D(const TXGrowShrinkBehavior1D& source, std::uint32_t copyFlags)
    : TXTextBehavior(source, copyFlags)
{
}

TXGrowShrinkBehavior1D::~TXGrowShrinkBehavior1D() = default;

TXGrowShrinkBehavior1D& TXGrowShrinkBehavior1D::operator=(const QVBehavior& other)
{
    TXTextBehavior::operator=(other);
    return *this;
}

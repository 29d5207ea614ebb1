#include <Talvex/Effects/QVPrimatteRT.h>

QVPrimatteRT::QVPrimatteRT(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVFxFilter(factory, name, objectID, 0, false)
{
}

QVPrimatteRT::QVPrimatteRT(const QVPrimatteRT& source, std::uint32_t copyFlags)
    : QVFxFilter(source, copyFlags)
{
}

QVPrimatteRT::~QVPrimatteRT() = default;

/*
 * Keeps the UUID in a function-local static, built on first call, so the constructor can pass it
 * to the QVFxFilter base ahead of everything else.
 */
#include <Talvex/Effects/QVPrimatteRT.h>

const KWString& QVPrimatteRT::plugInUUID()
{
    static const KWString uuid("D4902242-F23A-49D4-8002-8A8991BF52FB");
    return uuid;
}

QVPrimatteRT::QVPrimatteRT(QVFactory* factory, const KWString&, std::uint32_t objectID)
    : QVFxFilter(factory, plugInUUID(), objectID, 0, false)
{
}

QVPrimatteRT::QVPrimatteRT(const QVPrimatteRT& source, std::uint32_t copyFlags) : QVFxFilter(source, copyFlags) {}

QVPrimatteRT::~QVPrimatteRT() = default;

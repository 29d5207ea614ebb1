/*
 * Routes time conversion between a channel's local time and global time through one converter
 * shared by the process. With no converter set, times pass through unchanged. A separate flag per
 * thread records whether conversion is enabled; ToLocal and ToGlobal do not consult it, so callers
 * must.
 */
#include <paramlink/QVChannelTimeConverter.h>

#include <atomic>

namespace {

// The pointer is not owned: replacing it deletes nothing, so a converter must outlive its use
// here.
std::atomic<QVChannelTimeConverter*> gSharedTimeConverter{nullptr};
thread_local bool tTimeConversionEnabled = true;

} // namespace

QVChannelTimeConverter::~QVChannelTimeConverter() = default;

bool QVChannelTimeConverter::IsEnabledForCurrentThread()
{
    return tTimeConversionEnabled;
}

void QVChannelTimeConverter::SetEnabledForCurrentThread(bool enabled)
{
    tTimeConversionEnabled = enabled;
}

void QVChannelTimeConverter::SetShared(QVChannelTimeConverter* converter)
{
    // Release here pairs with acquire in GetShared, so a thread that sees the pointer also sees
    // the converter's finished set-up.
    gSharedTimeConverter.store(converter, std::memory_order_release);
}

QVChannelTimeConverter* QVChannelTimeConverter::GetShared()
{
    return gSharedTimeConverter.load(std::memory_order_acquire);
}

CMTime QVChannelTimeConverter::ToLocal(const QVChannelBase* channel, const CMTime& time)
{
    const QVChannelTimeConverter* converter = GetShared();
    return converter ? converter->globalToLocalTime(channel, time) : time;
}

CMTime QVChannelTimeConverter::ToGlobal(const QVChannelBase* channel, const CMTime& time)
{
    const QVChannelTimeConverter* converter = GetShared();
    return converter ? converter->localToGlobalTime(channel, time) : time;
}

/*
 * Maps channel times between a local and a global clock through a per-thread stack of linear
 * conversions, of which only the top entry counts. Sentries push an entry when built and pop it
 * when destroyed, so leaving a nested scope brings back the outer mapping. Both directions return
 * the time unchanged when conversion is disabled for the thread or no active entry is on top.
 */
#include <Talvex/RenderEngine/Host/QVQFChannelTimeConverter.h>

#include <cmtime/CMTimeHelpers.h>

#include <deque>
#include <memory>

namespace {

/// The calling thread's stack, made by its first push and deleted when the
/// thread ends.
thread_local std::unique_ptr<std::deque<QVQFTimeConverterData>> sPerThreadTimeStack;

/// The active entry of the calling thread, or null.
const QVQFTimeConverterData* activeConversion()
{
    if (!QVChannelTimeConverter::IsEnabledForCurrentThread())
        return nullptr;
    const QVQFTimeConverterData* top = QVQFChannelTimeConverter::GetCurrentConversion();
    // An inactive top entry gives null instead of a search further down, so it masks any outer
    // conversion.
    return top && top->active ? top : nullptr;
}

/// Installs the converter when the library loads; it is never destroyed, so
/// threads still running at exit can ask it.
[[maybe_unused]] const bool gTimeConverterInstalled = [] {
    QVChannelTimeConverter::SetShared(&QVQFChannelTimeConverter::shared());
    return true;
}();

} // namespace

QVQFChannelTimeConverter::~QVQFChannelTimeConverter() = default;

QVQFChannelTimeConverter& QVQFChannelTimeConverter::shared()
{
    static auto* converter = new QVQFChannelTimeConverter;
    return *converter;
}

CMTime QVQFChannelTimeConverter::globalToLocalTime(const QVChannelBase*, const CMTime& time) const
{
    const QVQFTimeConverterData* e = activeConversion();
    if (!e)
        return time;
    // With local anchor 10 s, global anchor 100 s and ratio 2, global 103 s becomes 10 + 2 * 3 =
    // 16 s.
    return KW_CMTimeSaferAdd(e->localAnchor,
                             KW_CMTimeMultiplyByTime(e->timeRatio, KW_CMTimeSaferSubtract(time, e->globalAnchor)));
}

CMTime QVQFChannelTimeConverter::localToGlobalTime(const QVChannelBase*, const CMTime& time) const
{
    const QVQFTimeConverterData* e = activeConversion();
    if (!e)
        return time;
    // The inverse, which needs a non-zero ratio: local 16 s gives 100 + 6 / 2 = 103 s.
    return KW_CMTimeSaferAdd(e->globalAnchor,
                             KW_CMTimeDivideByTime(KW_CMTimeSaferSubtract(time, e->localAnchor), e->timeRatio));
}

bool QVQFChannelTimeConverter::isActive() const
{
    return activeConversion() != nullptr;
}

void QVQFChannelTimeConverter::PushIdentity()
{
    if (!sPerThreadTimeStack)
        sPerThreadTimeStack = std::make_unique<std::deque<QVQFTimeConverterData>>();
    sPerThreadTimeStack->emplace_back();
}

void QVQFChannelTimeConverter::PushConversion(const CMTime& localAnchor, const CMTime& globalAnchor,
                                              const CMTime& timeRatio, const CMTime& frameDuration)
{
    if (!sPerThreadTimeStack)
        sPerThreadTimeStack = std::make_unique<std::deque<QVQFTimeConverterData>>();
    sPerThreadTimeStack->push_back(QVQFTimeConverterData{true, localAnchor, globalAnchor, timeRatio, frameDuration});
}

void QVQFChannelTimeConverter::PopConversion()
{
    if (sPerThreadTimeStack && !sPerThreadTimeStack->empty())
        sPerThreadTimeStack->pop_back();
}

const QVQFTimeConverterData* QVQFChannelTimeConverter::GetCurrentConversion()
{
    if (!sPerThreadTimeStack || sPerThreadTimeStack->empty())
        return nullptr;
    // Later pushes leave this pointer valid, as a deque keeps its elements in place when it grows
    // at an end; popping this entry ends it.
    return &sPerThreadTimeStack->back();
}

QVQFTimeConverterSentry::QVQFTimeConverterSentry()
{
    QVQFChannelTimeConverter::PushIdentity();
}

QVQFTimeConverterSentry::QVQFTimeConverterSentry(const CMTime& localAnchor, const CMTime& globalAnchor,
                                                 const CMTime& timeRatio, const CMTime& frameDuration)
{
    QVQFChannelTimeConverter::PushConversion(localAnchor, globalAnchor, timeRatio, frameDuration);
}

// Pops whatever is on top for the current thread, so sentries must be destroyed on the thread that
// made them, in reverse order.
QVQFTimeConverterSentry::~QVQFTimeConverterSentry()
{
    QVQFChannelTimeConverter::PopConversion();
}

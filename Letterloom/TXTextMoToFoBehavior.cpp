/*
 * Specialises the simulation system's behaviour by adjusting its root channel after the base
 * constructor has run, on creation and on copying alike; assignment is left to the base.
 */
#include <Letterloom/TXTextMoToFoBehavior.h>

#include <paramlink/QVChannelBase.h>

namespace {

// Hidden (2) and not saved (8).
constexpr std::uint64_t kTmRootFlags = 10;

} // namespace

TXTextMoToFoBehavior::TXTextMoToFoBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSimSystemMoToFoBehavior(factory, name, objectID)
{
    // 10 is 2 + 8, so one call sets both bits.
    getRootChannel()->setFlag(kTmRootFlags, true);
}

TXTextMoToFoBehavior::TXTextMoToFoBehavior(TXTextMoToFoBehavior& source, std::uint32_t copyFlags)
    : QVSimSystemMoToFoBehavior(source, copyFlags)
{
    // Copy flags 0x21 contain 0x20 and consume an ID; 0x01 leaves the counter untouched and keeps
    // whatever ID the base copy gave.
    if (copyFlags & kCopyBuiltInID)
        getRootChannel()->setID(QVSimulationBehavior::takeBuiltInID());
    getRootChannel()->setFlag(kTmRootFlags, true);
}

TXTextMoToFoBehavior::~TXTextMoToFoBehavior() = default;

QVBehavior& TXTextMoToFoBehavior::operator=(const QVBehavior& other)
{
    return QVSimSystemMoToFoBehavior::operator=(other);
}

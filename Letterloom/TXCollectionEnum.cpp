/*
 * Passes construction straight on to QVChannelEnum and adds two behaviours of its own: a copy made
 * without a parent folder, and a notification posted once an undo has replaced the value.
 */
#include <Letterloom/TXCollectionEnum.h>

#include <Talvex/Application/QVApplication.h>

#include <runtime/NotificationCenter.h>

const char* const TXCollectionEnum::kNtfyFontCollectionChanged = "TXFontFamilyPopUpController::FontCollectionChanged";

TXCollectionEnum::TXCollectionEnum(const KWString& items, QVFactory* factory, const KWString& name,
                                   QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                                   const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannelEnum(items, factory, name, parent, id, flags, impl, info)
{
}

TXCollectionEnum::TXCollectionEnum(const KWString& items, const KWString& name, QVChannelFolder* parent,
                                   std::uint32_t id, std::uint64_t flags, const QVChannelImpl* impl,
                                   const QVChannelInfo* info)
    : QVChannelEnum(items, name, parent, id, flags, impl, info)
{
}

TXCollectionEnum::TXCollectionEnum(int defaultValue, const KWString& items, const KWString& name,
                                   QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                                   const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannelEnum(defaultValue, items, name, parent, id, flags, impl, info)
{
}

TXCollectionEnum::TXCollectionEnum(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelEnum(factory, name, id)
{
}

TXCollectionEnum::TXCollectionEnum(const TXCollectionEnum& other, QVChannelFolder* parent)
    : QVChannelEnum(other, parent)
{
}

TXCollectionEnum::~TXCollectionEnum() = default;

QVChannelBase* TXCollectionEnum::clone() const
{
    // The null parent keeps the copy out of this object's folder; the caller receives a plain heap
    // pointer.
    return new TXCollectionEnum(*this, nullptr);
}

void TXCollectionEnum::undoDidReplace()
{
    // The base class finishes its own work first, so observers called by the post below run after
    // it, not in the middle of the replacement.
    QVChannelEnum::undoDidReplace();
    // Only an existing application marked hosted holds the notification back; when theApp is null
    // it is still posted.
    if (theApp && theApp->hosted)
        return;
    rt::NotificationCenter::defaultCenter().post(kNtfyFontCollectionChanged);
}

#include <paramlink/QVChannelPrefetch.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>

#include <kernwell/KWString.h>

namespace {

// The bytes of a channel a walk reads: its identity, name, flags and, for
// value channels and folders, the curve and the child list after them.
constexpr std::size_t kChannelBytes = 160;

} // namespace

QVChannelPrefetch::QVChannelPrefetch() = default;
QVChannelPrefetch::~QVChannelPrefetch() = default;

void QVChannelPrefetch::add(const QVChannelBase* channel)
{
    if (channel == nullptr)
        return;
    touch(channel, kChannelBytes);
    _next.push_back({channel, Kind::Channel});
}

void QVChannelPrefetch::addChildren(const QVChannelFolder* folder)
{
    const std::vector<QVChannelBase*>& children = folder->getChildren();
    if (children.empty())
        return;
    touch(children.data(), children.size() * sizeof(QVChannelBase*));
    _next.push_back({folder, Kind::Children});
}

void QVChannelPrefetch::addCurve(const QVCurve* curve)
{
    if (curve == nullptr)
        return;
    touch(curve, sizeof(QVCurve));
    _next.push_back({curve, Kind::Curve});
}

void QVChannelPrefetch::addText(const KWString* text)
{
    touch(text, sizeof(KWString));
    _next.push_back({text, Kind::Text});
}

bool QVChannelPrefetch::step()
{
    _now.swap(_next);
    _next.clear();
    for (const Item& item : _now) {
        switch (item.kind) {
        case Kind::Channel:
            static_cast<const QVChannelBase*>(item.address)->prefetchLinks(*this);
            break;
        case Kind::Children:
            for (const QVChannelBase* child : static_cast<const QVChannelFolder*>(item.address)->getChildren())
                add(child);
            break;
        case Kind::Curve:
            static_cast<const QVCurve*>(item.address)->prefetchState();
            break;
        case Kind::Text: {
            const std::u16string& units = static_cast<const KWString*>(item.address)->utf16();
            touch(units.data(), units.size() * sizeof(char16_t));
            break;
        }
        }
    }
    _now.clear();
    return !_next.empty();
}

void QVChannelPrefetch::clear()
{
    _next.clear();
    _now.clear();
}

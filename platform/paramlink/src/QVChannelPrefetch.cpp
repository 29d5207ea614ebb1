#include <paramlink/QVChannelPrefetch.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>

namespace {

// The bytes of a channel a walk reads: its identity, name, flags and, for
// value channels and folders, the curve and the child list after them.
constexpr std::size_t kChannelBytes = 160;

constinit thread_local QVChannelPrefetch* tCurrent __attribute__((tls_model("initial-exec"))) = nullptr;

} // namespace

QVChannelPrefetch::QVChannelPrefetch() = default;
QVChannelPrefetch::~QVChannelPrefetch() = default;

void QVChannelPrefetch::add(const QVChannelBase* channel)
{
    if (channel == nullptr)
        return;
    touch(channel, kChannelBytes);
    push(channel, Kind::Channel);
}

void QVChannelPrefetch::addChildren(const QVChannelFolder* folder)
{
    const std::vector<QVChannelBase*>& children = folder->getChildren();
    if (children.empty())
        return;
    touch(children.data(), children.size() * sizeof(QVChannelBase*));
    push(folder, Kind::Children);
}

void QVChannelPrefetch::addCurve(const QVCurve* curve)
{
    if (curve == nullptr)
        return;
    touch(curve, sizeof(QVCurve));
    push(curve, Kind::Curve);
}

void QVChannelPrefetch::tick()
{
    ++_clock;
    for (std::size_t n = 0; n < kPerTick && _head < _items.size() && _items[_head].due <= _clock; ++n) {
        // Copied: following it may add items, which may move the list.
        const Item item = _items[_head++];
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
        }
    }
    // The list is used as a queue; what was followed goes once it is the
    // larger part.
    if (_head == _items.size()) {
        _items.clear();
        _head = 0;
    } else if (_head > 256 && _head * 2 > _items.size()) {
        _items.erase(_items.begin(), _items.begin() + static_cast<std::ptrdiff_t>(_head));
        _head = 0;
    }
}

void QVChannelPrefetch::clear()
{
    _items.clear();
    _head = 0;
}

QVChannelPrefetch* QVChannelPrefetch::current() { return tCurrent; }

QVChannelPrefetch::Current::Current(QVChannelPrefetch* prefetch) : _previous(tCurrent) { tCurrent = prefetch; }

QVChannelPrefetch::Current::~Current() { tCurrent = _previous; }

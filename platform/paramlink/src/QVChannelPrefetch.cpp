#include <paramlink/QVChannelPrefetch.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>

namespace {

constinit thread_local QVChannelPrefetch* tCurrent __attribute__((tls_model("initial-exec"))) = nullptr;

} // namespace

QVChannelPrefetch::QVChannelPrefetch() = default;
QVChannelPrefetch::~QVChannelPrefetch() = default;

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

void QVChannelPrefetch::follow()
{
    // Each link asked for counts one against the tick's budget, so that a
    // long child list is spread over several ticks rather than asked for at
    // once (more than the memory system takes in flight only waits).
    std::size_t budget = kPerTick;
    while (budget != 0 && _head < _items.size() && static_cast<std::int32_t>(_clock - _items[_head].due) >= 0) {
        Item& item = _items[_head];
        if (_anyRetired && static_cast<std::int32_t>(item.tree - _retired) <= 0) {
            ++_head;
            continue;
        }
        _tree = item.tree;
        if (item.kind == Kind::Children) {
            const std::vector<QVChannelBase*>& children = static_cast<const QVChannelFolder*>(item.address)->getChildren();
            std::size_t at = item.next;
            for (; at < children.size() && budget != 0; ++at, --budget)
                add(children[at]);
            // add may have moved the list: the item is found again by index.
            if (at < children.size()) {
                _items[_head].next = static_cast<std::uint32_t>(at);
                break;
            }
            ++_head;
            continue;
        }
        // Copied: following it may add items, which may move the list.
        const Item copy = item;
        ++_head;
        --budget;
        if (copy.kind == Kind::Channel)
            static_cast<const QVChannelBase*>(copy.address)->prefetchLinks(*this);
        else
            static_cast<const QVCurve*>(copy.address)->prefetchState();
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

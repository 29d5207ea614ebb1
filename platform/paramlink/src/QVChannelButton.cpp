#include <paramlink/QVChannelButton.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelButton::kFactoryID = QVFactoryIDs::kChannelButton;
const KWUUID QVChannelButton::kFactoryParentID = QVFactoryIDs::kChannelBase;

QVChannelFactory* getQVChannelButton_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelButton>::getInstance();
}

QVChannelButton::QVChannelButton(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags, Callback callback, void* context)
    : QVChannelBase(getQVChannelButton_FactoryBase(), name, parent, id, flags | kQVChannelFlagButton),
      _callback(callback),
      _context(context)
{
}

QVChannelButton::QVChannelButton(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelBase(factory, name, nullptr, id, kQVChannelFlagButton)
{
}

QVChannelButton::QVChannelButton(const QVChannelButton& other, QVChannelFolder* parent)
    : QVChannelBase(other, parent), _callback(other._callback), _context(other._context), _title(other._title)
{
}

QVChannelButton::~QVChannelButton() = default;

QVChannelBase* QVChannelButton::clone() const { return new QVChannelButton(*this, nullptr); }

void QVChannelButton::setCallback(Callback callback, void* context)
{
    _callback = callback;
    _context = context;
}

void QVChannelButton::press()
{
    if (_callback)
        _callback(_context);
}

/*
 * Implements a channel that carries an action in place of a value, and a help button derived from
 * it. Pressing runs a plain callback if there is one, and otherwise sends a selector to a target
 * object. The help button adds its own identity, constructors and clone, and inherits the way a
 * press is handled.
 */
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

// The button flag is added to whatever the caller passes, so callers need not set it themselves.
QVChannelButton::QVChannelButton(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags, Callback callback, void* context)
    : QVChannelBase(getQVChannelButton_FactoryBase(), name, parent, id, flags | kQVChannelFlagButton),
      _callback(callback),
      _context(context)
{
}

// No action is given here; setCallback or setCallbackSelectorAsString can supply one later.
QVChannelButton::QVChannelButton(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelBase(factory, name, nullptr, id, kQVChannelFlagButton)
{
}

// Lets a derived class pass its own factory and still get the button flag, as the help button
// does.
QVChannelButton::QVChannelButton(QVChannelFactory* factory, const KWString& name, QVChannelFolder* parent,
                                 std::uint32_t id, std::uint64_t flags)
    : QVChannelBase(factory, name, parent, id, flags | kQVChannelFlagButton)
{
}

// The copy fires the same action as the original, with the same context pointer, so both act on
// the same caller data.
QVChannelButton::QVChannelButton(const QVChannelButton& other, QVChannelFolder* parent)
    : QVChannelBase(other, parent), _callback(other._callback), _context(other._context), _title(other._title),
      _selector(other._selector), _target(other._target)
{
}

QVChannelButton::~QVChannelButton() = default;

QVChannelBase* QVChannelButton::clone() const { return new QVChannelButton(*this, nullptr); }

// Leaves the selector and target in place; passing a null callback lets them take effect again.
void QVChannelButton::setCallback(Callback callback, void* context)
{
    _callback = callback;
    _context = context;
}

void QVChannelButton::setCallbackSelectorAsString(const KWString& selector, QVChannelButtonTarget* target)
{
    _selector = selector;
    _target = target;
}

void QVChannelButton::press()
{
    // The callback wins when both routes are set. With no callback, a null target or an empty
    // selector makes the press do nothing.
    if (_callback)
        _callback(_context);
    else if (_target && !_selector.empty())
        _target->performButtonAction(_selector, *this);
}

const KWUUID QVChannelHelpButton::kFactoryID = QVFactoryIDs::kChannelHelpButton;
const KWUUID QVChannelHelpButton::kFactoryParentID = QVFactoryIDs::kChannelButton;

QVChannelFactory* getQVChannelHelpButton_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelHelpButton>::getInstance();
}

QVChannelHelpButton::QVChannelHelpButton(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                         std::uint64_t flags)
    : QVChannelButton(getQVChannelHelpButton_FactoryBase(), name, parent, id, flags)
{
}

QVChannelHelpButton::QVChannelHelpButton(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelButton(factory, name, id)
{
}

QVChannelHelpButton::QVChannelHelpButton(const QVChannelHelpButton& other, QVChannelFolder* parent)
    : QVChannelButton(other, parent)
{
}

QVChannelHelpButton::~QVChannelHelpButton() = default;

// Needed so that cloning a help button yields a help button; the inherited clone would build a
// plain QVChannelButton.
QVChannelBase* QVChannelHelpButton::clone() const { return new QVChannelHelpButton(*this, nullptr); }

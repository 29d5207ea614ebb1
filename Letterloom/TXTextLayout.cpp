// The text layer object: construction, copy, the string and the selection.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXChannelString.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <algorithm>
#include <limits>

const KWUUID TXTextLayout::kFactoryID{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};

namespace {

constexpr std::uint64_t kTxHiddenFlag = 0x2;

/// The child of folder with this identifier when it is a T, else the channel
/// make() creates (a copy's folder holds the channels already).
template <class T, class Make>
T* txAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

} // namespace

TXTextLayout* TXTextLayout::create(const KWString& name, std::uint32_t objectID)
{
    if (!theApp)
        return nullptr;
    QVSceneNode* node = theApp->createSceneNode(kFactoryID, name, objectID);
    auto* layer = dynamic_cast<TXTextLayout*>(node);
    if (!layer)
        delete node;
    return layer;
}

TXTextLayout::TXTextLayout(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVLockingElement(factory, name, objectID)
{
    bindChannels();
}

TXTextLayout::TXTextLayout(const TXTextLayout& source, std::uint32_t copyFlags)
    : QVLockingElement(source, copyFlags),
      _kernings(source._kernings),
      _hostFlag(source._hostFlag),
      _textPathModified(source._textPathModified)
{
    std::copy(std::begin(source._marginCaches), std::end(source._marginCaches), std::begin(_marginCaches));
    bindChannels();
    _selectionStart = std::min(source._selectionStart, getLength());
    _selectionEnd = std::min(source._selectionEnd, getLength());
}

TXTextLayout::~TXTextLayout() = default;

void TXTextLayout::bindChannels()
{
    QVChannelFolder& object = getObjectFolder();
    const bool made = !object.getChildWithID(kStringID);
    _string = txAdopt<TXChannelString>(object, kStringID, [&] {
        return new TXChannelString(QVLocalizedString("Text Layout String"), &object, kStringID, 0);
    });
    _layoutMethod = txAdopt<QVChannelEnum>(object, kLayoutMethodID, [&] {
        return new QVChannelEnum(0, QVLocalizedString("Text Layout Method Enum"), QVLocalizedString("Text Layout Method"),
                                 &object, kLayoutMethodID, 0);
    });
    auto margin = [&](std::uint32_t id, const char* key) {
        return txAdopt<QVChannelDouble>(object, id, [&] {
            return new QVChannelDouble(0.0, QVLocalizedString(key), &object, id, 0);
        });
    };
    _leftMargin = margin(kLeftMarginID, "Text Layout Left Margin");
    _rightMargin = margin(kRightMarginID, "Text Layout Right Margin");
    _topMargin = margin(kTopMarginID, "Text Layout Top Margin");
    _bottomMargin = margin(kBottomMarginID, "Text Layout Bottom Margin");
    _version = txAdopt<QVChannelDouble>(object, kVersionID, [&] {
        return new QVChannelDouble(kCurrentVersion, KWString("Hidden Channel"), &object, kVersionID, kTxHiddenFlag);
    });
    if (!made)
        return; // a copy keeps what its original had
    // Margins keep one value over time, within the largest finite floats.
    constexpr double kMarginLimit = static_cast<double>(std::numeric_limits<float>::max());
    for (QVChannelDouble* channel : {_leftMargin, _rightMargin, _topMargin, _bottomMargin}) {
        channel->setKeyframable(false);
        channel->setMin(-kMarginLimit);
        channel->setMax(kMarginLimit);
    }
}

KWString TXTextLayout::getString() const
{
    return _string->getString();
}

std::uint32_t TXTextLayout::getLength() const
{
    return static_cast<std::uint32_t>(_string->getString().size());
}

void TXTextLayout::setString(const KWString& text, bool userEdit)
{
    _string->setString(text, userEdit, false);
    const std::uint32_t length = getLength();
    _selectionStart = std::min(_selectionStart, length);
    _selectionEnd = std::min(_selectionEnd, length);
    _layoutDirty = true;
}

void TXTextLayout::setSelection(std::uint32_t start, std::uint32_t length)
{
    const std::uint32_t size = getLength();
    _selectionStart = std::min(start, size);
    _selectionEnd = _selectionStart + std::min(length, size - _selectionStart);
}

int TXTextLayout::getLayoutMethod() const
{
    return _layoutMethod->getValueAsInt(kCMTimeZero);
}

void TXTextLayout::setLayoutMethod(int method)
{
    _layoutMethod->setValueAndIgnoreRecordOption(kCMTimeZero, static_cast<double>(method));
    _layoutDirty = true;
}

KWString TXTextLayout::stripUnsupportedXMLChars(const KWString& text)
{
    const std::u16string& in = text.utf16();
    std::u16string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate stays only with its low half.
            if (i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
                out.push_back(c);
                out.push_back(in[++i]);
            }
            continue;
        }
        if (c >= 0xDC00 && c <= 0xDFFF)
            continue;
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            continue;
        if (c == 0xFFFE || c == 0xFFFF)
            continue;
        out.push_back(c);
    }
    return KWString(std::move(out));
}

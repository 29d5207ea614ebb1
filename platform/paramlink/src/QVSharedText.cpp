#include <paramlink/QVSharedText.h>

void QVSharedText::assign(const KWString& text)
{
    if (text.empty())
        _text.reset();
    else if (!_text || !(*_text == text))
        _text = std::make_shared<const KWString>(text);
}

void QVSharedText::append(const KWString& suffix)
{
    if (!suffix.empty())
        assign(text() + suffix);
}

void QVSharedText::append(const char* suffix)
{
    append(KWString(suffix));
}

const KWString& QVSharedText::emptyText()
{
    // Never destroyed: channels may outlive static destructors.
    static const KWString* const none = new KWString();
    return *none;
}

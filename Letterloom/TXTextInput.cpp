#include <Letterloom/TXTextInput.h>

#include <Talvex/Application/QVApplication.h>

#include <cmtime/CMTime.h>

#include <string>

const KWUUID TXTextInput::kFactoryID{0xBABFC777u, 0x7F4711D7u, 0xAAA70003u, 0x93833F6Au};

TXTextInput* TXTextInput::create(const KWString& name, std::uint32_t objectID)
{
    if (!theApp)
        return nullptr;
    QVSceneNode* node = theApp->createSceneNode(kFactoryID, name, objectID);
    auto* layer = dynamic_cast<TXTextInput*>(node);
    if (!layer)
        delete node;
    return layer;
}

TXTextInput::TXTextInput(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXTextLayout(factory, name, objectID)
{
}

TXTextInput::TXTextInput(const TXTextInput& source, std::uint32_t copyFlags) : TXTextLayout(source, copyFlags) {}

TXTextInput::~TXTextInput() = default;

void TXTextInput::setText(const CMTime&, const KWString& text)
{
    setString(stripCarriageReturns(stripUnsupportedXMLChars(text)), false);
    followWholeString();
    setSelection(getLength(), getLength());
}

KWString TXTextInput::stripCarriageReturns(const KWString& text)
{
    if (text.size() < 2)
        return text;
    std::u16string out = text.utf16();
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        if (out[i] == u'\r' && out[i + 1] == u'\n')
            out[i] = u'\n';
    return KWString(std::move(out));
}

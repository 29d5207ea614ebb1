#include <Letterloom/TXTextFramework.h>

#include <Letterloom/TXChannelAlignment_Factory.h>
#include <Letterloom/TXChannelFont_Factory.h>
#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextInput_Factory.h>
#include <Letterloom/TXTextLayout_Factory.h>
#include <Letterloom/TXTextStyle_Factory.h>

#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentImportHooks.h>

#include <kernwell/KWURL.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVFactories.h>

#include <string>

namespace {

// The element factory, parent of the text layer's.
constexpr KWUUID kTxElementFactoryID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u};

// The document's text import: an editable text layer named name holding the
// text of the file at path; null when the file cannot be read, so that the
// import lists it among the failed files.
QVSceneNode* txCreateTextInputNode(const KWString& name, const std::string& path)
{
    TXTextInput* layer = TXTextInput::create(name, QVChannelBase::nextID());
    if (!layer)
        return nullptr;
    if (!layer->readContentsOfFile(KWURL(KWString(path)))) {
        delete layer;
        return nullptr;
    }
    return layer;
}

} // namespace

void TXRegisterTextFramework(QVFactories& registry)
{
    registry.addFactory(getTXChannelString_Factory());
    registry.addFactory(TXChannelFont_Factory::getInstance());
    registry.addFactory(TXChannelAlignment_Factory::getInstance());
    if (!TXTextLayout_Factory::_instance)
        TXTextLayout_Factory::_instance = new TXTextLayout_Factory(TXTextLayout::kFactoryID, kTxElementFactoryID, 0);
    registry.addFactory(TXTextLayout_Factory::_instance);
    if (!TXTextInput_Factory::_instance)
        TXTextInput_Factory::_instance = new TXTextInput_Factory(TXTextInput::kFactoryID, TXTextLayout::kFactoryID, 0);
    registry.addFactory(TXTextInput_Factory::_instance);
    registry.addFactory(TXTextStyle_Factory::getInstance());

    QVDocumentImportHooks hooks = QVDocument::getImportHooks();
    hooks.createTextInputNode = &txCreateTextInputNode;
    QVDocument::setImportHooks(hooks);
}

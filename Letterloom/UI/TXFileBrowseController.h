#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVViewController.h>

#include <cstdint>
#include <memory>
#include <string>

class QVScene;
class TXFileLoadingGenerator;
class WGButton;
class WGTextField;

/// The file row of a text-from-file generator: its label, the path of the
/// generator's file and a Browse button whose open panel (text files, from
/// the home folder) chooses another file, which the generator then reads.
/// The generator is found again by its object ID each time, so a row that
/// outlives its layer does nothing.
class TXUI_EXPORT TXFileBrowseController : public QVViewController {
public:
    TXFileBrowseController(TXFileLoadingGenerator* generator, YNBuildContext* context);
    ~TXFileBrowseController() override;

    /// The generator (null once deleted or of another kind).
    TXFileLoadingGenerator* text() const;
    /// The field shows the generator's file as a path.
    void update() override;
    /// Runs the open panel; a confirmed file becomes the generator's.
    void openTextFile();

    WGTextField* textField() const { return _field.get(); }
    WGButton* browseButton() const { return _button.get(); }
    /// The folder the panel opens in: $HOME, else the password entry's home.
    static std::string homeFolder();

private:
    QVScene* _scene = nullptr;
    std::uint32_t _objectID = 0;
    std::shared_ptr<WGTextField> _field;
    std::shared_ptr<WGButton> _button;
};

// TypesetFonts hands its work to the typesetting module.
#include "engine/topdf/fontset.h"

#include "engine/topdf/typesetmodule.h"

// fonts stays null when the module cannot be loaded or makes no set. Each method tests it, so
// without a set glyph gives an empty FontGlyph, faceCount 0 and fontObject null.
struct TypesetFonts::Impl {
    const TypesetModule* module = nullptr;
    void* fonts = nullptr;   // the module's set; null without the module
};

TypesetFonts::TypesetFonts(PdfObjectTable& objects, std::string family) : impl_(std::make_unique<Impl>())
{
    impl_->module = Typeset();
    if (impl_->module)
        impl_->fonts = impl_->module->fontsNew(objects, family);
}

TypesetFonts::~TypesetFonts()
{
    // A non-null set implies the module was loaded, so module is not dereferenced when null.
    if (impl_->fonts)
        impl_->module->fontsDelete(impl_->fonts);
}

FontGlyph TypesetFonts::glyph(int style, char32_t c)
{
    return impl_->fonts ? impl_->module->glyph(impl_->fonts, style, c) : FontGlyph{};
}

void TypesetFonts::use(const FontGlyph& g, char32_t c)
{
    if (impl_->fonts)
        impl_->module->use(impl_->fonts, g, c);
}

int TypesetFonts::faceCount() const
{
    return impl_->fonts ? impl_->module->faceCount(impl_->fonts) : 0;
}

OPdfObject* TypesetFonts::fontObject(int face)
{
    return impl_->fonts ? impl_->module->fontObject(impl_->fonts, face) : nullptr;
}

// Of these methods, only this one reports the missing module, as an error the caller can show.
bool TypesetFonts::writeFonts(std::string& error)
{
    if (!impl_->fonts) {
        error = "the typesetting module is not available";
        return false;
    }
    return impl_->module->writeFonts(impl_->fonts, error);
}

// The typesetting module: the fonts of PDF files typeset from Office files
// (fontset.cpp), over fontconfig and HarfBuzz's subsetter. Built as a
// library of its own that the engine loads the first time a document is
// typeset, or a Word document measures its lines (LineFit): fontconfig and
// HarfBuzz bring GLib, PCRE2, graphite2 and Expat, about a megabyte of a
// process's memory that every other job does without.
// TypesetFonts (fontset.h) hands its work to the module's table; the module
// uses the engine library that loaded it for the PDF objects.
#pragma once

#include "engine/topdf/fontset.h"

#include <string>

constexpr int kTypesetModuleVersion = 1;
constexpr char kTypesetModuleFile[] = "libtrancel_typeset.so";

struct TypesetModule {
    int version;

    // A set of fonts (TypesetFonts' constructor) and its deletion; the
    // others are TypesetFonts' functions of the same names.
    void* (*fontsNew)(PdfObjectTable& objects, const std::string& family);
    void (*fontsDelete)(void* fonts);
    FontGlyph (*glyph)(void* fonts, int style, char32_t c);
    void (*use)(void* fonts, const FontGlyph& g, char32_t c);
    int (*faceCount)(const void* fonts);
    OPdfObject* (*fontObject)(void* fonts, int face);
    bool (*writeFonts)(void* fonts, std::string& error);
};

// The module's table, where it is linked in.
extern "C" const TypesetModule* TrancelTypesetModule();

// The module, loaded once for the process (see LoadEngineModule); null
// when it cannot be loaded.
const TypesetModule* Typeset();

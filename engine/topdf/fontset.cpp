// Finding faces through fontconfig, glyphs and advances through FreeType,
// and cutting the programs down with HarfBuzz's subsetter: the typesetting
// module's table (typesetmodule.h).
#include "engine/topdf/typesetmodule.h"

#include "engine/topdf/pdfobject.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_map>

// GCC says that AddressSanitizer is on with __SANITIZE_ADDRESS__; clang
// before version 17 only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TOPDF_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang's branch defines the same macro, so both compilers reach the include of the leak-checker
// interface below.
#define TOPDF_LEAK_CHECKER 1
#endif
#endif
#if defined(TOPDF_LEAK_CHECKER)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Glyph widths, positions and metrics in the file are in thousandths of the
// font size.
constexpr int kUnitsPerSize = 1000;
// bfchar entries of one block of a ToUnicode map (the most a block may hold).
constexpr int kCMapBlock = 100;
// The width given to a character no installed face has: half the size.
constexpr int kMissingAdvance = 500;

// Fills a 128-byte buffer with up to four long long arguments; every caller passes values as long
// long, and arguments the pattern does not name are ignored by printf.
std::string Format(const char* pattern, long long a, long long b = 0, long long c = 0, long long d = 0)
{
    char buf[128];
    // A negative result from snprintf gives an empty string instead of a length.
    const int n = std::snprintf(buf, sizeof buf, pattern, a, b, c, d);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Four uppercase hex digits of the low 16 bits; for example 0x41 gives "0041" and 0x12345 gives
// "2345".
std::string Hex16(unsigned v)
{
    return Format("%04X", v & 0xFFFF);
}

// A character as the UTF-16 hex digits of a ToUnicode map.
std::string Utf16Hex(char32_t c)
{
    // Characters in the Basic Multilingual Plane are one code unit; the rest become a surrogate
    // pair.
    if (c < 0x10000)
        return Hex16(static_cast<unsigned>(c));
    const char32_t v = c - 0x10000;
    // For U+1F600, v is 0xF600, so the high unit is 0xD800 + 0x3D and the low unit is 0xDC00 +
    // 0x200, giving "D83DDE00".
    return Hex16(0xD800 + static_cast<unsigned>(v >> 10)) + Hex16(0xDC00 + static_cast<unsigned>(v & 0x3FF));
}

// A name made of the characters a PDF name keeps as they are.
std::string PdfNameText(const char* text)
{
    std::string out;
    // Bytes other than ASCII letters, digits, '-' and '_' are dropped, so "Noto Sans.Bold" becomes
    // "NotoSansBold"; a null pointer is read as empty.
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_')
            out += static_cast<char>(c);
    }
    // An empty result would leave an empty name after the subset tag, so a fixed name takes its
    // place.
    return out.empty() ? std::string("Font") : out;
}

// Converts font units to thousandths of the font size, rounding half away from zero; a
// non-positive units-per-em gives 0 instead of dividing by it.
int Scale(long long value, int unitsPerEm)
{
    if (unitsPerEm <= 0)
        return 0;
    const long long scaled = value * kUnitsPerSize;
    // With 2048 units per em, 1229 gives (1229000 + 1024) / 2048 = 600, and -1229 gives -600, so
    // negative values round the same way.
    return static_cast<int>(scaled >= 0 ? (scaled + unitsPerEm / 2) / unitsPerEm
                                        : -((-scaled + unitsPerEm / 2) / unitsPerEm));
}

// Loads fontconfig's configuration once for the process. Its parser loses
// a few hundred bytes that no call can free; the leak checker of sanitized
// builds is told to look away while it runs.
bool FontconfigReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
#if defined(TOPDF_LEAK_CHECKER)
        __lsan_disable();
#endif
        // Whether FcInit succeeded is remembered; a failure is never retried and every later call
        // returns false.
        ready = FcInit() == FcTrue;
#if defined(TOPDF_LEAK_CHECKER)
        __lsan_enable();
#endif
    });
    return ready;
}

} // namespace

// State behind the module's opaque pointer: the faces loaded so far, which all four styles share,
// and one lookup cache per style. FontGlyph::face values are indexes into faces.
struct FontSet {
    // One font file and face index. A face that failed to load keeps its entry with ft null, so
    // the same file is never opened again.
    struct Face {
        std::string file;
        int index = 0;
        FT_Face ft = nullptr;
        std::map<std::uint16_t, char32_t> used;   // glyph id -> the character it gives back
        // The Type0 font object, made by FontObject. Only faces that have one are written.
        OPdfObject* font = nullptr;
    };

    // The faces of one style: the first face and the list fontconfig sorts
    // for the style, walked for the characters the first face lacks.
    struct Style {
        // Set before any fontconfig work, so a style whose lookup fails is not looked up again.
        bool resolved = false;
        // An index into faces, or -1 when no entry of the sorted list loads.
        int primary = -1;
        FcFontSet* sorted = nullptr;
        std::vector<int> sortedFaces;   // face index per entry; -2 not tried, -1 unusable
        // A cache for codes below 128, filled on demand; asciiKnown marks which entries hold a
        // result.
        FontGlyph ascii[128];
        bool asciiKnown[128] = {};
        // A cache for codes from 128 up. Misses are cached too, so the fallback walk runs at most
        // once per character.
        std::unordered_map<char32_t, FontGlyph> others;
    };

    // Font objects are created in this table, which must outlive the set.
    PdfObjectTable& objects;
    std::string family;
    // Created on the first loadFace call.
    FT_Library library = nullptr;
    // Entries are only appended, so an index handed out in a FontGlyph stays valid.
    std::vector<Face> faces;
    // Indexed by style & 3: bit 0 asks for bold and bit 1 for italic.
    Style styles[4];

    FontSet(PdfObjectTable& o, std::string f) : objects(o), family(std::move(f)) {}

    ~FontSet()
    {
        // The fontconfig sets and the FreeType faces are released before the library that owns the
        // faces.
        for (Style& s : styles) {
            if (s.sorted)
                FcFontSetDestroy(s.sorted);
        }
        for (Face& f : faces) {
            if (f.ft)
                FT_Done_Face(f.ft);
        }
        if (library)
            FT_Done_FreeType(library);
    }

    // The face of a font file, loaded once; -1 when it cannot be loaded or
    // has no TrueType outlines (only those make a CIDFontType2).
    int loadFace(const char* file, int index)
    {
        // A linear search on file and index. A recorded failure returns -1 without trying the file
        // again.
        for (std::size_t i = 0; i < faces.size(); ++i) {
            if (faces[i].index == index && faces[i].file == file)
                return faces[i].ft ? static_cast<int>(i) : -1;
        }
        Face face;
        face.file = file;
        face.index = index;
        // If initialisation fails the library stays null, and the next new file tries again.
        if (!library && FT_Init_FreeType(&library) != 0)
            library = nullptr;
        FT_Face ft = nullptr;
        if (library && FT_New_Face(library, file, index, &ft) == 0) {
            FT_ULong length = 0;
            // Only scalable SFNT faces with a non-empty glyf table and a positive units-per-em are
            // kept. The null buffer only asks for the table length, so CFF-outline OpenType faces
            // are turned away here.
            const bool outlines = FT_IS_SFNT(ft) && FT_IS_SCALABLE(ft) &&
                                  FT_Load_Sfnt_Table(ft, TTAG_glyf, 0, nullptr, &length) == 0 && length > 0 &&
                                  ft->units_per_EM > 0;
            if (outlines)
                face.ft = ft;
            else
                FT_Done_Face(ft);
        }
        // Failures are recorded too, which is what stops the search above from loading them again.
        faces.push_back(std::move(face));
        return faces.back().ft ? static_cast<int>(faces.size()) - 1 : -1;
    }

    // Reads the file path and face index from a fontconfig pattern. A pattern with no path gives
    // -1, and one with no index uses index 0.
    int loadPattern(FcPattern* pattern)
    {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || !file)
            return -1;
        if (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        return loadFace(reinterpret_cast<const char*>(file), index);
    }

    Style& style(int which)
    {
        Style& s = styles[which & 3];
        if (s.resolved)
            return s;
        s.resolved = true;
        if (!FontconfigReady())
            return s;
        // The request is the family at regular or bold weight, roman or italic slant, scalable
        // only, completed by the configuration's substitutions before sorting.
        FcPattern* pattern = FcPatternCreate();
        if (!pattern)
            return s;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, (which & 1) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, (which & 2) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // Trim is false, so every installed font stays in the list, even ones that add no
        // characters. That keeps the fallback walk as wide as possible.
        s.sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy(pattern);
        if (!s.sorted)
            return s;
        // -2 marks an entry that has not been tried yet, which lets find load entries lazily.
        s.sortedFaces.assign(static_cast<std::size_t>(s.sorted->nfont), -2);
        // The first face in fontconfig's order that has outlines of its own.
        for (int i = 0; i < s.sorted->nfont && s.primary < 0; ++i) {
            s.sortedFaces[std::size_t(i)] = loadPattern(s.sorted->fonts[i]);
            s.primary = s.sortedFaces[std::size_t(i)];
        }
        return s;
    }

    // Looks the character up in the face's cmap. Glyph 0 (.notdef) and ids above 16 bits count as
    // absent and return face -1.
    FontGlyph inFace(int face, char32_t c)
    {
        FontGlyph g;
        FT_Face ft = faces[std::size_t(face)].ft;
        const FT_UInt id = FT_Get_Char_Index(ft, c);
        if (id == 0 || id > 0xFFFF)
            return g;
        FT_Fixed advance = 0;
        // The advance is read in unscaled font units and then scaled. A failed read still returns
        // the glyph, with advance 0.
        if (FT_Get_Advance(ft, id, FT_LOAD_NO_SCALE, &advance) != 0)
            advance = 0;
        g.face = face;
        g.glyph = static_cast<std::uint16_t>(id);
        g.advance = Scale(advance, ft->units_per_EM);
        return g;
    }

    // The primary face is tried first, then each sorted entry in order. A character no face has
    // comes back with face -1 and half the size as its advance.
    FontGlyph find(Style& s, char32_t c)
    {
        if (s.primary >= 0) {
            const FontGlyph g = inFace(s.primary, c);
            if (g.face >= 0)
                return g;
        }
        for (int i = 0; s.sorted && i < s.sorted->nfont; ++i) {
            FcCharSet* set = nullptr;
            // Fontconfig's character set is checked before anything is loaded, so files that
            // cannot hold c are never opened.
            if (FcPatternGetCharSet(s.sorted->fonts[i], FC_CHARSET, 0, &set) != FcResultMatch || !set ||
                !FcCharSetHasChar(set, c))
                continue;
            int& face = s.sortedFaces[std::size_t(i)];
            if (face == -2)
                face = loadPattern(s.sorted->fonts[i]);
            if (face < 0)
                continue;
            const FontGlyph g = inFace(face, c);
            if (g.face >= 0)
                return g;
        }
        FontGlyph missing;
        missing.advance = kMissingAdvance;
        return missing;
    }

    // The program of a face cut down to the glyphs drawn; glyph ids stay.
    bool subset(const Face& face, std::string& program, std::string& error)
    {
        // HarfBuzz reads the file itself; the FreeType face is not used for the cut.
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(face.file.c_str());
        if (!blob) {
            error = "the font file " + face.file + " cannot be read";
            return false;
        }
        hb_face_t* whole = hb_face_create(blob, static_cast<unsigned>(face.index));
        // The face holds its own reference to the blob, so the blob can be released here.
        hb_blob_destroy(blob);
        hb_subset_input_t* input = hb_subset_input_create_or_fail();
        bool ok = false;
        if (input) {
            hb_set_t* glyphs = hb_subset_input_glyph_set(input);
            // Glyph 0 is always kept, as every TrueType program needs .notdef.
            hb_set_add(glyphs, 0);
            for (const auto& used : face.used)
                hb_set_add(glyphs, used.first);
            // RETAIN_GIDS keeps each glyph at its old id, which the Identity CIDToGIDMap and the
            // ToUnicode map rely on. NO_HINTING drops the hinting instructions.
            hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
            if (hb_face_t* cut = hb_subset_or_fail(whole, input)) {
                hb_blob_t* bytes = hb_face_reference_blob(cut);
                unsigned length = 0;
                const char* data = hb_blob_get_data(bytes, &length);
                if (data && length > 0) {
                    program.assign(data, length);
                    ok = true;
                }
                hb_blob_destroy(bytes);
                hb_face_destroy(cut);
            }
            hb_subset_input_destroy(input);
        }
        hb_face_destroy(whole);
        if (!ok)
            error = "the font " + face.file + " cannot be cut down to its glyphs";
        return ok;
    }

    // A subset's name prefix: six capitals that follow from its glyphs.
    static std::string Tag(const Face& face, int number)
    {
        // An FNV-style hash seeded with the object number and fed the glyph ids in ascending
        // order, so the same glyphs in the same object always give the same tag.
        std::uint32_t h = 2166136261u ^ static_cast<std::uint32_t>(number);
        for (const auto& used : face.used)
            h = (h ^ used.first) * 16777619u;
        std::string tag;
        for (int i = 0; i < 6; ++i) {
            // Six base-26 digits of the hash, each turned into a capital letter.
            tag += static_cast<char>('A' + h % 26);
            h /= 26;
        }
        return tag + "+";
    }

    static std::string ToUnicode(const Face& face)
    {
        std::string map =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        // The map is ordered by glyph id, so the entries come out in ascending code order.
        std::vector<std::pair<std::uint16_t, char32_t>> entries(face.used.begin(), face.used.end());
        // Entries are split into blocks of at most 100; 250 entries give blocks of 100, 100 and
        // 50.
        for (std::size_t at = 0; at < entries.size(); at += kCMapBlock) {
            const std::size_t n = std::min<std::size_t>(kCMapBlock, entries.size() - at);
            map += Format("%lld beginbfchar\n", static_cast<long long>(n));
            for (std::size_t i = at; i < at + n; ++i)
                map += "<" + Hex16(entries[i].first) + "> <" + Utf16Hex(entries[i].second) + ">\n";
            map += "endbfchar\n";
        }
        map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        return map;
    }

    // The widths of the glyphs drawn, runs of consecutive ids together.
    static std::string Widths(const Face& face)
    {
        std::string w = "/W[";
        // Starting at -2 instead of -1 means glyph 0 does not pass as the continuation of a run
        // and opens its own bracket.
        int runEnd = -2;
        for (const auto& used : face.used) {
            FT_Fixed advance = 0;
            // Advances are read again and scaled the same way as in inFace, so the widths match
            // the measured text.
            if (FT_Get_Advance(face.ft, used.first, FT_LOAD_NO_SCALE, &advance) != 0)
                advance = 0;
            const int width = Scale(advance, face.ft->units_per_EM);
            if (used.first == runEnd + 1)
                w += Format(" %lld", width);
            else
                w += (runEnd >= 0 ? "]" : "") + Format("%lld[%lld", used.first, width);
            runEnd = used.first;
        }
        if (runEnd >= 0)
            w += "]";
        return w + "]";
    }

    // Needs face.font to be set. Writes the program stream, the descriptor, the CIDFont and the
    // ToUnicode stream, then fills the Type0 object made earlier, which refers to them.
    bool write(Face& face, std::string& error)
    {
        std::string program;
        if (!subset(face, program, error))
            return false;
        FT_Face ft = face.ft;
        const int em = ft->units_per_EM;
        const std::string name = Tag(face, face.font->number) + PdfNameText(FT_Get_Postscript_Name(ft));

        OPdfObject* file = objects.create();
        // Length1 is the length of the program before compression, so it is taken before the
        // stream is moved in.
        file->dict = Format("/Length1 %lld", static_cast<long long>(program.size()));
        file->hasStream = true;
        file->deflate = true;
        file->stream = std::move(program);
        DeflateObjectStream(*file);

        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
        const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
        // The post table stores the angle as 16.16 fixed point, so -12 degrees is stored as
        // -786432.
        const double italicAngle = post ? post->italicAngle / 65536.0 : 0.0;
        // sCapHeight exists only from OS/2 version 2 on; otherwise the ascender stands in.
        const int capHeight = os2 && os2->version >= 2 && os2->sCapHeight > 0 ? Scale(os2->sCapHeight, em)
                                                                              : Scale(ft->ascender, em);
        int flags = 4;   // symbolic: the glyphs are addressed by id, not by a standard encoding
        // Value 1 is FixedPitch and value 64 is Italic in the PDF font flags.
        if (FT_IS_FIXED_WIDTH(ft))
            flags |= 1;
        // Italic is set by either a non-zero post angle or FreeType's italic style flag.
        if (italicAngle != 0.0 || (ft->style_flags & FT_STYLE_FLAG_ITALIC))
            flags |= 64;
        OPdfObject* descriptor = objects.create();
        char angle[32];
        std::snprintf(angle, sizeof angle, "%.1f", italicAngle);
        descriptor->dict = "/Type/FontDescriptor/FontName/" + name + Format("/Flags %lld", flags) +
                           Format("/FontBBox[%lld %lld %lld %lld]", Scale(ft->bbox.xMin, em), Scale(ft->bbox.yMin, em),
                                  Scale(ft->bbox.xMax, em), Scale(ft->bbox.yMax, em)) +
                           "/ItalicAngle " + angle +
                           Format("/Ascent %lld/Descent %lld", Scale(ft->ascender, em), Scale(ft->descender, em)) +
                           Format("/CapHeight %lld/StemV %lld", capHeight, (ft->style_flags & FT_STYLE_FLAG_BOLD) ? 140 : 80) +
                           Format("/FontFile2 %lld 0 R", file->number);
        descriptor->closing = 1;

        OPdfObject* cid = objects.create();
        cid->dict = "/Type/Font/Subtype/CIDFontType2/BaseFont/" + name +
                    "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>" +
                    Format("/FontDescriptor %lld 0 R/CIDToGIDMap/Identity", descriptor->number) + Widths(face);
        cid->closing = 1;

        OPdfObject* unicode = objects.create();
        unicode->hasStream = true;
        unicode->deflate = true;
        unicode->stream = ToUnicode(face);
        DeflateObjectStream(*unicode);

        // Identity-H reads two-byte codes as CIDs, so the content streams draw glyph ids directly.
        face.font->dict = "/Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding/Identity-H" +
                          Format("/DescendantFonts[%lld 0 R]/ToUnicode %lld 0 R", cid->number, unicode->number);
        face.font->closing = 1;
        return true;
    }
};

namespace {

// The caller owns the set and must free it with FontsDelete.
void* FontsNew(PdfObjectTable& objects, const std::string& family)
{
    return new FontSet(objects, family);
}

void FontsDelete(void* fonts)
{
    delete static_cast<FontSet*>(fonts);
}

FontGlyph Glyph(void* fonts, int style, char32_t c)
{
    FontSet& set = *static_cast<FontSet*>(fonts);
    // Control characters are measured as a space; Use records them the same way.
    if (c < 32)
        c = U' ';
    FontSet::Style& s = set.style(style);
    // Codes below 128 go through the fixed array, and all others through the hash map.
    if (c < 128) {
        if (!s.asciiKnown[c]) {
            s.ascii[c] = set.find(s, c);
            s.asciiKnown[c] = true;
        }
        return s.ascii[c];
    }
    auto it = s.others.find(c);
    if (it == s.others.end())
        it = s.others.emplace(c, set.find(s, c)).first;
    return it->second;
}

void Use(void* fonts, const FontGlyph& g, char32_t c)
{
    FontSet& set = *static_cast<FontSet*>(fonts);
    // Glyphs with no face, including misses from find, are drawn with nothing and recorded
    // nowhere.
    if (g.face < 0 || static_cast<std::size_t>(g.face) >= set.faces.size())
        return;
    // emplace does not replace an existing entry, so the first character recorded for a glyph is
    // the one ToUnicode gives back.
    set.faces[std::size_t(g.face)].used.emplace(g.glyph, c < 32 ? U' ' : c);
}

int FaceCount(const void* fonts)
{
    // Counts every entry, including files that could not be loaded.
    return static_cast<int>(static_cast<const FontSet*>(fonts)->faces.size());
}

OPdfObject* FontObject(void* fonts, int face)
{
    FontSet& set = *static_cast<FontSet*>(fonts);
    // An index outside the faces gives null instead of creating an object.
    if (face < 0 || static_cast<std::size_t>(face) >= set.faces.size())
        return nullptr;
    FontSet::Face& f = set.faces[std::size_t(face)];
    if (!f.font)
        f.font = set.objects.create();
    return f.font;
}

bool WriteFonts(void* fonts, std::string& error)
{
    FontSet& set = *static_cast<FontSet*>(fonts);
    // Only faces whose font object was asked for are written. The first failure stops the loop,
    // and faces already written stay written.
    for (FontSet::Face& face : set.faces) {
        if (face.font && !set.write(face, error))
            return false;
    }
    return true;
}

// Aggregate initialisation, so the order of the pointers must match the order of TypesetModule's
// fields.
constexpr TypesetModule kTable{
    kTypesetModuleVersion, &FontsNew, &FontsDelete, &Glyph, &Use, &FaceCount, &FontObject, &WriteFonts,
};

} // namespace

// Default visibility keeps this entry point visible outside the shared object, even in builds that
// hide other symbols.
extern "C" __attribute__((visibility("default"))) const TypesetModule* TrancelTypesetModule()
{
    return &kTable;
}

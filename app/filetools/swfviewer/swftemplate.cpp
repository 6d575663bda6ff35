// Build step of the SWF viewer template.
//
//   swftemplate placeholder OUT.swf
//   swftemplate finish COMPILED.swf OUT.swf
//
// "placeholder" writes the document the template holds until the SWF route
// puts a converted one in its place: one empty white frame of 200 x 100
// pixels, an ActionScript 3 movie as the viewer expects.
//
// "finish" takes the viewer as the compiler wrote it, with the document as
// its only DefineBinaryData tag under the character id the compiler chose,
// and gives that tag the id 47 that the route's rewriter looks for, in the
// tag and in the SymbolClass entry that binds it to the viewer's class. It
// fails, writing nothing, when the compiled file does not hold exactly one
// such tag bound by exactly one entry, or when id 47 is bound to another
// class.

#include "app/filetools/swffile.h"
#include "app/filetools/swfwriter.h"
#include "engine/layout/utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kPlaceholderWidth = 200;
constexpr int kPlaceholderHeight = 100;

std::uint16_t Read16(std::string_view s, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      static_cast<unsigned char>(s[at + 1]) << 8);
}

void Write16(std::string& s, std::size_t at, std::uint16_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

int Fail(const char* what)
{
    std::fprintf(stderr, "swftemplate: %s\n", what);
    return 1;
}

TagInstance Tag(std::uint16_t code, std::string payload)
{
    TagInstance t;
    t.code = code;
    t.payload = std::move(payload);
    return t;
}

int WritePlaceholder(const std::string& out)
{
    // Header of an empty movie: version 10, a RECT of 0 bits, 24 frames a
    // second, one frame, the End tag.
    static constexpr char kEmpty[] = {'F', 'W', 'S', 10, 17, 0, 0, 0, 0, 0, 24, 1, 0, 0, 0};
    SWFFile swf = SWFFile::FromBytes(std::string_view(kEmpty, sizeof kEmpty));
    if (!swf.ok() || !swf.Header().SetFrameSize(kPlaceholderWidth, kPlaceholderHeight))
        return Fail("cannot make the placeholder document");
    std::vector<TagInstance>& tags = swf.Tags();
    tags.insert(tags.begin(), {Tag(swf::kTagFileAttributes, swf::FileAttributesPayload()),
                               Tag(swf::kTagSetBackgroundColor, swf::BackgroundColorPayload(255, 255, 255)),
                               Tag(swf::kTagShowFrame, std::string())});
    if (!swf.Write(utf8::ToWide(out)))
        return Fail("cannot write the placeholder document");
    return 0;
}

// Offsets of the SymbolClass entries' ids that equal `id`.
std::vector<std::size_t> SymbolEntries(std::string_view payload, std::uint16_t id, bool& ok)
{
    std::vector<std::size_t> found;
    ok = payload.size() >= 2;
    if (!ok)
        return found;
    const std::uint16_t count = Read16(payload, 0);
    std::size_t pos = 2;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t name = pos + 2;
        const std::size_t end = name < payload.size() ? payload.find('\0', name) : std::string_view::npos;
        if (end == std::string_view::npos) {
            ok = false;
            return found;
        }
        if (Read16(payload, pos) == id)
            found.push_back(pos);
        pos = end + 1;
    }
    return found;
}

int Finish(const std::string& in, const std::string& out)
{
    SWFFile swf{utf8::ToWide(in)};
    if (!swf.ok())
        return Fail("the compiled viewer is not a whole SWF file");
    std::vector<TagInstance>& tags = swf.Tags();

    TagInstance* data = nullptr;
    TagInstance* symbols = nullptr;
    for (TagInstance& tag : tags) {
        if (tag.code == swf::kTagDefineBinaryData) {
            if (data || tag.payload.size() < 6)
                return Fail("the compiled viewer must hold exactly one DefineBinaryData tag");
            data = &tag;
        } else if (tag.code == swf::kTagSymbolClass) {
            if (symbols)
                return Fail("the compiled viewer has more than one SymbolClass tag");
            symbols = &tag;
        }
    }
    if (!data || !symbols)
        return Fail("the compiled viewer has no embedded document bound to a class");
    const std::uint16_t id = Read16(data->payload, 0);
    bool ok = false;
    if (id != kSwfDocumentId && !SymbolEntries(symbols->payload, kSwfDocumentId, ok).empty())
        return Fail("the character id of the document is taken by a class of the viewer");
    const std::vector<std::size_t> entries = SymbolEntries(symbols->payload, id, ok);
    if (!ok || entries.size() != 1)
        return Fail("the embedded document is not bound to exactly one class");

    Write16(data->payload, 0, kSwfDocumentId);
    Write16(symbols->payload, entries.front(), kSwfDocumentId);
    if (!swf.Write(utf8::ToWide(out)))
        return Fail("cannot write the template");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "placeholder") == 0)
        return WritePlaceholder(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "finish") == 0)
        return Finish(argv[2], argv[3]);
    std::fprintf(stderr, "usage: swftemplate placeholder OUT.swf\n"
                         "       swftemplate finish COMPILED.swf OUT.swf\n");
    return 2;
}

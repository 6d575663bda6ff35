/*
 * Reads a PDF file into memory, parses it with PoDoFo and, when the cross-reference data fails,
 * rebuilds the trailer and object lookup by scanning the bytes for object headers, trailers and
 * object streams. Object lookups fall back from the parser's table to scanned headers and then to
 * object streams, and a /Length that disagrees with the data is mended before a stream is read.
 * LoadBytes must run first: it rewrites over-deep objects, parses or rebuilds, and walks the page
 * tree into pages_ with each page's inherited box, resources and rotation. Copy and CopyObject
 * then copy values into an output document, sharing copies_ and pending_ so that each source
 * object referenced is copied once and filled in afterwards.
 */
#include "app/filetools/pdfsource.h"

#include "app/filetools/hybridxref.h"
#include "app/filetools/objectscan.h"
#include "app/filetools/pdflib.h"
#include "engine/layout/fileutil.h"
#include "engine/layout/utf8.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

using namespace PoDoFo;

namespace filetools {

namespace {

// Direct objects nested deeper than this are copied as null.
constexpr int kMaxNesting = 256;
// Makes each object of the file that nests arrays and dictionaries more
// than kMaxNesting deep (outside strings, comments and stream data) a null
// object, in place: PoDoFo parses them by recursion, once a level, and a
// dictionary nested 100,000 deep overflows the stack. Such an object is
// read as null, as one that cannot be parsed is; the offsets of the others
// stay. False when the nesting lies outside any object (the file cannot be
// read).
bool NullDeepObjects(std::string& b, bool& nulled)
{
    const std::size_t n = b.size();
    std::size_t object = std::string::npos;   // where the current object's value starts
    int depth = 0;
    // One pass over the bytes: depth counts the arrays and dictionaries open since the last "obj",
    // and object is where that object's value starts, or npos between objects.
    for (std::size_t i = 0; i < n; ++i) {
        switch (b[i]) {
        case '%':
            // Stops before the end of line, so the loop's ++i lands on it.
            while (i + 1 < n && b[i + 1] != '\r' && b[i + 1] != '\n')
                ++i;
            break;
        case '(': {
            int open = 1;
            // Nested parentheses balance, and a backslash skips the byte after it, so an escaped
            // parenthesis does not count; for "(a(b)c)" open goes 1, 2, 1, 0.
            while (open > 0 && ++i < n) {
                if (b[i] == '\\')
                    ++i;
                else if (b[i] == '(')
                    ++open;
                else if (b[i] == ')')
                    --open;
            }
            break;
        }
        case '[':
        case '<':
            // "<<" opens a dictionary; a lone '<' starts a hex string, which is skipped up to its
            // '>' so its bytes are not read as brackets.
            if (b[i] == '<' && !(i + 1 < n && b[i + 1] == '<')) {
                // A hex string.
                while (i + 1 < n && b[i + 1] != '>')
                    ++i;
                break;
            }
            // Steps past the second '<', so that the pair counts as one level.
            if (b[i] == '<')
                ++i;
            if (++depth > kMaxNesting) {
                if (object == std::string::npos)
                    return false;
                // The object's value is blanked up to "endobj" (or the end of the file) and starts
                // with " null"; the replacement has the same length, so the file's size and every
                // offset stay as they were.
                const std::size_t end = std::min(b.find("endobj", i), n);
                std::fill(b.begin() + static_cast<std::ptrdiff_t>(object),
                          b.begin() + static_cast<std::ptrdiff_t>(end), ' ');
                b.replace(object, 5, " null");
                nulled = true;
                // end + 5 is the final 'j' of "endobj", which the loop's ++i passes.
                i = end == n ? n : end + 5;
                object = std::string::npos;
                depth = 0;
            }
            break;
        case ']':
            // Clamped at zero, so stray closers never make later openers look shallower than they
            // are.
            depth = std::max(depth - 1, 0);
            break;
        case '>':
            if (i + 1 < n && b[i + 1] == '>') {
                ++i;
                depth = std::max(depth - 1, 0);
            }
            break;
        case 'o':
            // i is left on the 'j' of "obj", and the value starts right after it.
            if (b.compare(i, 3, "obj") == 0 && i + 3 <= n) {
                i += 2;
                object = i + 1;
                depth = 0;
            }
            break;
        case 's':
            // A stream's data, to its end.
            if (b.compare(i, 6, "stream") == 0) {
                // end + 8 is the final 'm' of "endstream"; without an "endstream", the rest of the
                // file is stream data.
                const std::size_t end = b.find("endstream", i + 6);
                i = end == std::string::npos ? n : end + 8;
                depth = 0;
            }
            break;
        case 'e':
            // Past "endobj" no object is open, so a nesting too deep found before the next "obj"
            // makes the function return false.
            if (b.compare(i, 6, "endobj") == 0) {
                i += 5;
                object = std::string::npos;
                depth = 0;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

// References followed in a row before a value counts as missing.
constexpr int kMaxReferenceHops = 32;
// Page-tree entries read between two questions whether to cancel.
constexpr unsigned kCancelInterval = 4096;

// Attributes a page takes from the nearest node above it that has them.
struct Inherited {
    const PdfObject* resources = nullptr;
    const PdfObject* mediaBox = nullptr;
    const PdfObject* cropBox = nullptr;
    const PdfObject* rotate = nullptr;
};

// Called from the root down, so a later call overwrites an earlier one and the nearest node that
// has a key wins.
void Inherit(const PdfDictionary& node, Inherited& in)
{
    if (const PdfObject* v = node.GetKey("Resources"))
        in.resources = v;
    if (const PdfObject* v = node.GetKey("MediaBox"))
        in.mediaBox = v;
    if (const PdfObject* v = node.GetKey("CropBox"))
        in.cropBox = v;
    if (const PdfObject* v = node.GetKey("Rotate"))
        in.rotate = v;
}

bool HasType(const PdfDictionary& d, const char* type)
{
    const PdfObject* t = d.GetKey(PdfName::KeyType);
    return t && t->IsName() && t->GetName() == PdfName(type);
}

// A rectangle of four numbers (references allowed), its corners put in
// order; false for anything else or a rectangle without area.
bool ReadRect(const PdfSource& source, const PdfObject* value, PdfRect& out)
{
    if (!value || !value->IsArray() || value->GetArray().GetSize() != 4)
        return false;
    double v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const PdfObject* n = source.Resolve(&value->GetArray()[i]);
        if (!n || !(n->IsNumber() || n->IsReal()))
            return false;
        v[i] = n->GetReal();
    }
    // The corners may come in either order: [612 792 0 0] gives left 0, bottom 0, width 612,
    // height 792.
    const double left = std::min(v[0], v[2]), bottom = std::min(v[1], v[3]);
    const double width = std::max(v[0], v[2]) - left, height = std::max(v[1], v[3]) - bottom;
    if (!(width > 0 && height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return false;
    out = PdfRect(left, bottom, width, height);
    return true;
}

// The box a viewer shows: the crop box within the media box (the media box
// alone when there is no crop box or they do not meet); US Letter when the
// media box is unusable.
PdfRect VisibleBox(const PdfSource& source, const PdfObject* crop, const PdfObject* media)
{
    // The default media box holds when the media value is unusable, since ReadRect leaves its
    // output alone on failure.
    PdfRect mediaBox(0, 0, 612, 792), cropBox;
    ReadRect(source, media, mediaBox);
    if (!ReadRect(source, crop, cropBox))
        return mediaBox;
    // The overlap of the two boxes: a crop of [0 0 700 700] in a media box of [0 0 612 792] gives
    // 612 by 700.
    const double left = std::max(cropBox.GetLeft(), mediaBox.GetLeft());
    const double bottom = std::max(cropBox.GetBottom(), mediaBox.GetBottom());
    const double right = std::min(cropBox.GetLeft() + cropBox.GetWidth(), mediaBox.GetLeft() + mediaBox.GetWidth());
    const double top = std::min(cropBox.GetBottom() + cropBox.GetHeight(), mediaBox.GetBottom() + mediaBox.GetHeight());
    if (!(right > left && top > bottom))
        return mediaBox;
    return PdfRect(left, bottom, right - left, top - bottom);
}

void Warn(const char* what)
{
    PdfError::LogMessage(eLogSeverity_Warning, "Page tree: %s\n", what);
}

// Bytes after an object header searched for its /Type when only the kind
// of an object found by scanning is wanted.
constexpr std::size_t kTypeWindow = 512;

// Whether the dictionary that follows the header at `offset` names `type`
// early on: a cheap look before the object is read.
bool HeaderNamesType(std::string_view bytes, std::size_t offset, std::string_view type)
{
    const std::string_view head = bytes.substr(offset, kTypeWindow);
    const std::size_t at = head.find(type);
    if (at == std::string_view::npos)
        return false;
    const std::size_t after = at + type.size();
    // The name must not go on with a letter or digit, so "/XRef" does not match "/XRefStm".
    return after == head.size() || !std::isalnum(static_cast<unsigned char>(head[after]));
}

} // namespace

PdfSource::PdfSource() : buffer_(4096) {}

PdfSource::~PdfSource()
{
    // The objects may point at the parser's encryption: they go first.
    objects_.reset();
    parser_.reset();
}

const PdfObject* PdfSource::Resolve(const PdfObject* value) const
{
    // Follows a chain of references; a loop such as 1 0 R to 2 0 R to 1 0 R ends after 32 hops as
    // nullptr instead of going on forever.
    for (int hops = 0; value && value->IsReference(); ++hops) {
        if (hops == kMaxReferenceHops)
            return nullptr;
        value = Find(value->GetReference());
    }
    // A null value counts as missing, so callers never need to test for both.
    return value && !value->IsNull() ? value : nullptr;
}

void PdfSource::NoteRepair(const char* what) const
{
    // Each kind of repair is told once per file.
    if (repairsTold_.insert(what).second)
        PdfError::LogMessage(eLogSeverity_Warning, "Repaired: %s\n", what);
}

const PdfObject* PdfSource::Find(const PdfReference& ref) const
{
    // Objects are looked up first in the parser's table, then in the objects found by scanning for
    // headers, then in object streams.
    const PdfObject* object = objects_->GetObject(ref);
    if (!object)
        object = FromScan(ref);
    if (!object)
        object = FromObjectStream(ref);
    if (!object)
        return nullptr;
    // An object whose value cannot be parsed is null, as a reference to
    // nothing is: what names it goes on without it.
    try {
        // Objects loaded on demand are parsed only here, so a value that cannot be parsed fails in
        // this call and not later in the caller.
        object->GetDataType();
    } catch (const PdfError&) {
        NoteRepair("objects that cannot be parsed were read as null");
        return nullptr;
    }
    return object;
}

const PdfObject* PdfSource::FromScan(const PdfReference& ref) const
{
    // The header scan runs once and is shared with FromObjectStream and Rebuild.
    if (!headers_)
        headers_ = ScanObjectHeaders(bytes_);
    const auto it = headers_->find(ref.ObjectNumber());
    // headersRead_ lets each object number be tried from the scan at most once, so a failed
    // attempt or a lookup that comes back here while the object is parsed gives nullptr.
    if (it == headers_->end() || it->second.generation != ref.GenerationNumber() ||
        !headersRead_.insert(ref.ObjectNumber()).second)
        return nullptr;
    auto object = std::make_unique<PdfParserObject>(objects_.get(), device_, buffer_,
                                                    static_cast<pdf_long>(it->second.offset));
    // The value is parsed on first use, in Find, where a parse error turns the object into null.
    object->SetLoadOnDemand(true);
    try {
        object->ParseFile(encrypt_);
    } catch (const PdfError&) {
        return nullptr;
    }
    // The object parsed at the offset must carry the number and generation asked for.
    if (object->Reference() != ref)
        return nullptr;
    NoteRepair("objects the cross-reference table does not place were found by reading the file");
    // Ownership moves to objects_, which deletes its objects.
    PdfObject* found = object.release();
    objects_->push_back(found);
    return found;
}

const PdfObject* PdfSource::FromObjectStream(const PdfReference& ref) const
{
    // Objects inside object streams always have generation 0.
    if (ref.GenerationNumber() != 0)
        return nullptr;
    if (!packed_) {
        // Which object stream holds each number: every object stream the
        // scan found is read once.
        packed_.emplace();
        if (!headers_)
            headers_ = ScanObjectHeaders(bytes_);
        for (const auto& [number, header] : *headers_) {
            // The cheap look at the header spares parsing every object in the file.
            if (!HeaderNamesType(bytes_, header.offset, "/ObjStm"))
                continue;
            const PdfObject* holder = Find(PdfReference(number, 0));
            if (!holder || !holder->IsDictionary())
                continue;
            const PdfObject* n = holder->GetDictionary().GetKey("N");
            const PdfObject* first = holder->GetDictionary().GetKey("First");
            if (!n || !first || !n->IsNumber() || !first->IsNumber())
                continue;
            try {
                const PdfStream* stream = Stream(*holder);
                if (!stream)
                    continue;
                char* data = nullptr;
                pdf_long length = 0;
                stream->GetFilteredCopy(&data, &length);
                const std::string body(data, static_cast<std::size_t>(length));
                podofo_free(data);
                // /First is clamped into the decoded data; the pairs of object number and offset
                // lie before it.
                const auto headerEnd = static_cast<std::size_t>(
                    std::clamp<pdf_int64>(first->GetNumber(), 0, static_cast<pdf_int64>(body.size())));
                PdfTokenizer pairs(body.data(), headerEnd);
                // Bounded by headerEnd too, since each number takes at least one byte, so a huge
                // /N cannot keep the loop going.
                for (pdf_int64 i = 0; i < n->GetNumber() && i < static_cast<pdf_int64>(headerEnd); ++i) {
                    const pdf_long member = pairs.GetNextNumber();
                    pairs.GetNextNumber();
                    // A number that several streams claim maps to the last of them read.
                    if (member > 0 && member <= 0x7FFFFFFF)
                        (*packed_)[static_cast<unsigned>(member)] = number;
                }
            } catch (const PdfError&) {
                // A damaged object stream places nothing more.
            }
        }
    }
    const auto it = packed_->find(ref.ObjectNumber());
    // An object already loaded, for example by an earlier call, is returned from objects_ as it
    // is.
    if (it == packed_->end() || objects_->GetObject(ref))
        return objects_->GetObject(ref);
    try {
        // AddFromObjectStream loads the asked member into objects_; an empty result means that
        // stream does not hold it.
        if (AddFromObjectStream(*objects_, it->second, {ref.ObjectNumber()}).empty())
            return nullptr;
    } catch (const PdfError&) {
        return nullptr;
    }
    NoteRepair("objects the cross-reference table does not place were found in object streams");
    return objects_->GetObject(ref);
}

const PdfStream* PdfSource::Stream(const PdfObject& object) const
{
    MendStreamLength(object);
    return object.HasStream() ? object.GetStream() : nullptr;
}

void PdfSource::MendStreamLength(const PdfObject& object) const
{
    const auto* parsed = dynamic_cast<const PdfParserObject*>(&object);
    // Only objects the parser read with stream data still to be parsed are checked, each once.
    if (!parsed || !object.IsDictionary() || !parsed->HasStreamToParse() ||
        !lengthChecked_.insert(&object).second)
        return;
    // Where the data starts: after the dictionary, "stream" and one end of
    // line, as the library reads it.
    std::size_t start = 0;
    try {
        // The dictionary is read again from the object's offset, to learn where the "stream"
        // keyword ends.
        PdfTokenizer tokens(device_, buffer_);
        device_.Device()->Seek(static_cast<std::streamoff>(parsed->GetOffset()));
        PdfVariant dictionary;
        tokens.GetNextVariant(dictionary, nullptr);
        if (!tokens.IsNextToken("stream"))
            return;
        start = static_cast<std::size_t>(device_.Device()->Tell());
    } catch (const PdfError&) {
        return;
    }
    // One whitespace byte after "stream" is skipped, or CR and LF together: for "stream\r\nABC",
    // start ends on 'A'.
    if (start < bytes_.size() && PdfTokenizer::IsWhitespace(static_cast<unsigned char>(bytes_[start]))) {
        if (bytes_[start++] == '\r' && start < bytes_.size() && bytes_[start] == '\n')
            ++start;
    }
    // Stays -1 when /Length is missing or not a number, so it never matches and the length is
    // always set.
    long long declared = -1;
    if (const PdfObject* length = Resolve(object.GetDictionary().GetKey(PdfName::KeyLength));
        length && length->IsNumber())
        declared = length->GetNumber();
    const std::size_t real = RecoverStreamLength(bytes_, start, declared);
    // The /Length is kept when RecoverStreamLength agrees with it.
    if (declared >= 0 && real == static_cast<unsigned long long>(declared))
        return;
    NoteRepair("stream data read up to its \"endstream\" where /Length is wrong");
    // Written into the object in place, so that the library's later read of the stream uses it.
    const_cast<PdfObject&>(object).GetDictionary().AddKey(PdfName::KeyLength,
                                                          PdfVariant(static_cast<pdf_int64>(real)));
}

const PdfObject* PdfSource::Trailer() const
{
    // After a rebuild, the trailer found by scanning replaces the parser's.
    if (rebuiltTrailer_)
        return rebuiltTrailer_.get();
    return parser_ ? parser_->GetTrailer() : nullptr;
}

const PdfObject* PdfSource::Info() const
{
    const PdfObject* trailer = Trailer();
    const PdfObject* info = trailer && trailer->IsDictionary() ? Resolve(trailer->GetDictionary().GetKey("Info")) : nullptr;
    return info && info->IsDictionary() ? info : nullptr;
}

void PdfSource::SetPageCopy(const PdfObject& page, const PdfReference& copy)
{
    const PdfReference& ref = page.Reference();
    // Object number 0 is a value with no reference of its own, which no reference can name, so it
    // is not recorded.
    if (ref.ObjectNumber() != 0)
        copies_[{ref.ObjectNumber(), ref.GenerationNumber()}] = copy;
}

const PdfObject* PdfSource::FindCatalog() const
{
    const PdfObject* trailer = Trailer();
    const PdfObject* catalog =
        trailer && trailer->IsDictionary() ? Resolve(trailer->GetDictionary().GetKey("Root")) : nullptr;
    return catalog && catalog->IsDictionary() ? catalog : nullptr;
}

void PdfSource::Rebuild(const char* password)
{
    // What the failed parse read is dropped; every object is read from its
    // header on first use.
    objects_ = std::make_unique<PdfVecObjects>();
    objects_->SetAutoDelete(true);
    encrypt_ = nullptr;
    headers_.reset();
    headersRead_.clear();
    packed_.reset();
    lengthChecked_.clear();
    NoteRepair("the cross-reference table was rebuilt by reading the file");
    // The last trailer that names a catalog; else the last cross-reference
    // stream's dictionary that does.
    const std::vector<std::size_t> trailers = ScanTrailers(bytes_);
    // Newest first: the first dictionary after a trailer that names /Root wins.
    for (auto it = trailers.rbegin(); it != trailers.rend() && !rebuiltTrailer_; ++it) {
        try {
            PdfTokenizer tokens(device_, buffer_);
            device_.Device()->Seek(static_cast<std::streamoff>(*it));
            PdfVariant value;
            tokens.GetNextVariant(value, nullptr);
            if (value.IsDictionary() && value.GetDictionary().HasKey("Root"))
                rebuiltTrailer_ = std::make_unique<PdfObject>(value);
        } catch (const PdfError&) {
        }
    }
    if (!rebuiltTrailer_) {
        headers_ = ScanObjectHeaders(bytes_);
        // The scanned headers are walked from the back, and the first cross-reference stream with
        // /Root wins.
        for (auto it = headers_->rbegin(); it != headers_->rend() && !rebuiltTrailer_; ++it) {
            if (!HeaderNamesType(bytes_, it->second.offset, "/XRef"))
                continue;
            const PdfObject* xref = Find(PdfReference(it->first, static_cast<pdf_gennum>(it->second.generation)));
            if (xref && xref->IsDictionary() && xref->GetDictionary().HasKey("Root"))
                rebuiltTrailer_ = std::make_unique<PdfObject>(PdfVariant(xref->GetDictionary()));
        }
    }
    // Without a trailer nothing says which catalog is the document's.
    if (!rebuiltTrailer_)
        PODOFO_RAISE_ERROR_INFO(ePdfError_NoTrailer, "No trailer found while rebuilding the cross-reference table.");
    const PdfObject* encrypt = Resolve(rebuiltTrailer_->GetDictionary().GetKey("Encrypt"));
    if (!encrypt || !encrypt->IsDictionary())
        return;
    // rebuiltEncrypt_ owns the encryption that encrypt_ points at afterwards.
    rebuiltEncrypt_.reset(PdfEncrypt::CreatePdfEncrypt(encrypt));
    const PdfObject* id = rebuiltTrailer_->GetDictionary().GetKey("ID");
    const PdfString documentId = id && id->IsArray() && id->GetArray().GetSize() > 0 && id->GetArray()[0].IsString()
                                     ? id->GetArray()[0].GetString()
                                     : PdfString();
    // The empty user password is tried first, then the one given; if neither opens the file, the
    // load fails.
    if (!rebuiltEncrypt_->Authenticate("", documentId) &&
        !(password && *password && rebuiltEncrypt_->Authenticate(password, documentId)))
        PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidPassword, "A password is required to read this PDF file.");
    // Objects read so far were read as plain text: read again with the key.
    objects_ = std::make_unique<PdfVecObjects>();
    objects_->SetAutoDelete(true);
    headersRead_.clear();
    packed_.reset();
    lengthChecked_.clear();
    encrypt_ = rebuiltEncrypt_.get();
}

void PdfSource::Load(const std::wstring& path, const char* password,
                     const std::function<bool()>& cancel)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        PODOFO_RAISE_ERROR_INFO(ePdfError_FileNotFound, utf8::FromWide(path).c_str());
    LoadBytes(std::move(bytes), password, cancel);
}

void PdfSource::LoadBytes(std::string bytes, const char* password,
                          const std::function<bool()>& cancel)
{
    SetUpPdfLibrary();
    bytes_ = std::move(bytes);
    // Offsets are passed on as long values, so a larger file cannot be addressed.
    if (bytes_.size() > static_cast<std::size_t>(std::numeric_limits<long>::max()))
        PODOFO_RAISE_ERROR(ePdfError_OutOfMemory);
    bool deep = false;
    // Runs before any device is made on bytes_, which it edits in place without changing its
    // length.
    if (!NullDeepObjects(bytes_, deep))
        PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidDataType, "objects nested more than 256 levels deep");
    if (deep)
        NoteRepair("objects nested more than 256 levels deep were read as null");
    device_ = PdfRefCountedInputDevice(bytes_.data(), bytes_.size());
    objects_ = std::make_unique<PdfVecObjects>();
    objects_->SetAutoDelete(true);
    parser_ = std::make_unique<PdfParser>(objects_.get());
    bool parsed = false;
    try {
        // The second argument loads objects on demand, so a damaged object fails only when it is
        // used.
        parser_->ParseFile(PdfRefCountedInputDevice(bytes_.data(), bytes_.size()), true);
        parsed = true;
    } catch (PdfError& e) {
        // The empty password failed: the file waits for the real one.
        if (e.GetError() == ePdfError_InvalidPassword) {
            // With no password, the error goes to the caller, who can ask for one.
            if (!password || !*password)
                throw;
            parser_->SetPassword(password);
            parsed = true;
        }
    }
    if (parsed) {
        // FromScan decrypts the objects it parses with this.
        encrypt_ = const_cast<PdfEncrypt*>(parser_->GetEncrypt());
        // AddHybridObjects adds objects for files that also carry a cross-reference stream.
        AddHybridObjects(*objects_, parser_->GetTrailer(), bytes_.data(), bytes_.size());
    } else {
        // Any other parse error leads to a rebuild from the bytes.
        Rebuild(password);
    }
    WalkPages(cancel);
}

void PdfSource::WalkPages(const std::function<bool()>& cancel)
{
    pages_.clear();
    leftOut_ = 0;
    const PdfObject* catalog = FindCatalog();
    if (!catalog)
        PODOFO_RAISE_ERROR_INFO(ePdfError_NoObject, "The file has no catalog.");
    catalog_ = catalog;
    // A catalog without /Pages gives no pages rather than an error.
    const PdfObject* rootEntry = catalog->GetDictionary().GetKey("Pages");

    struct Frame {
        const PdfArray* kids;
        std::size_t next;
        Inherited inherited;
    };
    // An explicit stack of /Kids arrays in place of recursion, so a deep page tree cannot overflow
    // the call stack.
    std::vector<Frame> stack;
    // References of nodes already entered, which stops a tree that loops back on itself.
    std::set<std::pair<unsigned, unsigned>> entered;
    unsigned reads = 0;
    // One entry of /Kids (or the root): a node is entered once, a page is
    // added with what it inherits.
    auto visit = [&](const PdfObject* entry, const Inherited& above) {
        const PdfObject* obj = Resolve(entry);
        if (!obj || !obj->IsDictionary()) {
            Warn("an entry that is not a page was left out");
            ++leftOut_;
            return;
        }
        const PdfDictionary& d = obj->GetDictionary();
        Inherited here = above;
        Inherit(d, here);
        const PdfObject* kids = Resolve(d.GetKey("Kids"));
        // /Type /Page makes a leaf; otherwise /Type /Pages or an array in /Kids makes a node, and
        // any other dictionary is taken as a page.
        if (!HasType(d, "Page") && (HasType(d, "Pages") || (kids && kids->IsArray()))) {
            // Node dictionaries held directly in /Kids are not tracked.
            if (entry->IsReference()) {
                const PdfReference& r = entry->GetReference();
                const std::pair<unsigned, unsigned> key{r.ObjectNumber(), r.GenerationNumber()};
                if (!entered.insert(key).second) {
                    Warn("a node named twice was read once");
                    return;
                }
            }
            if (kids && kids->IsArray())
                stack.push_back(Frame{&kids->GetArray(), 0, here});
            return;
        }
        SourcePage page;
        page.object = obj;
        page.resources = here.resources;
        page.box = VisibleBox(*this, Resolve(here.cropBox), Resolve(here.mediaBox));
        const PdfObject* rotate = Resolve(here.rotate);
        if (rotate && rotate->IsNumber()) {
            // Made positive and rounded down to a multiple of 90: -90 gives 270, and 100 gives 90.
            const long long r = ((rotate->GetNumber() % 360) + 360) % 360;
            page.rotation = static_cast<int>(r - r % 90);
        }
        pages_.push_back(page);
    };
    if (rootEntry)
        visit(rootEntry, Inherited{});
    while (!stack.empty()) {
        // Every 4096th entry asks whether to cancel; returning leaves pages_ holding only the
        // pages read so far.
        if (++reads % kCancelInterval == 0 && cancel && cancel())
            return;
        Frame& top = stack.back();
        if (top.next >= top.kids->GetSize()) {
            stack.pop_back();
            continue;
        }
        const PdfObject& entry = (*top.kids)[top.next++];
        const Inherited inherited = top.inherited; // `top` moves when the stack grows
        try {
            visit(&entry, inherited);
        } catch (const PdfError&) {
            Warn("an entry that cannot be read was left out");
            ++leftOut_;
        }
    }
}

PdfObject PdfSource::Copy(const PdfObject& value, PdfMemDocument& output)
{
    // CopyReference creates copies in this document.
    output_ = &output;
    try {
        PdfObject result = CopyDirect(value, 0);
        FillCopies();
        return result;
    } catch (...) {
        // Copies left unfilled are forgotten, so a later copy does not point at them.
        DropPending();
        throw;
    }
}

PdfObject* PdfSource::CopyObject(const PdfObject& object, PdfMemDocument& output)
{
    output_ = &output;
    PdfObject* copy = nullptr;
    // An empty dictionary or array is created first and filled by FillCopies, which copies its
    // members.
    if (object.IsDictionary())
        copy = output.GetObjects().CreateObject(PdfVariant(PdfDictionary()));
    else if (object.IsArray())
        copy = output.GetObjects().CreateObject(PdfVariant(PdfArray()));
    else
        copy = output.GetObjects().CreateObject(static_cast<const PdfVariant&>(object));
    try {
        pending_.emplace_back(&object, copy);
        FillCopies();
        return copy;
    } catch (...) {
        DropPending();
        // The top copy is taken back out of the output when filling it fails.
        delete output.GetObjects().RemoveObject(copy->Reference());
        throw;
    }
}

void PdfSource::DropPending()
{
    // Copies that were not filled in are not reused by a later copy.
    for (const auto& [source, copy] : pending_)
        copies_.erase({source->Reference().ObjectNumber(), source->Reference().GenerationNumber()});
    pending_.clear();
}

PdfObject PdfSource::CopyDirect(const PdfObject& value, int depth)
{
    // The same limit as NullDeepObjects: values nested deeper are copied as null.
    if (depth > kMaxNesting)
        return PdfObject(PdfVariant::NullValue);
    if (value.IsReference())
        return CopyReference(value.GetReference());
    if (value.IsDictionary()) {
        PdfDictionary d;
        for (const auto& [key, item] : value.GetDictionary().GetKeys())
            d.AddKey(key, CopyDirect(*item, depth + 1));
        return PdfObject(d);
    }
    if (value.IsArray()) {
        PdfArray a;
        for (const PdfObject& item : value.GetArray())
            a.push_back(CopyDirect(item, depth + 1));
        return PdfObject(a);
    }
    return PdfObject(static_cast<const PdfVariant&>(value));
}

PdfObject PdfSource::CopyReference(const PdfReference& ref)
{
    const std::pair<unsigned, unsigned> key{ref.ObjectNumber(), ref.GenerationNumber()};
    // Each source reference is copied once per PdfSource; later references, and pages given by
    // SetPageCopy, reuse the copy.
    if (const auto it = copies_.find(key); it != copies_.end())
        return PdfObject(it->second);
    const PdfObject* source = Find(ref);
    if (!source || source->IsNull())
        return PdfObject(PdfVariant::NullValue);
    PdfVecObjects& objects = output_->GetObjects();
    PdfObject* copy = nullptr;
    if (source->IsDictionary()) {
        const PdfDictionary& d = source->GetDictionary();
        // Pages, page-tree nodes and the catalog not given by SetPageCopy are copied as null, so a
        // reference to them does not copy the page tree.
        if (HasType(d, "Page") || HasType(d, "Pages") || HasType(d, "Catalog"))
            return PdfObject(PdfVariant::NullValue);
        copy = objects.CreateObject(PdfVariant(PdfDictionary()));
    } else if (source->IsArray()) {
        copy = objects.CreateObject(PdfVariant(PdfArray()));
    } else {
        copy = objects.CreateObject(static_cast<const PdfVariant&>(*source));
    }
    // Recorded before it is filled, so an object that refers back to itself, directly or through
    // others, gets the reference already made.
    copies_.emplace(key, copy->Reference());
    // Only an empty copy here; FillCopies fills it, so references are followed by the loop there
    // and not by recursion.
    pending_.emplace_back(source, copy);
    return PdfObject(copy->Reference());
}

void PdfSource::FillCopies()
{
    while (!pending_.empty()) {
        // Taken off the list once filled in, so that a failure leaves it there.
        const std::size_t at = pending_.size() - 1;
        // The last entry is taken; copies created while it is filled are pushed behind it, so it
        // is erased by its index rather than by pop_back.
        const auto [source, copy] = pending_[at];
        if (source->IsDictionary()) {
            const PdfStream* stream = Stream(*source);
            for (const auto& [key, item] : source->GetDictionary().GetKeys()) {
                // The writer sets the length of the bytes it writes.
                if (stream && key == PdfName::KeyLength)
                    continue;
                // Depth 1, as the members sit one level inside the object.
                copy->GetDictionary().AddKey(key, CopyDirect(*item, 1));
            }
            if (stream) {
                // The stored bytes with their filters, not decoded.
                char* data = nullptr;
                pdf_long length = 0;
                // The stored bytes go over with their filters, so the copied /Filter and its
                // parameters still describe them.
                stream->GetCopy(&data, &length);
                PdfMemoryInputStream in(data, length);
                copy->GetStream()->SetRawData(&in, length);
                podofo_free(data);
            }
        } else if (source->IsArray()) {
            for (const PdfObject& item : source->GetArray())
                copy->GetArray().push_back(CopyDirect(item, 1));
        }
        // Copies it made were added after it.
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

} // namespace filetools

// SWF reader and rewriter: reads a whole SWF file (plain "FWS" or
// zlib-compressed "CWS") into its header and a list of tags, changes it, and
// writes it back in the same form. Used to pack a converted document into
// the viewer template: the template's DefineBinaryData tag with character id
// 47 receives the document, and the stage is resized to the document.
//
// The bytes are untrusted: the header, the frame RECT and every tag length
// are checked against the data, and a file that cannot be read whole is
// refused rather than half rewritten.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The character id of the template's DefineBinaryData tag that receives
// the converted document.
inline constexpr std::uint16_t kSwfDocumentId = 47;

// The frame RECT: Nbits, then four signed Nbits-bit values in twips.
struct SWFRect {
    std::int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    std::int32_t nbits = 0;
    std::int32_t length = 1; // bytes: (5 + 4 * nbits) / 8 rounded up
};

struct SWFHeader {
    char signature[3] = {'F', 'W', 'S'};
    std::uint8_t version = 0;
    std::uint32_t fileLength = 0; // as read; recomputed on writing
    std::int32_t frameWidth = 0;  // twips (the RECT's Xmax)
    std::int32_t frameHeight = 0; // twips (the RECT's Ymax)
    std::uint8_t frameRate[2] = {0, 0}; // 8.8 fixed point, fraction first
    std::uint16_t frameCount = 0;
    SWFRect rect;

    bool Compressed() const { return signature[0] == 'C'; }

    // The stage becomes width x height pixels (20 twips each), with the RECT
    // at 0, 0 and Nbits the larger of 15 and what the values need. False,
    // with nothing changed, for sizes that a RECT cannot hold.
    bool SetFrameSize(int width, int height);
};

struct TagInstance {
    std::uint16_t code = 0;
    std::string payload;
};

class SWFFile {
public:
    // Reads the file; ok() tells whether it was a whole, well-formed SWF.
    explicit SWFFile(const std::wstring& path);
    // Reads SWF bytes held in memory.
    static SWFFile FromBytes(std::string_view bytes);
    // Reads only the header (up to the frame count) of SWF bytes held in
    // memory, inflating no more than it needs: for the stage of a large
    // compressed file. False when the bytes do not begin a well-formed SWF.
    static bool ReadHeader(std::string_view bytes, SWFHeader& out);

    bool ok() const { return ok_; }
    const SWFHeader& Header() const { return header_; }
    SWFHeader& Header() { return header_; }
    const std::vector<TagInstance>& Tags() const { return tags_; }
    // The tags in file order, the End tag last; Serialize recomputes their
    // lengths.
    std::vector<TagInstance>& Tags() { return tags_; }

    // Puts `data` into the first DefineBinaryData tag (code 87) whose
    // character id is 47, after its 6 bytes of id and reserved field. False
    // when there is no such tag or the result would be too large.
    bool ReplaceBinaryData(std::string_view data);
    // The same with the content of the file at `dataFile`, read straight
    // into the tag. False, with the tag as it was, when there is no such tag
    // or the file cannot be read or is too large.
    bool ReplaceBinaryDataFromFile(const std::wstring& dataFile);
    // The data of that tag (after its id and reserved field); empty when
    // there is no such tag.
    std::string_view BinaryData() const;

    // The file's bytes as written: lengths recomputed, "CWS" recompressed
    // (a DefineBinaryData tag that holds a compressed SWF is stored as it
    // is, which zlib cannot make smaller). False when the file was not read
    // whole or is too large.
    bool Serialize(std::string& out) const;

    // Writes the bytes Serialize gives through a temporary file beside
    // `path`, as they are made: a failed write leaves the existing file as
    // it was.
    bool Write(const std::wstring& path) const;

    // An open file whose first `size` bytes are to be the data of the tag
    // BinaryData() reads.
    struct StreamedData {
        int fd = -1;
        std::uint64_t size = 0;
        bool compressedSwf = false; // stored as it is, as Serialize would
    };
    // Writes as Write does, but with the file's bytes in place of that
    // tag's data, read as they are written: memory stays at a small buffer
    // however large the file. The bytes are those of ReplaceBinaryData with
    // the file's content and then Write. False when there is no such tag,
    // the file holds fewer bytes or more than a tag can, or the write fails.
    // `cancelled` (may be empty) is asked before each piece is written; a
    // yes ends the write with the file at `path` as it was.
    bool WriteStreaming(const std::wstring& path, const StreamedData* streamed,
                        const std::function<bool()>& cancelled = {}) const;

private:
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    SWFFile() = default;
    bool Parse(std::string_view bytes);
    // The first DefineBinaryData tag with character id 47 and room for
    // the id and reserved field; null when none.
    TagInstance* BinaryDataTag();
    const TagInstance* BinaryDataTag() const;
    // Hands the file's bytes to `sink` in order, the streamed file's in
    // place of its tag's data when there is one; false when the file was
    // not read whole, is too large or the sink fails.
    bool Emit(const Sink& sink, const StreamedData* streamed = nullptr) const;

    bool ok_ = false;
    SWFHeader header_;
    std::vector<TagInstance> tags_;
};

// Replaces the embedded document of the SWF at `swfFile` with the bytes of
// `dataFile` and rewrites it. False, with `swfFile` left as it was, when
// either file cannot be read, the SWF has no DefineBinaryData tag with id 47,
// or it cannot be rewritten.
bool SWFEmbedBinaryData(const wchar_t* dataFile, const wchar_t* swfFile);

// Sets the stage of the SWF at `swfFile` to width x height pixels and
// rewrites it. False, with the file left as it was, when it cannot be read
// or rewritten or the size cannot be stored.
bool SWFResizeFrame(const wchar_t* swfFile, int width, int height);

// Writes `outFile` as a copy of the SWF at `templateFile` would be after
// SWFEmbedBinaryData(dataFile, copy) and then SWFResizeFrame(copy, the
// stage of the SWF at `dataFile` in pixels + marginWidth, its height +
// marginHeight): the same bytes, with each file read once and the result
// compressed once. The stage stays the template's when `dataFile` does
// not begin with an SWF header or the size cannot be stored. False, with
// `outFile` left as it was, when either file cannot be read, the template
// has no DefineBinaryData tag with id 47, or the file cannot be written.
// `cancelled` (may be empty) is asked as the file is written; a yes ends
// the write, with the same result as a failed one.
bool SWFPackDocument(const wchar_t* templateFile, const wchar_t* dataFile, const wchar_t* outFile,
                     int marginWidth, int marginHeight, const std::function<bool()>& cancelled = {});

#include "engine/topdf/topdfroute.h"

#include "engine/layout/fileutil.h"
#include "engine/layout/utf8.h"
#include "engine/topdf/topdf.h"
#include "engine/topdf/typesetter.h"
#include "engine/topdf/typesetmodule.h"
#include "wordlib/encryptedfile.h"
#include "wordlib/iscrivlet.h"

#include <sys/stat.h>
#include <stdlib.h>

#include <filesystem>
#include <new>
#include <system_error>

namespace {

std::wstring WithoutTrailingSlash(std::wstring path)
{
    while (path.size() > 1 && path.back() == L'/')
        path.pop_back();
    return path;
}

std::wstring BaseName(const std::wstring& path)
{
    const std::wstring trimmed = WithoutTrailingSlash(path);
    const std::size_t slash = trimmed.rfind(L'/');
    return slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
}

bool IsFolder(const std::wstring& path)
{
    struct stat st;
    return ::stat(utf8::FromWide(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every picture of the folder, in name order, one below the other on
// Letter pages. Files that are no pictures are passed over; pictures that
// cannot be placed are named in `leftOut` with the reason.
std::wstring PicturesToPdf(const std::wstring& folder, const std::wstring& destDir, std::vector<std::string>& leftOut)
{
    bool found = false;
    const std::string dir = utf8::FromWide(WithoutTrailingSlash(folder)) + "/";
    const std::vector<PatternMatch> entries = FindPatternMatches(dir + "*", found);
    if (entries.empty())
        return std::wstring();
    const std::wstring output = ClaimOutputFile(WithoutTrailingSlash(destDir) + L"/" + BaseName(folder), L".pdf");
    if (output.empty())
        return std::wstring();
    void* handle = nullptr;
    initpdf(output.c_str(), &handle, 8.5, 11, 0, 0, KIND_PICTURES);
    int placed = 0;
    for (const PatternMatch& entry : entries) {
        if (entry.isDir || entry.isLink)
            continue;
        std::string bytes;
        std::string why;
        if (!ReadWholeFile(dir + entry.name, bytes))
            why = "the file cannot be read";
        else
            placed += PlacePictureFile(handle, entry.name, bytes.data(), bytes.size(), why);
        if (!why.empty())
            leftOut.push_back(entry.name + ": " + why);
    }
    const unsigned size = endpdf(handle);
    // A folder without a single picture gives no document.
    if (size == 0 || placed == 0) {
        DeleteFile(output);
        return std::wstring();
    }
    return output;
}

// The file's extension in lower case, with its dot (".docx").
std::wstring LowerExtension(const std::wstring& path)
{
    const std::wstring name = BaseName(path);
    const std::size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || dot == 0)
        return std::wstring();
    std::wstring ext = name.substr(dot);
    for (wchar_t& c : ext)
        c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    return ext;
}

std::wstring Stem(const std::wstring& path)
{
    const std::wstring name = BaseName(path);
    const std::size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
}

bool IsRegularFile(const std::wstring& path)
{
    struct stat st;
    return ::stat(utf8::FromWide(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A document made into a PDF by `make` (output path to the size written);
// the claimed name is given back when nothing was written. A document that
// needs more memory than there is fails alone.
template <class Make>
std::wstring DocumentToPdf(const std::wstring& source, const std::wstring& destDir, Make&& make)
{
    // The typesetting module is loaded before the document is read, and so
    // before the XML and zip module. Loaded after that module, it made the
    // leak checker of the sanitizer builds fail at the end of the process
    // on some damaged packages: it read a thread-local block of GnuTLS (which
    // the XML library brings) as a garbage range. The document needs the
    // module anyway.
    static_cast<void>(Typeset());
    const std::wstring output = ClaimOutputFile(WithoutTrailingSlash(destDir) + L"/" + Stem(source), L".pdf");
    if (output.empty())
        return std::wstring();
    unsigned size = 0;
    try {
        size = make(output);
    } catch (const std::bad_alloc&) {
        size = 0;
    }
    if (size == 0) {
        DeleteFile(output);
        return std::wstring();
    }
    return output;
}

// A Word, Excel or PowerPoint 2007 package, unpacked into a folder of its
// own below the scratch folder, which is removed afterwards.
std::wstring PackageToPdf(const std::wstring& source, const std::wstring& destDir, const std::wstring& tmpDir,
                          int kind)
{
    std::string work = utf8::FromWide(WithoutTrailingSlash(tmpDir)) + "/package-XXXXXX";
    if (!::mkdtemp(work.data()))
        return std::wstring();
    std::string package = utf8::FromWide(source);
    const std::wstring result = DocumentToPdf(source, destDir, [&](const std::wstring& output) {
        return office07topdf(package.data(), output.c_str(), work.data(), kind);
    });
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    return result;
}

// Receives the pictures of a 97-2003 reader and writes each into a file.
struct PictureFiles {
    std::wstring stem;   // folder and name before "-<n>"
    std::vector<std::wstring> written;
};

void SavePicture(void* user, const void* data, int len, unsigned code, std::uintptr_t arg)
{
    auto* files = static_cast<PictureFiles*>(user);
    if (code != CE_PICTURE || !data || len <= 0)
        return;
    const wchar_t* ext = arg == 2 ? L".png" : (arg == 3 ? L".bmp" : L".jpg");
    const std::wstring path = ClaimOutputFile(files->stem + L"-" + std::to_wstring(files->written.size() + 1), ext);
    if (path.empty())
        return;
    if (!WriteFileReplacing(path, data, static_cast<std::size_t>(len))) {
        DeleteFile(path);
        return;
    }
    files->written.push_back(path);
}

} // namespace

std::vector<std::wstring> SaveStoredPictures(bool workbook, const std::wstring& source, const std::wstring& destDir)
{
    PictureFiles files;
    files.stem = WithoutTrailingSlash(destDir) + L"/" + Stem(source);
    if (workbook)
        IScrivlet::readexcel03(source.c_str(), nullptr, SavePicture, &files);
    else
        IScrivlet::readppt03(source.c_str(), nullptr, SavePicture, &files);
    return files.written;
}

std::wstring CreatePdfFromSource(const std::wstring& source, const std::wstring& destDir,
                                 const std::wstring& tmpDir, std::vector<std::string>* leftOut)
{
    if (IsFolder(source)) {
        std::vector<std::string> pictures;
        const std::wstring made = PicturesToPdf(source, destDir, pictures);
        if (leftOut)
            *leftOut = std::move(pictures);
        return made;
    }
    if (!IsRegularFile(source))
        return std::wstring();
    const std::wstring ext = LowerExtension(source);
    if (ext == L".docx")
        return PackageToPdf(source, destDir, tmpDir, KIND_TEXT);
    if (ext == L".xlsx")
        return PackageToPdf(source, destDir, tmpDir, KIND_WORKBOOK);
    if (ext == L".pptx")
        return PackageToPdf(source, destDir, tmpDir, KIND_PRESENTATION);
    // The engine makes no PDF of these: their pictures are its result, the
    // first picture's path standing for them.
    if (ext == L".xls" || ext == L".ppt") {
        const std::vector<std::wstring> pictures = SaveStoredPictures(ext == L".xls", source, destDir);
        return pictures.empty() ? std::wstring() : pictures.front();
    }
    if (ext == L".doc") {
        return DocumentToPdf(source, destDir, [&](const std::wstring& output) {
            return word03topdf(source.c_str(), output.c_str(), nullptr);
        });
    }
    return std::wstring();
}

std::string PdfSourceFailure(const std::wstring& source)
{
    if (IsRegularFile(source) && scrivlet::IsEncryptedOfficeFile(utf8::FromWide(source)))
        return "needs a password: the file is encrypted";
    return "nothing could be made of it (no folder with pictures, no readable document)";
}

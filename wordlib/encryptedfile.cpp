#include "wordlib/encryptedfile.h"

#include "wordlib/cfbparser.h"
#include "wordlib/fileobject.h"

#include <cstdint>

namespace scrivlet {

namespace {

// The Word header's flags (at byte 10 of the Word stream) and the bit that
// marks an encrypted document.
constexpr std::uint64_t kWordFlagsOffset = 10;
constexpr std::uint16_t kWordEncrypted = 0x0100;
// Workbook records: the password record and the end of a substream.
constexpr std::uint16_t kBiffFilePass = 0x002F;
constexpr std::uint16_t kBiffEof = 0x000A;
// The records looked at before the password record is given up on: it
// comes among the first records of the globals.
constexpr int kBiffRecordsLooked = 4096;

class EncryptionProbe : public CFBParser {
public:
    bool load() override
    {
        if (!CFBParser::load())
            return false;
        encrypted = findEntry(u"EncryptedPackage") >= 0 || findEntry(u"EncryptedSummary") >= 0 ||
                    wordEncrypted() || workbookEncrypted();
        return true;
    }

    bool encrypted = false;

private:
    bool wordEncrypted()
    {
        const int word = findEntry(u"WordDocument");
        std::uint8_t flags[2] = {};
        std::uint64_t got = 0;
        return word >= 0 && readStream(word, flags, kWordFlagsOffset, 2, &got) && got == 2 &&
               ((flags[0] | (flags[1] << 8)) & kWordEncrypted) != 0;
    }

    bool workbookEncrypted()
    {
        int book = findEntry(u"Workbook");
        if (book < 0)
            book = findEntry(u"Book");
        if (book < 0)
            return false;
        const std::uint64_t size = entries()[static_cast<std::size_t>(book)].size;
        std::uint64_t at = 0;
        for (int n = 0; n < kBiffRecordsLooked && at + 4 <= size; ++n) {
            std::uint8_t header[4] = {};
            std::uint64_t got = 0;
            if (!readStream(book, header, at, 4, &got) || got != 4)
                return false;
            const std::uint16_t type = static_cast<std::uint16_t>(header[0] | (header[1] << 8));
            const std::uint16_t length = static_cast<std::uint16_t>(header[2] | (header[3] << 8));
            if (type == kBiffFilePass)
                return true;
            if (type == kBiffEof)
                return false;
            at += 4 + std::uint64_t(length);
        }
        return false;
    }
};

} // namespace

bool IsEncryptedOfficeFile(const std::string& path)
{
    FileObjectPosix file;
    EncryptionProbe probe;
    probe.setFile(&file);
    return probe.open(path) && probe.encrypted;
}

bool IsEncryptedOfficeFile(FileObject& file)
{
    EncryptionProbe probe;
    probe.setFile(&file);
    return probe.load() && probe.encrypted;
}

} // namespace scrivlet

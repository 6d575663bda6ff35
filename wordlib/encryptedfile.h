// Whether an Office file is encrypted: the one thing a reader can tell of
// such a file without its password.
#pragma once

#include <string>

namespace scrivlet {

// True when `path` (UTF-8) is a compound file that holds an encrypted
// document: an encrypted Word, Excel or PowerPoint 2007 package (an
// "EncryptedPackage" stream), a Word 97-2003 document whose header says it
// is encrypted, an Excel 97-2003 workbook with a password record before
// the end of its globals, or a PowerPoint 97-2003 presentation with an
// encrypted summary. False for every other file, readable or not.
bool IsEncryptedOfficeFile(const std::string& path);

class FileObject;
// The same of a compound file already open in `file` (borrowed).
bool IsEncryptedOfficeFile(FileObject& file);

} // namespace scrivlet

// Writing a file so that its name never shows a partial file: the content
// goes to a temporary name beside the target, which is renamed into place
// only when it is complete. The one implementation of this for the parser,
// the engine, the file tools and the desktop program; paths are UTF-8.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Writes every byte to the descriptor, going on after interrupted writes.
bool WriteAll(int fd, const void* data, std::size_t size);

// A temporary name in the folder of `path`: short whatever the file is
// called, so that a name near the file system's limit still has room for
// its temporary, hidden, and unique within the process.
std::string TemporaryNameBeside(const std::string& path);

// Has `fill` write a file's content into a new temporary file in the folder
// of `path` and renames it to `path` only when `fill` returned true and the
// file closed cleanly: a failed write leaves no truncated file, an existing
// file as it was, and no temporary file either way. The file gets the
// permission bits `mode` (less the umask) from its creation on. On failure
// `error` is the errno of the step that failed (0 when `fill` failed
// without one), or -1 when `path` names no file and nothing was tried. An
// exception from `fill` removes the temporary file and passes on.
bool WriteAtomically(const std::string& path, const std::function<bool(int fd)>& fill,
                     unsigned mode, int& error);

// Which files WriteBesideThenRename gives the target's name.
enum class RenameWhen {
    Succeeded,   // only when the writer succeeded
    Written,     // whatever file the writer left, also when it failed
};

// Has `write` make a file under a temporary name beside `path` (for writers
// that open the file themselves) and renames it into place as `when` says;
// a temporary file not renamed is removed. The writer's answer is the
// result, false also when it made no file or the rename failed.
bool WriteBesideThenRename(const std::string& path,
                           const std::function<bool(const std::string& temp)>& write,
                           RenameWhen when = RenameWhen::Succeeded);

// Replacing a stored file as a whole.  Every file the instrument keeps in its
// state folder and rewrites (register files, tables, files sent to the flash
// folder) is replaced this way: the new contents go to a temporary file in
// the same folder, which is flushed to the disk and then renamed over the old
// file, and the folder is flushed after the rename.  A reader, or the next
// start after a kill or a power loss, sees the old file or the new one, never
// a mix and never an empty file.
//
// Results are 0 or the errno of the first step the host refused (ENOSPC for a
// full disk, EROFS or EACCES for a folder that may not be written); after a
// refusal the old file is left as it was.
//
// Files the instrument writes in place by design (the NV RAM window and the
// simulated chips) do not go through here.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

class HostFileReplacement {
public:
    HostFileReplacement() = default;
    ~HostFileReplacement();   // a replacement not committed is abandoned
    HostFileReplacement(const HostFileReplacement&) = delete;
    HostFileReplacement& operator=(const HostFileReplacement&) = delete;

    // Creates the temporary file beside `path`, in a folder that exists.
    int begin(const std::string& path);
    // Writes at the current position; the first failure sticks and makes
    // commit() fail with it.
    int write(const void* data, size_t length);
    int seek(off_t offset);
    // Flushes the temporary file, renames it over the target and flushes the
    // folder.  On any failure the temporary file is removed.
    int commit();
    // Drops the temporary file; the target keeps its old contents.
    void abandon();

    bool active() const { return fd_ >= 0; }
    const std::string& target() const { return path_; }

private:
    std::string path_;
    std::string temp_;
    int fd_ = -1;
    int error_ = 0;
};

// The whole file in one call.
int hostReplaceFile(const std::string& path, const void* data, size_t length);

// True for the name (no folder) of a temporary file of a replacement; such
// names are reserved and not offered to users of the flash folder.
bool hostIsReplacementName(const std::string& name);

// Removes the temporary files that an interrupted replacement left in `dir`
// and its subfolders; returns how many.  Run at start, before anything reads
// the state folder.
int hostRemoveStaleReplacements(const std::string& dir);

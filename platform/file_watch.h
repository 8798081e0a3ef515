// A state file that a board model reads again whenever it changes, watched
// with inotify so that the model looks at it only after an event instead of
// at every tick.  The file itself is watched for writes and attribute
// changes, its folder for the name coming or going (a file replaced by a
// rename, created or deleted); each such event makes the next look say
// "changed", and the caller compares the file's stamp as before.  Where the
// host gives no watch (no inotify instance left, the folder gone), every
// look says "changed".
//
// Not locked: its owner calls it under the lock that guards the file's
// model.
#pragma once

#include <string>

class FileWatch {
public:
    explicit FileWatch(const std::string& path);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // True at the first call and once an event about the file came since the
    // last true.  Never blocks.
    bool changed();

private:
    void watchFile();
    void giveUp();

    std::string path_;
    std::string name_;
    int fd_ = -1;        // the inotify instance; -1: no watch, always "changed"
    int folderWd_ = -1;
    int fileWd_ = -1;    // -1 while the file does not exist
    bool first_ = true;
};

// A state file that a board model reads again whenever it changes, watched
// with inotify so that the model looks at it only after an event instead of
// at every tick.  The file itself is watched for writes and attribute
// changes, its folder for the name coming or going (a file replaced by a
// rename, created or deleted); each such event makes the next look say
// "changed", and the caller compares the file's stamp as before.  Where the
// host gives no watch (no inotify instance left, the folder gone), every
// look says "changed".
//
// A thread of the watch's own waits on the inotify instance and marks it
// when events come, so that a look with nothing to read is no system call
// (a model looks at every tick).  An event is seen by the first look after
// that thread has marked it, a few microseconds after the change; on the
// virtual clock, where a test's change must be seen at the next tick
// whatever the host's threads do, every look reads.
//
// Not locked: its owner calls it under the lock that guards the file's
// model.
#pragma once

#include <atomic>
#include <string>
#include <thread>

class FileWatch {
public:
    explicit FileWatch(const std::string& path);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // True at the first call and once an event about the file came since the
    // last true.  Never blocks.
    bool changed();
    // Whether the next look may say "changed": events came that it reads (or
    // every look reads).  It changes nothing.
    bool eventsWaiting() const;
    // Calls `fn` in the watch's own thread whenever it marks events (once
    // `eventsWaiting` says so), so that an owner that does not look at every
    // tick hears of them.  Null: none.
    void notify(void (*fn)()) { notify_.store(fn); }

private:
    void watchFile();
    void giveUp();
    void startRelay();
    void stopRelay();
    void relayMain();

    std::string path_;
    std::string name_;
    int fd_ = -1;        // the inotify instance; -1: no watch, always "changed"
    int folderWd_ = -1;
    int fileWd_ = -1;    // -1 while the file does not exist
    bool first_ = true;
    // The relay: its thread waits on fd_ while `marked_` is clear and sets it
    // when fd_ has events; a look that reads them clears it and wakes the
    // thread (`wakeFd_`, an eventfd) to wait again.  Without a relay (no
    // eventfd or thread to be had) every look reads fd_.
    int wakeFd_ = -1;
    std::atomic<bool> relayed_{false};   // the relay runs and marks
    std::atomic<bool> marked_{false};
    std::atomic<bool> stop_{false};
    std::atomic<void (*)()> notify_{nullptr};
    std::thread relay_;
};

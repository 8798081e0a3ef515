/*
 * Presents a folder on the host as a DOS volume on flash. Sockets and drivers are registered
 * first; usrTffsConfig then mounts a volume if a driver recognises the medium and there is a
 * format mark, or files to adopt. tffsDevFormat erases the medium and lays the folder out anew.
 * The file functions turn a volume name into a host path with relative(), so they work only while
 * the volume is mounted. DOS attributes and the label live in files of their own beside the
 * folder. Mounting, formatting and the file functions report failure as ERROR with errno set.
 */
#include "platform/tffs_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/board_host.h"
#include "platform/host_config.h"
#include "platform/host_file.h"
#include "platform/iolib.h"

namespace fs = std::filesystem;

namespace {

struct Volume {
    std::string name;   // "/tffs"
    int drive = 0;
};

// The sockets, drivers and volumes, the date hook, and the format's marks in
// the state folder.  The date hook is called and the sockets are read
// without it: they are set up before the firmware uses the volume.
std::recursive_mutex tffsLock;
FlSocket sockets[FL_SOCKETS];
int socketCount = 0;
std::vector<FlMtdIdentify> mtds;
std::vector<Volume> volumes;
int (*dateTimeHook)(DosDateTime*) = nullptr;

// The folder and the files beside it do not depend on the drive or the volume name: volumes
// mounted together show the same files.
std::string folder() { return hostStatePath("tffs"); }
std::string markPath() { return hostStatePath("tffs.format"); }
std::string labelPath() { return hostStatePath("tffs.label"); }
std::string attribPath() { return hostStatePath("tffs.attrib"); }

// Finds the socket and a driver that recognises the medium.
bool identify(int drive, FlFlash* flash) {
    // Callers hold tffsLock. On true, *flash has an erase and a write routine and a chip size
    // above 0; tffsDevFormat calls the erase without a check of its own.
    if (drive < 0 || drive >= socketCount) return false;
    FlSocket* s = &sockets[drive];
    if (s->initSocket && s->initSocket(s) != FL_OK) return false;
    if (s->cardDetected && !s->cardDetected(s)) return false;
    if (s->vccOn) s->vccOn(s);
    for (FlMtdIdentify id : mtds) {
        *flash = FlFlash{};
        flash->socket = s;
        if (id(flash) == FL_OK && flash->erase && flash->write && flash->chipSize > 0) return true;
    }
    return false;
}

// The volume's relative path of a full name, or false when it leaves the
// folder or names no mounted volume.
bool relative(const char* name, std::string* rel, const Volume** vol = nullptr) {
    if (!name) return false;
    std::lock_guard<std::recursive_mutex> g(tffsLock);
    for (const Volume& v : volumes) {
        size_t n = v.name.size();
        // The name must end or go on with a slash behind the volume's: "/tffsx" does not belong to
        // "/tffs".
        if (std::strncmp(name, v.name.c_str(), n) != 0 || (name[n] != '\0' && name[n] != '/')) continue;
        std::vector<std::string> parts;
        std::stringstream ss(name + n);
        std::string part;
        while (std::getline(ss, part, '/')) {
            if (part.empty() || part == ".") continue;
            // Resolved on the text alone: "/tffs/a/../b" gives "/b" whether or not a exists, and
            // "/tffs/.." is refused. Without this a name could climb out of the folder into other
            // host files.
            if (part == "..") {
                if (parts.empty()) return false;
                parts.pop_back();
                continue;
            }
            if (hostIsReplacementName(part)) return false;
            parts.push_back(part);
        }
        // The volume itself gives an empty path; callers that must not touch the root test for
        // that.
        rel->clear();
        for (auto& p : parts) *rel += "/" + p;
        if (vol) *vol = &v;
        return true;
    }
    return false;
}

std::string hostOf(const std::string& rel) { return folder() + rel; }

// ---- attributes other than the defaults ---------------------------------------------
std::map<std::string, uint8_t> loadAttribs() {
    // One line per path, as saveAttribs writes it: "21 /save/a b" gives 0x21 to "/save/a b", since
    // the path runs to the end of the line. A missing file gives an empty map, so paths then have
    // their defaults.
    std::map<std::string, uint8_t> m;
    std::ifstream in(attribPath());
    unsigned a;
    std::string path;
    while (in >> std::hex >> a && std::getline(in >> std::ws, path)) m[path] = static_cast<uint8_t>(a);
    return m;
}

int saveAttribs(const std::map<std::string, uint8_t>& m) {
    std::ostringstream out;
    for (auto& [p, a] : m) out << std::hex << unsigned(a) << ' ' << p << '\n';
    std::string s = out.str();
    return hostReplaceFile(attribPath(), s.data(), s.size());
}

uint8_t defaultAttrib(bool dir) { return dir ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE; }

// Moves or drops the attributes of `from` and everything below it.
void moveAttribs(const std::string& from, const std::string* to) {
    // With `from` "/a" this takes "/a" and "/a/b" but not "/ab"; with `to` "/c" they become "/c"
    // and "/c/b". A null `to` drops them.
    auto m = loadAttribs();
    std::map<std::string, uint8_t> out;
    bool changed = false;
    for (auto& [p, a] : m) {
        if (p == from || p.rfind(from + "/", 0) == 0) {
            changed = true;
            if (to) out[*to + p.substr(from.size())] = a;
        } else {
            out[p] = a;
        }
    }
    if (changed) saveAttribs(out);
}

// Gives a file the date of the hook, as access and modification time. With no hook, a hook that
// reports failure or a date timegm cannot convert, the host's own time stays.
void stamp(const std::string& host) {
    if (!dateTimeHook) return;
    DosDateTime t{};
    if (dateTimeHook(&t) != 0) return;
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // A volume's date and time carry no zone: kept as UTC in the host's
    // file, they read back the same whatever zone the host gives the process.
    std::time_t when = timegm(&tm);
    if (when == static_cast<std::time_t>(-1)) return;
    timespec ts[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, host.c_str(), ts, 0);
}

STATUS fail(int e) {
    errno = e;
    return ERROR;
}

bool folderHasFiles() {
    std::error_code ec;
    return fs::is_directory(folder(), ec) && !fs::is_empty(folder(), ec);
}

}  // namespace

// ---- sockets and drivers ---------------------------------------------------------------

int flSocketRegister(void (*init)(FlSocket*)) {
    std::lock_guard<std::recursive_mutex> g(tffsLock);
    if (socketCount >= FL_SOCKETS) return FL_TOO_MANY_DRIVES;
    sockets[socketCount] = FlSocket{};
    // Runs before the count goes up, so the drive is not found until its socket is set up; its
    // number is the count before the call.
    if (init) init(&sockets[socketCount]);
    ++socketCount;
    return FL_OK;
}

int flSocketCount() { return socketCount; }

FlSocket* flSocketOf(int drive) { return drive >= 0 && drive < socketCount ? &sockets[drive] : nullptr; }

void flMtdRegister(FlMtdIdentify identify) {
    std::lock_guard<std::recursive_mutex> g(tffsLock);
    for (FlMtdIdentify m : mtds)
        if (m == identify) return;
    mtds.push_back(identify);
}

uint32_t flMap(FlFlash* flash, uint32_t offset) { return flash->socket->windowBase * 0x1000u + offset; }

long flMsecCounter() { return static_cast<long>(hostCpuTimeNs() / 1'000'000); }

// Forgets what was registered and mounted; the host's files and the format mark stay, so a later
// mount finds the volume again. Old socket records need no clearing, as flSocketRegister blanks a
// slot before use.
void flReset() {
    std::lock_guard<std::recursive_mutex> g(tffsLock);
    socketCount = 0;
    mtds.clear();
    volumes.clear();
    dateTimeHook = nullptr;
}

// ---- volumes ----------------------------------------------------------------------------

STATUS usrTffsConfig(int drive, int, const char* name) {
    std::lock_guard<std::recursive_mutex> g(tffsLock);
    if (!name || name[0] != '/') return fail(EINVAL);
    for (const Volume& v : volumes) {
        // mounting a mounted volume again is no reason to format it
        if (v.name == name) return v.drive == drive ? OK : fail(EEXIST);
    }
    FlFlash flash;
    if (!identify(drive, &flash)) return fail(ENODEV);
    std::error_code ec;
    if (!fs::exists(markPath(), ec)) {
        if (!folderHasFiles()) return fail(EINVAL);   // no DOS volume on the medium
        // files from before the mark: adopt them
        if (hostReplaceFile(markPath(), "", 0) != 0) return fail(EIO);
    }
    fs::create_directories(folder(), ec);
    volumes.push_back({name, drive});
    return OK;
}

// The driver's erase and the progress routine wait on the kernel (an erase
// polls the device tick by tick), so they run outside tffsLock: a task that
// opens a file meanwhile takes the lock holding the CPU.
STATUS tffsDevFormat(int drive, const TffsFormatParams* params) {
    FlFlash flash;
    {
        std::lock_guard<std::recursive_mutex> g(tffsLock);
        if (!identify(drive, &flash)) return fail(ENODEV);
    }
    // Two chips of 0x800000 bytes with blocks of 0x20000 make 128 blocks. A driver that leaves the
    // chip count or the block size at 0 gets 1 chip or blocks of 0x10000.
    int blocks = static_cast<int>(flash.chipSize * static_cast<uint32_t>(flash.noOfChips ? flash.noOfChips : 1) /
                                  (flash.erasableBlockSize ? flash.erasableBlockSize : 0x10000));
    for (int b = 0; b < blocks; ++b) {
        // A failed erase returns before the host's files are touched, so the folder and its mark
        // stay.
        if (flash.erase(&flash, b, 1) != FL_OK) return fail(EIO);
        if (params && params->progress) params->progress(blocks, b + 1);
    }
    std::lock_guard<std::recursive_mutex> g(tffsLock);
    std::error_code ec;
    // The mark is taken away first and written last, so a format cut short in between leaves none,
    // and usrTffsConfig does not take the empty folder for a volume.
    fs::remove(markPath(), ec);
    fs::remove(attribPath(), ec);
    fs::remove_all(folder(), ec);
    if (ec) return fail(EIO);
    fs::create_directories(folder(), ec);
    if (ec) return fail(EIO);
    std::string label = params && params->volumeLabel ? std::string(params->volumeLabel).substr(0, 11) : "";
    if (hostReplaceFile(labelPath(), label.data(), label.size()) != 0) return fail(EIO);
    if (hostReplaceFile(markPath(), "", 0) != 0) return fail(EIO);
    return OK;
}

STATUS dosFsDevDelete(const char* name) {
    std::lock_guard<std::recursive_mutex> g(tffsLock);
    // Only the mount goes; the files stay and a later usrTffsConfig brings them back. The loop
    // must end at the erase, which invalidates the iterator.
    for (auto it = volumes.begin(); it != volumes.end(); ++it) {
        if (name && it->name == name) {
            volumes.erase(it);
            return OK;
        }
    }
    return fail(ENODEV);
}

bool dosFsMounted(const char* name) {
    std::lock_guard<std::recursive_mutex> g(tffsLock);
    for (const Volume& v : volumes)
        if (name && v.name == name) return true;
    return false;
}

void dosFsDateTimeInstall(int (*hook)(DosDateTime*)) {
    std::lock_guard<std::recursive_mutex> g(tffsLock);
    dateTimeHook = hook;
}

std::string dosFsHostPath(const char* name) {
    std::string rel;
    if (!relative(name, &rel)) return {};
    return hostOf(rel);
}

// ---- files and directories -----------------------------------------------------------------

int dosFsOpen(const char* name, int flags, int mode) {
    std::string rel;
    if (!relative(name, &rel)) return fail(ENOENT);
    if (rel.empty() && (flags & O_ACCMODE) != O_RDONLY) return fail(EISDIR);
    std::string host = hostOf(rel);
    // The read-only attribute is known only to the attribute file, not to the host's permissions,
    // so open() would not enforce it. A file that does not exist yet fails the stat and passes.
    if ((flags & O_ACCMODE) != O_RDONLY) {
        DosStat st;
        if (dosFsStat(name, &st) == OK && (st.attrib & DOS_ATTR_RDONLY)) return fail(EACCES);
    }
    // Taken before open(), which may create the file: only a new file gets the hook's date.
    bool existed = ::access(host.c_str(), F_OK) == 0;
    int fd = ::open(host.c_str(), flags | O_CLOEXEC, mode ? mode : 0644);
    if (fd < 0) return ERROR;
    if (!existed) stamp(host);
    return fd;
}

STATUS dosFsMkdir(const char* name) {
    std::string rel;
    if (!relative(name, &rel) || rel.empty()) return fail(EEXIST);
    if (::mkdir(hostOf(rel).c_str(), 0755) != 0) return ERROR;
    stamp(hostOf(rel));
    return OK;
}

STATUS dosFsRmdir(const char* name) {
    std::string rel;
    if (!relative(name, &rel) || rel.empty()) return fail(EACCES);
    if (::rmdir(hostOf(rel).c_str()) != 0) return ERROR;
    // Left in place, the entry would apply to the next file or directory made under this name.
    moveAttribs(rel, nullptr);
    return OK;
}

STATUS dosFsUnlink(const char* name) {
    std::string rel;
    if (!relative(name, &rel) || rel.empty()) return fail(ENOENT);
    DosStat st;
    if (dosFsStat(name, &st) != OK) return ERROR;
    if (st.directory) return fail(EISDIR);
    if (st.attrib & DOS_ATTR_RDONLY) return fail(EACCES);
    if (::unlink(hostOf(rel).c_str()) != 0) return ERROR;
    moveAttribs(rel, nullptr);
    return OK;
}

STATUS dosFsRename(const char* from, const char* to) {
    std::string a, b;
    if (!relative(from, &a) || !relative(to, &b) || a.empty() || b.empty()) return fail(EINVAL);
    if (b.rfind(a + "/", 0) == 0) return fail(EINVAL);   // into itself
    // rename() on the host would silently replace an existing file.
    if (::access(hostOf(b).c_str(), F_OK) == 0) return fail(EEXIST);
    if (::rename(hostOf(a).c_str(), hostOf(b).c_str()) != 0) return ERROR;
    moveAttribs(a, &b);
    return OK;
}

// Attributes are not copied: the target keeps those recorded for its path, or has the defaults.
// The source is read whole before the target is written, and the target gets the hook's date as a
// new file does.
STATUS dosFsCopy(const char* from, const char* to) {
    std::string a, b;
    if (!relative(from, &a) || !relative(to, &b) || a.empty() || b.empty()) return fail(EINVAL);
    std::error_code ec;
    if (!fs::is_regular_file(hostOf(a), ec)) return fail(ENOENT);
    std::ifstream in(hostOf(a), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return fail(EIO);
    DosStat st;
    if (dosFsStat(to, &st) == OK && (st.directory || (st.attrib & DOS_ATTR_RDONLY))) return fail(EACCES);
    if (int e = hostReplaceFile(hostOf(b), data.data(), data.size()); e != 0) return fail(e);
    stamp(hostOf(b));
    return OK;
}

STATUS dosFsStat(const char* name, DosStat* out) {
    std::string rel;
    if (!relative(name, &rel) || !out) return fail(ENOENT);
    struct stat st {};
    if (::stat(hostOf(rel).c_str(), &st) != 0) return ERROR;
    bool dir = S_ISDIR(st.st_mode);
    if (!dir && !S_ISREG(st.st_mode)) return fail(ENOENT);
    auto m = loadAttribs();
    auto it = m.find(rel);
    out->size = dir ? 0 : static_cast<uint64_t>(st.st_size);
    out->directory = dir;
    out->attrib = it != m.end() ? it->second : defaultAttrib(dir);
    // The directory bit comes from the host, whatever the attribute file says, so it cannot
    // disagree with `directory`.
    out->attrib = static_cast<uint8_t>((out->attrib & ~DOS_ATTR_DIRECTORY) | (dir ? DOS_ATTR_DIRECTORY : 0));
    out->mtime = st.st_mtime;
    return OK;
}

STATUS dosFsAttribSet(const char* name, uint8_t attrib) {
    std::string rel;
    DosStat st;
    if (!relative(name, &rel) || rel.empty() || dosFsStat(name, &st) != OK) return fail(ENOENT);
    auto m = loadAttribs();
    uint8_t a = static_cast<uint8_t>((attrib & ~(DOS_ATTR_DIRECTORY | DOS_ATTR_VOL_LABEL)) |
                                     (st.directory ? DOS_ATTR_DIRECTORY : 0));
    // Only deviations are kept: attributes 0 on a directory become DOS_ATTR_DIRECTORY, its
    // default, and the entry goes.
    if (a == defaultAttrib(st.directory)) m.erase(rel);
    else m[rel] = a;
    return saveAttribs(m) == 0 ? OK : fail(EIO);
}

STATUS dosFsFreeBytes(const char* name, uint64_t* freeBytes) {
    std::string rel;
    if (!relative(name, &rel) || !freeBytes) return fail(ENODEV);
    // The host folder may hold more than TFFS_CAPACITY; the result then stops at 0 instead of
    // wrapping round.
    uint64_t used = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code e2;
        uint64_t size = it->is_directory(e2) ? TFFS_CLUSTER : it->file_size(e2);
        if (e2) continue;
        // Rounds up to whole clusters: 1 byte takes one cluster, an exact cluster stays one, an
        // empty file takes none. A directory counts as one.
        used += (size + TFFS_CLUSTER - 1) / TFFS_CLUSTER * TFFS_CLUSTER;
    }
    *freeBytes = used >= TFFS_CAPACITY ? 0 : TFFS_CAPACITY - used;
    return OK;
}

// `label` needs room for 12 bytes, 11 characters and the NUL. A missing label file gives an empty
// label.
STATUS dosFsLabelGet(const char* name, char* label) {
    std::string rel;
    if (!relative(name, &rel) || !label) return fail(ENODEV);
    std::ifstream in(labelPath(), std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    s = s.substr(0, 11);
    std::memcpy(label, s.c_str(), s.size() + 1);
    return OK;
}

STATUS dosFsLabelSet(const char* name, const char* label) {
    std::string rel;
    if (!relative(name, &rel) || !label) return fail(ENODEV);
    std::string s = std::string(label).substr(0, 11);
    return hostReplaceFile(labelPath(), s.data(), s.size()) == 0 ? OK : fail(EIO);
}

STATUS dosFsReadDir(const char* name, std::vector<std::string>* entries) {
    std::string rel;
    if (!relative(name, &rel) || !entries) return fail(ENOENT);
    std::error_code ec;
    if (!fs::is_directory(hostOf(rel), ec)) return fail(ENOTDIR);
    // Gathered here first, so a failure halfway leaves *entries as it was.
    std::vector<std::string> names;
    for (auto it = fs::directory_iterator(hostOf(rel), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string n = it->path().filename().string();
        // Hidden because relative() refuses these names: a listed one could not be opened.
        if (!hostIsReplacementName(n)) names.push_back(n);
    }
    if (ec) return fail(EIO);
    std::sort(names.begin(), names.end());
    entries->assign({".", ".."});
    entries->insert(entries->end(), names.begin(), names.end());
    return OK;
}

STATUS dosFsLs(const char* name) {
    std::vector<std::string> entries;
    if (dosFsReadDir(name, &entries) != OK) return ERROR;
    std::string dir = name;
    for (const std::string& e : entries) {
        if (e == "." || e == "..") continue;
        DosStat st;
        // A trailing slash in `name` does no harm, as relative() skips empty parts. An entry that
        // vanished since the listing, or is neither a regular file nor a directory, is left out.
        if (dosFsStat((dir + "/" + e).c_str(), &st) != OK) continue;
        char when[32] = "";
        std::time_t t = static_cast<std::time_t>(st.mtime);
        std::tm tm{};
        gmtime_r(&t, &tm);   // as stamp() keeps it
        std::strftime(when, sizeof when, "%b %e %Y %H:%M", &tm);
        stdPrintf(1, "  %10llu %s %s%s\n", static_cast<unsigned long long>(st.size), when, e.c_str(),
                  st.directory ? "/" : "");
    }
    return OK;
}

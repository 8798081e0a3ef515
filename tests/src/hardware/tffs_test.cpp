/*
 * Drives TFFS and the tffs_ functions against a simulated flash chip and a host folder that holds
 * the volume's files. The fixture brings up the kernel, the board and the flash anew for each
 * test, so a test starts with blank flash and nothing mounted. A test then either calls mounted()
 * or creates and initializes the object itself, and plants or checks files directly in the host
 * folder, bypassing the volume. Progress texts from formatting and secure erase gather in one
 * shared list, whose counts, together with the chip's erase counts, tell whether a format really
 * ran.
 */
#include "src/hardware/hostProcessorAssembly/tffs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bsp/board_support.h"
#include "bsp/tffs_socket.h"
#include "platform/board_host.h"
#include "platform/flash_amd.h"
#include "platform/host_config.h"
#include "platform/iolib.h"
#include "platform/kernel.h"
#include "platform/sys_lib.h"
#include "platform/tffs_fs.h"
#include "tests/support/time_zone.h"

namespace fs = std::filesystem;

namespace {

// Kept at file scope because show() is handed over as a plain function and has no object to write
// to. SetUp() and mounted() empty it, so a test sees only the texts of its own steps.
std::vector<std::string> shown;   // texts of the progress routines
void show(const char* text) { shown.emplace_back(text); }

// Counts the texts that contain the part, not its occurrences. The match is exact to the space:
// "Formatting flash " finds neither "Formatting flash..." nor "Formatting flash\n0 percent
// complete.\n".
size_t count(const std::string& part) {
    size_t n = 0;
    for (auto& s : shown)
        if (s.find(part) != std::string::npos) ++n;
    return n;
}

class TffsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep parallel runs of the test program apart; the removal below
        // clears what an earlier process of the same id may have left.
        dir_ = fs::temp_directory_path() /
               ("duo_tffs_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // Everything the volume keeps on the host lands under this folder: the files in tffs, and
        // the marks tffs.format and tffs.label beside it.
        hostSetStateDir(dir_.string());
        kernelInit(KernelClock::Virtual);
        sysHwInitReset();
        boardHostReset();
        sysHwInit();
        sysHwInit2();
        hostFlashInstall();
        // A volume does not mount after flReset() alone, which a test below relies on, so
        // sysTffsInit() has to follow it here.
        flReset();
        sysTffsInit();
        shown.clear();
        TFFS::SetStatusLineHook(show);
    }
    void TearDown() override {
        // Tests that never create the object leave the pointer null, and deleting null does
        // nothing. The object goes first, while kernel and flash still exist. The hooks belong to
        // the class and not to the object, so they must be taken off or they would reach into the
        // next test.
        delete tffs_;
        TFFS::SetStatusLineHook(nullptr);
        TFFS::SetClockHook(nullptr);
        flReset();
        hostFlashRemove();
        kernelShutdown();
        fs::remove_all(dir_);
    }
    // Drops the texts of the first format, so later counts start from zero. It uses EXPECT because
    // the ASSERT macros only work in functions returning void.
    TFFS* mounted() {
        tffs_ = TFFS::Create("/tffs");
        EXPECT_TRUE(tffs_->Initialize());
        shown.clear();
        return tffs_;
    }
    // Works before the volume is mounted as well, since it touches only the host folder. The
    // temporary stream closes at the end of its statement, so the data is in the file on return.
    void put(const std::string& rel, const std::string& data) {
        fs::path p = dir_ / "tffs" / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << data;
    }
    // A missing file reads as an empty string, just like an empty one; use has() where the
    // difference matters.
    std::string get(const std::string& rel) {
        std::ifstream in(dir_ / "tffs" / rel, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool has(const std::string& rel) { return fs::exists(dir_ / "tffs" / rel); }

    fs::path dir_;
    TFFS* tffs_ = nullptr;
};

TEST_F(TffsTest, CreateTwiceGivesTheSameObject) {
    tffs_ = TFFS::Create("/tffs");
    // The name of a second call is ignored: the object keeps "/tffs". There is thus one object for
    // TearDown() to delete.
    EXPECT_EQ(TFFS::Create("/other"), tffs_);
    std::string name;
    tffs_->DevName(name);
    EXPECT_EQ(name, "/tffs");
}

TEST_F(TffsTest, BlankFlashIsFormattedOnceAndThenMounted) {
    tffs_ = TFFS::Create("/tffs");
    ASSERT_TRUE(tffs_->Initialize());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Formatting flash...");
    EXPECT_EQ(shown.back(), "Formatting finished");
    // The trailing space leaves out the opening text with its dots. Steps of 5 from 5 to 95 give
    // 90 / 5 + 1 = 19 texts.
    EXPECT_EQ(count("Formatting flash "), 19u);   // 5 to 95 percent
    EXPECT_EQ(hostFsFlash().eraseCount(127), 1u);
    EXPECT_TRUE(dosFsMounted("/tffs"));
    EXPECT_TRUE(fs::exists(dir_ / "tffs.format"));
    EXPECT_TRUE(fs::is_empty(dir_ / "tffs"));

    // Delete() succeeds once per mount and leaves the volume formatted. The erase count, still 1
    // after the next Initialize(), proves that no second format ran.
    ASSERT_TRUE(tffs_->Delete());
    EXPECT_FALSE(tffs_->Delete());
    shown.clear();
    ASSERT_TRUE(tffs_->Initialize());   // formatted: mounts as it is
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(hostFsFlash().eraseCount(127), 1u);
}

// A task that opens a file while another formats the blank flash: the
// format waits on the kernel between erases, and the opener, woken by the
// tick meanwhile, must not stop on the file system's lock holding the CPU.
TEST_F(TffsTest, ATaskOpensFilesWhileTheFlashIsFormatted) {
    // The task functions are lambdas without captures, so they can reach only statics. The opener
    // also loops on after the test body has returned, when locals would be gone. Statics outlive a
    // run, hence the explicit resets.
    static SEM_ID done;
    static bool formatted;
    static int opened;
    done = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    formatted = false;
    opened = 0;
    tffs_ = TFFS::Create("/tffs");
    // A lower number is the more urgent priority, so the opener at 10 gets the processor before
    // the formatting task at 100 whenever a tick wakes it.
    taskSpawn("tOpener", 10, 0, 8192, [](long, long, long, long, long, long, long, long, long, long) {
        for (;;) {
            taskDelay(1);
            int fd = ioOpen(NULL_DEVICE_NAME, O_RDONLY, 0);
            if (fd == ERROR) continue;
            ::close(fd);
            if (!formatted) ++opened;
        }
        return 0;
    });
    // The object travels as the first task argument, cast to long and back.
    taskSpawn("tFormat", 100, 0, 8192, [](long tffs, long, long, long, long, long, long, long, long, long) {
        formatted = reinterpret_cast<TFFS*>(tffs)->Initialize();
        semGive(done);
        return 0;
    }, reinterpret_cast<long>(tffs_));
    // Ten seconds of virtual time. With NO_WAIT a format that has not ended by then fails the
    // assertion instead of blocking the test.
    kernelAdvance(10 * sysClkRateGet());
    ASSERT_EQ(semTake(done, NO_WAIT), OK);
    EXPECT_TRUE(formatted);
    EXPECT_EQ(hostFsFlash().eraseCount(127), 1u);
    EXPECT_GT(opened, 0) << "files were opened during the format";
}

TEST_F(TffsTest, InitializingAMountedVolumeAgainFormatsNothing) {
    mounted();
    put("save/state/01", "kept");
    EXPECT_TRUE(tffs_->Initialize());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(get("save/state/01"), "kept");
}

TEST_F(TffsTest, UnformattedVolumeDoesNotMountWithoutItsSocket) {
    flReset();   // no socket registered: the medium cannot be found
    EXPECT_EQ(usrTffsConfig(0, 0, "/tffs"), ERROR);
    tffs_ = TFFS::Create("/tffs");
    EXPECT_FALSE(tffs_->Initialize());
    EXPECT_FALSE(dosFsMounted("/tffs"));
}

TEST_F(TffsTest, FolderWithFilesButNoMarkIsAdoptedNotFormatted) {
    // Has to come before mounted(): the file must already be there when Initialize() first looks
    // at the folder. The erase count of zero below shows that the flash was left alone.
    put("save/state/03", "saved");
    mounted();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(get("save/state/03"), "saved");
    EXPECT_EQ(hostFsFlash().eraseCount(0), 0u);
}

TEST_F(TffsTest, DeleteDirectoryRemovesEverythingBelowIt) {
    mounted();
    ASSERT_EQ(tffs_->CreateDirectory("/save"), OK);
    ASSERT_EQ(tffs_->CreateDirectory("/save/state"), OK);
    // An existing directory is an error, not a silent success.
    EXPECT_EQ(tffs_->CreateDirectory("/save/state"), ERROR);
    ASSERT_EQ(tffs_->CreateDirectory("/save/state/a"), OK);
    ASSERT_EQ(tffs_->CreateDirectory("/save/state/a/b"), OK);
    put("save/state/01", "x");
    put("save/state/a/b/02", "y");
    put("save/keep", "z");
    EXPECT_EQ(tffs_->DeleteDirectory("/save/state"), OK);
    EXPECT_FALSE(has("save/state"));
    EXPECT_EQ(get("save/keep"), "z");
    // Neither a missing path nor a plain file counts as a directory to delete; the file stays as
    // it is.
    EXPECT_EQ(tffs_->DeleteDirectory("/save/none"), ERROR);
    EXPECT_EQ(tffs_->DeleteDirectory("/save/keep"), ERROR);   // a file
}

TEST_F(TffsTest, SecureEraseReportsEachPassAndTheFormat) {
    mounted();
    put("save/state/01", "secret");
    ASSERT_TRUE(tffs_->SecureErase(show));
    // Each pass reports from 0 to 100 percent in steps of 5, which makes 100 / 5 + 1 = 21 texts.
    EXPECT_EQ(count("all zeros"), 21u);
    EXPECT_EQ(count(" all ones"), 21u);
    EXPECT_EQ(count("Programming flash with\nall zeros\n0 percent complete.\n"), 1u);
    EXPECT_EQ(count("all zeros\n100 percent complete.\n"), 1u);
    EXPECT_EQ(count("Formatting flash\n0 percent complete.\n"), 1u);
    EXPECT_EQ(count("Formatting flash\n100 percent complete.\n"), 1u);
    EXPECT_EQ(shown.back(), "Secure erase in progress.\nFormatting flash\n100 percent complete.\n");
    EXPECT_FALSE(has("save/state/01"));
    EXPECT_TRUE(dosFsMounted("/tffs"));
    // Address 0x7F0000 / 0x10000 is sector 127. Erased flash reads as ones, so the zeros of the
    // first pass are gone there.
    EXPECT_EQ(hostFsFlash().peek(0x7F0000, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
}

TEST_F(TffsTest, SecureEraseWriteFailureSkipsTheSecondPassButFormats) {
    mounted();
    put("save/state/01", "secret");
    // The word lies at 0x30100, in sector 3, so programming stops after three sectors. Three of
    // 128 are about 2 percent, short of the 5 percent at which the next text would come.
    hostFsFlash().setStuckWord(3 * 0x10000 + 0x100, 0x5A5A);
    // False reports the failed overwriting only: the format still runs, the old files are gone and
    // the volume is mounted again.
    EXPECT_FALSE(tffs_->SecureErase(show));
    EXPECT_EQ(count("all zeros"), 1u);   // sectors 0 to 2: 0 percent only
    EXPECT_EQ(count(" all ones"), 0u);
    EXPECT_EQ(count("Formatting flash\n0 percent complete.\n"), 1u);
    EXPECT_EQ(count("Formatting flash\n100 percent complete.\n"), 1u);
    EXPECT_FALSE(has("save/state/01"));
    EXPECT_TRUE(dosFsMounted("/tffs"));
}

TEST_F(TffsTest, CopyRenameAndNamesThatLeaveTheVolume) {
    mounted();
    put("a.txt", "hello");
    EXPECT_EQ(tffs_cpfile("/a.txt", "/b.txt"), OK);
    EXPECT_EQ(get("b.txt"), "hello");
    EXPECT_EQ(tffs_rename("/b.txt", "/c.txt"), OK);
    EXPECT_EQ(get("c.txt"), "hello");
    EXPECT_FALSE(has("b.txt"));
    EXPECT_EQ(tffs_rename("/none", "/d.txt"), ERROR);
    // every name stays inside the folder
    std::ofstream(dir_ / "outside.txt") << "host";
    // This name would lead to the file just written, which exists, so the error comes from leaving
    // the volume and not from a missing source.
    EXPECT_EQ(tffs_cpfile("/../outside.txt", "/e.txt"), ERROR);
    EXPECT_EQ(tffs_cpfile("/a.txt", "/../../copied.txt"), ERROR);
    EXPECT_EQ(tffs_->OpenFile("/x/../../outside.txt", O_RDONLY, 0), ERROR);
    EXPECT_EQ(tffs_rename("/a.txt", "/../moved.txt"), ERROR);
    EXPECT_FALSE(fs::exists(dir_ / "moved.txt"));
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "copied.txt"));
    // A ".." that stays within the volume is allowed, and the x it cancels need not exist.
    EXPECT_EQ(tffs_->OpenFile("/x/../a.txt", O_RDONLY, 0) >= 0, true);
}

TEST_F(TffsTest, AttributesFreeSpaceAndLabel) {
    mounted();
    put("ro.txt", std::string(5000, 'r'));
    uint8_t attr = 0;
    ASSERT_EQ(tffs_->GetAttributes("/ro.txt", &attr), OK);
    EXPECT_EQ(attr, TFFS::ATTR_ARCHIVE);
    // The read-only bit is what makes the write open and the removal below fail.
    ASSERT_EQ(tffs_attrib("/ro.txt", TFFS::ATTR_RDONLY | TFFS::ATTR_ARCHIVE), OK);
    ASSERT_EQ(tffs_->GetAttributes("/ro.txt", &attr), OK);
    EXPECT_EQ(attr, TFFS::ATTR_RDONLY | TFFS::ATTR_ARCHIVE);
    EXPECT_EQ(tffs_->OpenFile("/ro.txt", O_WRONLY, 0), ERROR);
    EXPECT_EQ(tffs_rm("/ro.txt"), ERROR);
    ASSERT_EQ(tffs_mkdir("/d"), OK);
    ASSERT_EQ(tffs_->GetAttributes("/d", &attr), OK);
    EXPECT_EQ(attr, TFFS::ATTR_DIRECTORY);

    int freeSpace = 0;
    ASSERT_EQ(tffs_->GetFreeSpace(&freeSpace), OK);
    // Space is counted in whole clusters: the 5000 bytes of ro.txt take three and the directory d
    // takes one.
    EXPECT_EQ(static_cast<uint64_t>(freeSpace), TFFS_CAPACITY - 3 * TFFS_CLUSTER - TFFS_CLUSTER);

    ASSERT_EQ(tffs_setVolLabel("INSTRUMENT12345"), OK);
    std::string label;
    ASSERT_EQ(tffs_->GetVolumeLabel(label), OK);
    EXPECT_EQ(label, "INSTRUMENT1");   // 11 characters
    EXPECT_TRUE(fs::exists(dir_ / "tffs.label"));
    // The label is kept beside the folder, so it does not appear among the volume's entries.
    std::vector<std::string> entries;
    ASSERT_EQ(dosFsReadDir("/tffs", &entries), OK);
    EXPECT_EQ(entries, (std::vector<std::string>{".", "..", "d", "ro.txt"}));
}

// EXPECT lets one run show every wrong field. Failures are reported at these lines, so a caller
// that loops needs a SCOPED_TRACE to tell its rounds apart.
void expectDateTime(const DosDateTime& t, int year, int month, int day, int hour, int minute, int second) {
    EXPECT_EQ(t.year, year);
    EXPECT_EQ(t.month, month);
    EXPECT_EQ(t.day, day);
    EXPECT_EQ(t.hour, hour);
    EXPECT_EQ(t.minute, minute);
    EXPECT_EQ(t.second, second);
}

TEST_F(TffsTest, DateTimeComesFromTheClock) {
    TFFS::SetClockHook([](std::tm* now) {
        *now = std::tm{};
        // The tm structure counts years from 1900 and months from 0, so 107 and 2 become 2007 and
        // 3 in DosDateTime.
        now->tm_year = 107;
        now->tm_mon = 2;
        now->tm_mday = 3;
        now->tm_hour = 14;
        now->tm_min = 5;
        now->tm_sec = 9;
        return true;
    });
    DosDateTime t{};
    ASSERT_EQ(TFFS::DateTimeClbk(&t), 0);
    expectDateTime(t, 2007, 3, 3, 14, 5, 9);
    // A hook that fails makes the whole call fail; the system's clock does not step in for it.
    TFFS::SetClockHook([](std::tm*) { return false; });
    EXPECT_EQ(TFFS::DateTimeClbk(&t), -1);
}

// This system's time of day as the real-time clock holds it (UTC, which
// start-up reads the clock's fields as), for the file-date tests.
int64_t systemTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    // timegm() reads the fields as UTC whatever the process's zone; mktime() would shift them by
    // the zone these tests set.
    return int64_t(timegm(&when));
}

// Without a hook the file dates follow this system's clock (set from the
// real-time clock at start-up), not the PC's, whatever zone the host gives
// the process.
TEST_F(TffsTest, DateTimeFollowsTheSystemsClock) {
    // Berlin is an hour ahead of UTC on 3 March, so a conversion to local time would show up as
    // 15:05:09.
    for (const char* name : {"UTC", "Europe/Berlin"}) {
        SCOPED_TRACE(name);
        ScopedTimeZone zone(name);
        ASSERT_EQ(os_clockSetTime(systemTime(2007, 3, 3, 14, 5, 9), 500000000), 0);   // mid-second
        DosDateTime t{};
        int result = TFFS::DateTimeClbk(&t);
        // Put back before the assertion, which leaves the function on failure and would otherwise
        // hand the 2007 time to later tests.
        os_clockSetTime(int64_t(std::time(nullptr)), 0);
        ASSERT_EQ(result, 0);
        expectDateTime(t, 2007, 3, 3, 14, 5, 9);
    }
}

// A new file takes this system's time, and the volume's listing shows it as
// the clock held it: a summer night's time stays on its day in a zone of
// daylight saving.
TEST_F(TffsTest, ANewFilesTimeIsListedAsTheClockHeldIt) {
    ScopedTimeZone zone("Europe/Berlin");
    mounted();
    // Berlin is two hours ahead of UTC in July: converted to local time this would be listed as
    // 01:50 on 16 July.
    const int64_t when = systemTime(2021, 7, 15, 23, 50, 9);
    ASSERT_EQ(os_clockSetTime(when, 0), 0);
    TFFS::FD fd = tffs_->CreateFile("/dated.txt", 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    DosStat st{};
    ASSERT_EQ(tffs_->GetStat("/dated.txt", &st), OK);
    // The listing goes to the kernel's global standard output, which is pointed at a pipe
    // meanwhile. Nobody reads until dosFsLs() is back, so the listing must stay small enough for
    // the pipe's buffer.
    int console[2];
    ASSERT_EQ(::pipe(console), 0);
    const int saved = ioGlobalStdGet(1);
    ioGlobalStdSet(1, console[1]);
    const STATUS listed = dosFsLs("/tffs");
    ioGlobalStdSet(1, saved);
    ::close(console[1]);
    os_clockSetTime(int64_t(std::time(nullptr)), 0);
    std::string text;
    char buf[512];
    // The loop ends when read() returns 0, which happens only because the write end was closed
    // above; with it open the read would block.
    for (ssize_t n; (n = ::read(console[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    ::close(console[0]);
    // The clock runs on after it is set, so up to two seconds are allowed. Even 23:50:11 is still
    // listed as 23:50.
    EXPECT_GE(st.mtime, when);
    EXPECT_LE(st.mtime, when + 2);
    ASSERT_EQ(listed, OK);
    EXPECT_NE(text.find(" Jul 15 2021 23:50 dated.txt\n"), std::string::npos) << text;
}

}  // namespace

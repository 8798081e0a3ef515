// Replacing stored files as a whole: the old contents or the new ones, never
// a mix, and the old file kept when the disk refuses.
#include "platform/host_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class HostFileTest : public ::testing::Test {
protected:
    // A new file's mode follows the process's mask: the usual one here.
    void SetUp() override {
        dir_ = makeTempDir("duo-hostfile");
        mask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(mask_);
        fs::remove_all(dir_);
    }

    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void put(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    // Every name in the folder and below, files and folders alike.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            all.push_back(fs::relative(e.path(), dir_).string());
        std::sort(all.begin(), all.end());
        return all;
    }

    std::string dir_;
    mode_t mask_ = 022;
};

TEST_F(HostFileTest, OldContentsUntilCommitThenNew) {
    put(path("03"), "old register");
    HostFileReplacement file;
    ASSERT_EQ(file.begin(path("03")), 0);
    ASSERT_EQ(file.write("new", 3), 0);
    EXPECT_EQ(read(path("03")), "old register");   // a reader meanwhile sees the old file
    ASSERT_EQ(file.seek(0), 0);                     // the stream writes back over its framing
    ASSERT_EQ(file.write("N", 1), 0);
    ASSERT_EQ(file.commit(), 0);
    EXPECT_EQ(read(path("03")), "New");
    EXPECT_EQ(names(), std::vector<std::string>{"03"});
    struct stat st {};
    ASSERT_EQ(::stat(path("03").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A replacement gets the mode of any new file of the process: with the
// state folder's mask 077 nobody else may read it, whatever the old file's.
TEST_F(HostFileTest, TheReplacementFollowsTheProcessMask) {
    for (auto [mask, mode] : {std::pair<mode_t, unsigned>{022, 0644}, {077, 0600}, {027, 0640}}) {
        SCOPED_TRACE(mask);
        put(path("03"), "old");
        ::chmod(path("03").c_str(), 0644);
        ::umask(mask);
        HostFileReplacement file;
        ASSERT_EQ(file.begin(path("03")), 0);
        ASSERT_EQ(file.write("new", 3), 0);
        ASSERT_EQ(file.commit(), 0);
        struct stat st {};
        ASSERT_EQ(::stat(path("03").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
    }
}

TEST_F(HostFileTest, AbandonedOrDestroyedKeepsTheOldFile) {
    put(path("03"), "old");
    {
        HostFileReplacement dropped;
        ASSERT_EQ(dropped.begin(path("03")), 0);
        dropped.write("half", 4);
    }
    HostFileReplacement abandoned;
    ASSERT_EQ(abandoned.begin(path("03")), 0);
    abandoned.write("half", 4);
    abandoned.abandon();
    EXPECT_EQ(abandoned.commit(), EBADF);
    EXPECT_EQ(read(path("03")), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"03"});
}

TEST_F(HostFileTest, NewFileOnlyInAFolderThatExists) {
    EXPECT_EQ(hostReplaceFile(path("save/state/StateConfiguration"), "table", 5), ENOENT);
    EXPECT_TRUE(names().empty());
    fs::create_directories(path("save/state"));
    ASSERT_EQ(hostReplaceFile(path("save/state/StateConfiguration"), "table", 5), 0);
    EXPECT_EQ(read(path("save/state/StateConfiguration")), "table");
    EXPECT_EQ(names(), (std::vector<std::string>{"save", "save/state", "save/state/StateConfiguration"}));
}

// A disk that refuses part of the contents (here: the file-size limit the host
// puts on this process, as a full disk would) fails the commit with the
// host's error and keeps the old file.
TEST_F(HostFileTest, RefusedWriteKeepsTheOldFile) {
    put(path("03"), "old register");
    std::string big(8192, 'n');
    HostFileReplacement file;
    ASSERT_EQ(file.begin(path("03")), 0);
    int written, again;
    {
        FileSizeLimit full(4096);
        written = file.write(big.data(), big.size());
        again = file.write("x", 1);
    }
    EXPECT_EQ(written, EFBIG);
    EXPECT_EQ(again, EFBIG);   // the first refusal sticks
    EXPECT_EQ(file.commit(), EFBIG);
    EXPECT_EQ(read(path("03")), "old register");
    EXPECT_EQ(names(), std::vector<std::string>{"03"});
}

TEST_F(HostFileTest, FolderThatCannotTakeTheFile) {
    put(path("state"), "a file where the folder should be");
    HostFileReplacement file;
    EXPECT_EQ(file.begin(path("state/03")), ENOTDIR);
    EXPECT_FALSE(file.active());
    EXPECT_EQ(file.write("x", 1), EBADF);
    EXPECT_EQ(hostReplaceFile(path("state/03"), "x", 1), ENOTDIR);
    ASSERT_EQ(fs::create_directory(path("03")), true);
    EXPECT_EQ(hostReplaceFile(path("03"), "x", 1), EISDIR);   // the rename refuses a folder
    EXPECT_EQ(names(), (std::vector<std::string>{"03", "state"}));
}

TEST_F(HostFileTest, ReservedNames) {
    struct Case {
        const char* name;
        bool reserved;
    };
    const Case cases[] = {
        {".03~new-a1B2c3", true}, {".StateConfiguration~new-XyZ012", true}, {"03", false},
        {".03~new-a1B2c", false}, {"03~new-a1B2c3", false}, {".~new-a1B2c3", false}, {"", false},
        {".03~new-a1B2c3.txt", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hostIsReplacementName(c.name), c.reserved) << c.name;

    // The names begin() makes are the reserved ones.
    HostFileReplacement file;
    ASSERT_EQ(file.begin(path("03")), 0);
    std::vector<std::string> now = names();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_TRUE(hostIsReplacementName(now[0])) << now[0];
}

TEST_F(HostFileTest, StaleTemporariesRemovedAtStart) {
    put(path("03"), "kept");
    fs::create_directories(path("tffs/save/state"));
    put(path("tffs/save/state/.05~new-Ab12Cd"), "half a register");
    put(path("tffs/.upload.bin~new-000000"), "half an upload");
    put(path("tffs/.hidden"), "a user's file");
    EXPECT_EQ(hostRemoveStaleReplacements(dir_), 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"03", "tffs", "tffs/.hidden", "tffs/save", "tffs/save/state"}));
    EXPECT_EQ(hostRemoveStaleReplacements(dir_), 0);
    EXPECT_EQ(hostRemoveStaleReplacements(path("missing")), 0);
}

}  // namespace

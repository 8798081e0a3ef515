// The firmware's build stamp comes from the source's last commit, not from
// the clock of the build.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "src/utils/version.h"

namespace {

namespace fs = std::filesystem;

class BuildStampTest : public ::testing::Test {
protected:
    // Process id and test name keep parallel runs apart. The tree starts without a repository, and
    // SOURCE_DATE_EPOCH is removed because the commands started by run() inherit this environment.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("duo_stamp_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "tree");
        ::unsetenv("SOURCE_DATE_EPOCH");
    }
    void TearDown() override { fs::remove_all(dir_); }

    static int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }
    // Author and committer dates are set alike, so it doesn't matter which one the stamp uses. The
    // identity is given on the command line to work without a git configuration, and --allow-empty
    // is needed as the tree has no files.
    void commit(const std::string& when) {
        std::string env = "GIT_AUTHOR_DATE='" + when + "' GIT_COMMITTER_DATE='" + when + "' ";
        ASSERT_EQ(run(env + "git -C " + tree() + " -c user.name=t -c user.email=t@example.invalid commit -q "
                                                 "--allow-empty -m change"),
                  0);
    }
    // Runs the stamp script as the build does; the header's text.
    std::string stamp(const std::string& sourceDir) {
        // Each call writes to the same path, so a second call finds the header of the first, as in
        // a rebuild.
        std::string out = (dir_ / "build_stamp.h").string();
        EXPECT_EQ(run(std::string(DUO_CMAKE_COMMAND) + " -DSOURCE_DIR=" + sourceDir + " -DOUTPUT=" + out + " -P " +
                      DUO_BUILD_STAMP_SCRIPT),
                  0);
        // If the script wrote nothing, the stream yields an empty text and the callers' searches
        // fail.
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string expect(const std::string& date, const std::string& time) {
        return "#define DUO_BUILD_DATE \"" + date + "\"\n#define DUO_BUILD_TIME \"" + time + "\"\n";
    }
    std::string tree() const { return (dir_ / "tree").string(); }
    fs::path dir_;
};

TEST_F(BuildStampTest, StampFollowsTheLastCommitInUtc) {
    ASSERT_EQ(run("git init -q " + tree()), 0);
    struct Case {
        const char* commitDate;   // empty: build again without a new commit
        const char* date;
        const char* time;
    } cases[] = {
        {"2010-03-09T19:09:09Z", "Mar  9 2010", "19:09:09"},
        {"", "Mar  9 2010", "19:09:09"},                         // a rebuild keeps it
        {"2011-11-21T08:00:05Z", "Nov 21 2011", "08:00:05"},     // a new firmware changes it
        {"2012-01-01T01:30:00+02:00", "Dec 31 2011", "23:30:00"},
    };
    // The cases build on one another in a single repository, so their order matters. The last one
    // shows the conversion: 01:30 at +02:00 is 23:30 UTC of the day before, which also changes the
    // year.
    for (const Case& c : cases) {
        if (*c.commitDate) commit(c.commitDate);
        EXPECT_NE(stamp(tree()).find(expect(c.date, c.time)), std::string::npos) << c.commitDate;
    }
}

TEST_F(BuildStampTest, RebuildLeavesTheHeaderUntouched) {
    ASSERT_EQ(run("git init -q " + tree()), 0);
    commit("2010-03-09T19:09:09Z");
    std::string first = stamp(tree());
    fs::path header = dir_ / "build_stamp.h";
    // Moving the time back an hour makes a rewrite visible even where the file system's time
    // stamps are coarse.
    auto old = fs::last_write_time(header) - std::chrono::hours(1);
    fs::last_write_time(header, old);
    EXPECT_EQ(stamp(tree()), first);
    EXPECT_EQ(fs::last_write_time(header), old) << "nothing that includes it is compiled again";
}

TEST_F(BuildStampTest, TreeWithoutHistoryGetsTheFixedStamp) {
    // No git init has been run here, so the directory is a plain one.
    EXPECT_NE(stamp(tree()).find(expect("Mar  9 2010", "19:09:09")), std::string::npos);
}

TEST_F(BuildStampTest, FirmwareCarriesTheStampOfItsSource) {
    // The script runs on the real source tree and must give what was compiled in, so a commit made
    // after the last build makes this fail until the next one.
    std::string text = stamp(DUO_SOURCE_DIR);
    // The longest texts fit with their terminator: "Mar  9 2010" takes 12 bytes and "19:09:09"
    // takes 9.
    char date[16], time[16];
    version_getDate(date);
    version_getTime(time);
    EXPECT_NE(text.find(expect(date, time)), std::string::npos) << text;
}

}  // namespace

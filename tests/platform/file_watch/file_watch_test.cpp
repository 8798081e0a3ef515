// A watched state file: each way of changing it is seen at the next look
// once the watch's thread has marked it, what happens to other files of its
// folder is not, and a folder that cannot be watched makes every look say
// "changed".
#include "platform/file_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class FileWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = makeTempDir("duo-filewatch");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    static void put(const std::string& file, const std::string& text) { std::ofstream(file) << text; }

    // A new file in the folder, and the wait until the watch's thread has
    // marked its event: the events of every change made before it are
    // queued ahead of it, so the next look reads them all.
    ::testing::AssertionResult fence(const FileWatch& watch) {
        put(path("fence" + std::to_string(++fences_)), "");
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!watch.eventsWaiting()) {
            if (std::chrono::steady_clock::now() > limit) return ::testing::AssertionFailure() << "no event marked";
            std::this_thread::yield();
        }
        return ::testing::AssertionSuccess();
    }

    std::string dir_;
    int fences_ = 0;
};

struct Change {
    const char* what;
    bool seen;
    std::function<void(const std::string& conf)> make;
};

TEST_F(FileWatchTest, EachChangeOfTheFileIsSeenOnceAndOthersAreNot) {
    const std::string conf = path("sensors.conf");
    put(conf, "[A]\nhead = kesto\n");
    FileWatch watch(conf);
    EXPECT_TRUE(watch.changed()) << "the first look";
    EXPECT_FALSE(watch.eventsWaiting());
    EXPECT_FALSE(watch.changed()) << "nothing happened since";

    auto replace = [](const std::string& file, const std::string& text) {
        put(file + ".new", text);
        fs::rename(file + ".new", file);
    };
    const Change changes[] = {
        {"written in place", true, [](auto& f) { put(f, "[A]\nhead = virna\n"); }},
        {"replaced by a rename", true, [&](auto& f) { replace(f, "[A]\nhead = wexel\n"); }},
        {"written in place after the rename", true, [](auto& f) { put(f, "[A]\nhead = dorrit\n"); }},
        {"its stamp touched", true, [](auto& f) { fs::last_write_time(f, fs::file_time_type::clock::now()); }},
        {"another file written", false, [this](auto&) { put(path("motherboard.conf"), "fan = 1\n"); }},
        {"another file replaced", false, [&](auto&) { replace(path("panel.conf"), "x\n"); }},
        {"deleted", true, [](auto& f) { fs::remove(f); }},
        {"created again", true, [](auto& f) { put(f, "[A]\nhead = none\n"); }},
        {"written after it came back", true, [](auto& f) { put(f, "[B]\nhead = kesto\n"); }},
        {"renamed away", true, [&](auto& f) { fs::rename(f, path("sensors.old")); }},
        {"the old file written", false, [this](auto&) { put(path("sensors.old"), "old\n"); }},
    };
    for (const Change& c : changes) {
        c.make(conf);
        ASSERT_TRUE(fence(watch)) << c.what;
        EXPECT_EQ(watch.changed(), c.seen) << c.what;
        EXPECT_FALSE(watch.changed()) << c.what << ": a second look";
    }
}

TEST_F(FileWatchTest, AFileInAFolderThatIsNotThereIsLookedAtEveryTime) {
    FileWatch watch(path("missing/sensors.conf"));
    for (int look = 0; look < 3; ++look) EXPECT_TRUE(watch.changed()) << "look " << look;
}

TEST_F(FileWatchTest, AFolderThatGoesMakesEveryLookSayChanged) {
    fs::create_directory(path("state"));
    const std::string conf = path("state/sensors.conf");
    put(conf, "x\n");
    FileWatch watch(conf);
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());
    fs::remove_all(path("state"));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!watch.eventsWaiting() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_TRUE(watch.changed()) << "the folder went";
    fs::create_directory(path("state"));
    EXPECT_TRUE(watch.changed()) << "without a watch every look";
}

}  // namespace

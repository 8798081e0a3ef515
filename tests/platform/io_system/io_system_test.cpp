// The I/O system's device registry: drivers, named devices and their files.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/io_system.h"
#include "platform/kernel.h"

namespace {

// Drives the registry through a fake driver whose device records what reaches it. The header is
// Device's first member, so a driver entry can cast the DEV_HDR pointer back to the whole Device.
// openDev returns that pointer as the driver's file value, and closeDev receives it again. The
// fixture installs the driver before it adds /dev/a, since the device is added under the driver's
// number.
struct Device {
    DEV_HDR hdr;
    int opens = 0, closes = 0;
    std::string rest;
};

long openDev(DEV_HDR* hdr, const char* rest, int, int) {
    auto* d = reinterpret_cast<Device*>(hdr);
    ++d->opens;
    d->rest = rest;
    return std::strcmp(rest, "/refuse") == 0 ? ERROR : reinterpret_cast<long>(d);
}
STATUS closeDev(long file) {
    ++reinterpret_cast<Device*>(file)->closes;
    return OK;
}
// Negating the count makes the result one that no successful read could give: 7 bytes asked for
// come back as -7.
int readDev(long, char*, size_t bytes) { return -int(bytes); }   // a status, not a count, comes back unchanged
int ioctlDev(long, int request, void*) { return request * 2; }
// The driver itself takes the device out of the registry, which is why iosDevFind returns null
// after iosRemove.
STATUS removeDev(DEV_HDR* hdr) {
    iosDevDelete(hdr);
    return OK;
}

class IoSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernelInit(KernelClock::Virtual);
        drv_ = iosDrvInstall(nullptr, removeDev, openDev, closeDev, readDev, nullptr, ioctlDev);
        ASSERT_GE(drv_, 1);
        ASSERT_EQ(iosDevAdd(&dev_.hdr, "/dev/a", drv_), OK);
    }
    void TearDown() override { kernelShutdown(); }
    int drv_ = 0;
    Device dev_;
};

TEST_F(IoSystemTest, FilesReachTheirDriverWithTheRestOfTheName) {
    int fd = iosOpen("/dev/a/sub", 2, 0);
    ASSERT_NE(fd, ERROR);
    EXPECT_GT(fd, 2);
    EXPECT_EQ(dev_.rest, "/sub");
    EXPECT_EQ(iosRead(fd, nullptr, 7), -7);
    EXPECT_EQ(iosWrite(fd, nullptr, 7), ERROR);   // no write entry
    EXPECT_EQ(iosIoctl(fd, 21, nullptr), 42);
    EXPECT_EQ(iosClose(fd), OK);
    EXPECT_EQ(dev_.closes, 1);
    EXPECT_EQ(iosClose(fd), ERROR);
    EXPECT_EQ(errnoGet(), S_iosLib_BAD_DESCRIPTOR);
    EXPECT_EQ(iosOpen("/dev/a/refuse", 2, 0), ERROR);
    EXPECT_EQ(iosOpen("/dev/b", 2, 0), ERROR);
    EXPECT_EQ(errnoGet(), S_iosLib_NO_DEVICE);
}

TEST_F(IoSystemTest, DevicesAreUniqueAndADeletedDevicesFilesAreDead) {
    Device other;
    EXPECT_EQ(iosDevAdd(&other.hdr, "/dev/a", drv_), ERROR);
    EXPECT_EQ(errnoGet(), S_iosLib_DEVICE_EXISTS);
    // No driver was installed under the number after drv_, so the add fails although the name
    // /dev/b is free.
    EXPECT_EQ(iosDevAdd(&other.hdr, "/dev/b", drv_ + 1), ERROR);
    EXPECT_EQ(errnoGet(), S_iosLib_NO_DRIVER);
    int fd = iosOpen("/dev/a", 2, 0);
    ASSERT_NE(fd, ERROR);
    EXPECT_EQ(iosRemove("/dev/a"), OK);
    EXPECT_EQ(iosDevFind("/dev/a"), nullptr);
    EXPECT_EQ(iosIoctl(fd, 1, nullptr), ERROR);
    // Deleting the device did not call closeDev for the file still open on it.
    EXPECT_EQ(dev_.closes, 0);
}

TEST_F(IoSystemTest, RemovingADriverClosesItsFilesOnlyWhenForced) {
    int fd = iosOpen("/dev/a", 2, 0);
    ASSERT_NE(fd, ERROR);
    // The open file makes the unforced removal fail; the forced one closes it through closeDev
    // first.
    EXPECT_EQ(iosDrvRemove(drv_, false), ERROR);
    EXPECT_EQ(iosDrvRemove(drv_, true), OK);
    EXPECT_EQ(dev_.closes, 1);
    EXPECT_EQ(iosDevFind("/dev/a"), nullptr);
    EXPECT_EQ(iosRead(fd, nullptr, 1), ERROR);
    EXPECT_EQ(iosDrvRemove(drv_, true), ERROR);
}

}  // namespace

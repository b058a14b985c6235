#include "KxTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The libusb link as far as a machine without USB allows: umockdev presents
// a described KDQ650 (sysfs, udev, its device node and the usbdevfs ioctls),
// and the probe lists it, reads its descriptor, opens it with its interface
// and pipe, and closes it through libusb; without the description nothing is
// found. umockdev replays a control transfer only when the submitted buffer
// equals the recorded one, data stage included, so the identity request
// (whose data stage is the answer) is refused: the unit then reads as one
// whose firmware must be restarted, which is that path's test.
namespace {
std::string Run(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char line[512];
    while (std::fgets(line, sizeof line, p))
        out += line;
    pclose(p);
    return out;
}

bool HaveUmockdev()
{
    return std::system("command -v umockdev-run > /dev/null 2>&1") == 0;
}

// The probe under umockdev: the sanitizer runtime must not insist on coming
// first, as umockdev's preload library does.
std::string Probe(const std::string& device)
{
    const std::string data = KxSourceDir() + "/tests/acquisition/usb/data/";
    std::string command = "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 timeout 120 umockdev-run";
    if (!device.empty())
        command += " -d " + data + device + ".umockdev -i /dev/bus/usb/001/004=" + data + device + ".ioctl";
    return Run(command + " -- " KX_PROBE_PROGRAM " 2>&1");
}
} // namespace

TEST(UsbLibUsb, ADescribedUnitIsListedOpenedAndNamedFromItsDescriptor)
{
    if (!HaveUmockdev())
        GTEST_SKIP() << "umockdev-run is not installed (Debian package umockdev)";
    const std::string out = Probe("kdq650");
    EXPECT_NE(out.find("units 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("model 3 KDQ650\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Please Restart the firmware "), std::string::npos) << out;
    EXPECT_NE(out.find("open 1 pipe 1 device /dev/bus/usb/001/004\n"), std::string::npos) << out;
    EXPECT_NE(out.find("stop 0\n"), std::string::npos) << out; // the script takes no request
    EXPECT_NE(out.find("closed 1\n"), std::string::npos) << out;
}

TEST(UsbLibUsb, NoUnitIsFoundWhenNoneIsAttached)
{
    if (!HaveUmockdev())
        GTEST_SKIP() << "umockdev-run is not installed (Debian package umockdev)";
    const std::string out = Probe("");
    EXPECT_NE(out.find("units 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("model -1 None\n"), std::string::npos) << out;
    EXPECT_NE(out.find("closed 0\n"), std::string::npos) << out;
}

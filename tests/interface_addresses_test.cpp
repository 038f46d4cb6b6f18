// The stand-in's interface addresses: the words of the interface's line,
// the system's own addresses for a line that names none, and the refusals.
#include "module_test.h"

#include "olibc.h"

#include <string>

namespace {

using orva_test::ModuleTest;

class InterfaceAddressesTest : public ModuleTest {};

std::string addressesOf(const char* ifname, int* count, size_t cap = 256)
{
    std::string buf(cap, 'x');
    *count = OLIBNetGetInterfaceAddrs(ifname, &buf[0], buf.size());
    return *count < 0 ? std::string() : std::string(buf.c_str());
}

TEST_F(InterfaceAddressesTest, ListedWordsSystemAddressesAndRefusals)
{
    root.write("/etc/orva/interfaces", "# NAME TYPE [ADDRESS/PREFIX...]\neth0 0 10.213.0.1/24  fd00::1/64\nlo 5\n");
    int count = 0;
    EXPECT_EQ(addressesOf("eth0", &count), "10.213.0.1/24 fd00::1/64");
    EXPECT_EQ(count, 2);
    // No address on the line: those the system's interface holds now.
    EXPECT_EQ(addressesOf("lo", &count).rfind("127.0.0.1/8", 0), 0u);
    EXPECT_GE(count, 1);
    // Not in the platform's list, though the system has it.
    root.write("/etc/orva/interfaces", "eth0 0 10.213.0.1/24\n");
    addressesOf("lo", &count);
    EXPECT_EQ(count, -1);
    // The texts do not fit: nothing is cut.
    EXPECT_EQ(addressesOf("eth0", &count, 13), "");
    EXPECT_EQ(count, -1);
    EXPECT_EQ(addressesOf("eth0", &count, 14), "10.213.0.1/24");
    EXPECT_EQ(OLIBNetGetInterfaceAddrs(nullptr, nullptr, 0), -1);
}

} // namespace

// The module's files in /etc/dhcpd are read and written as root: a symbolic
// link put in place of one is never followed, by the module's own opens or
// by the core library's, and the refusal is logged.
#include "module_test.h"

#include "conf/dhcp_server_conf.h"
#include "lease/lease_log_lock.h"
#include "olibc.h"
#include "util/file_io.h"

#include <syslog.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

class SymlinkRefusalTest : public orva_test::ModuleTest {
protected:
    // Puts a link to an outside file in place of the appliance path.
    void linkInPlaceOf(const std::string& appliancePath)
    {
        root.write("/outside/target", "outside\n");
        root.remove(appliancePath);
        root.write("/etc/dhcpd/.keep", "");
        ASSERT_EQ(symlink(root.path("/outside/target").c_str(), root.path(appliancePath).c_str()), 0);
    }
};

TEST_F(SymlinkRefusalTest, NoOpenFollowsALinkInTheFolder)
{
    const char* const file = DHCPD_STATIC_FILE;
    const struct {
        const char* name;
        const char* path;
        std::function<bool()> opened;
    } cases[] = {
        {"module read", file, [&] { return static_cast<bool>(orva::openStream(file, "r")); }},
        {"module append", file, [&] { return static_cast<bool>(orva::openStream(file, "a")); }},
        {"lease log lock", DHCPD_LEASE_LOG_LOCK, [] { return orva::LeaseLogLock("symlink_refusal_test").held(); }},
        {"core touch", file, [&] { return OLIBCFileTouch(file) == 0; }},
        {"core add line", file, [&] { return OLIBCFileAddLine(file, 0, "added", 512) == 1; }},
        {"core get line", file,
         [&] {
             char buf[64];
             return OLIBCFileGetLine(file, "outside", buf, sizeof(buf), 64) >= 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        linkInPlaceOf(c.path);
        orva_test::clearLog();
        EXPECT_FALSE(c.opened());
        EXPECT_EQ(root.read("/outside/target"), "outside\n");
        EXPECT_TRUE(orva_test::logged(LOG_ERR, root.path(c.path) + " is a symbolic link; not opened"))
            << orva_test::logText();
    }
}

// A regular file is opened as before.
TEST_F(SymlinkRefusalTest, RegularFilesAreOpened)
{
    root.write(DHCPD_STATIC_FILE, "line\n");
    {
        const orva::Stream in = orva::openStream(DHCPD_STATIC_FILE, "r");
        ASSERT_TRUE(in);
        std::string line;
        EXPECT_TRUE(orva::readLine(in.get(), line));
        EXPECT_EQ(line, "line\n");
    }
    EXPECT_EQ(OLIBCFileAddLine(DHCPD_STATIC_FILE, 0, "more", 512), 1);
    EXPECT_EQ(root.read(DHCPD_STATIC_FILE), "line\nmore\n");
    EXPECT_TRUE(orva::LeaseLogLock("symlink_refusal_test").held());
}

} // namespace

// A file's mode bits and owner, as a test expects them.
#ifndef ORVA_TESTS_FILE_MODE_H
#define ORVA_TESTS_FILE_MODE_H

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orva_test {

// Gives the file to nobody (65534) where the test may (as root); true then.
inline bool giveToNobody(const std::string& real)
{
    return geteuid() == 0 && chown(real.c_str(), 65534, 65534) == 0;
}

// The file at the real path has the mode and, when nobody was given it
// (giveToNobody), still belongs to nobody.
inline void expectModeAndOwner(const std::string& real, mode_t mode, bool nobodys)
{
    struct stat st {};
    ASSERT_EQ(stat(real.c_str(), &st), 0) << real;
    EXPECT_EQ(st.st_mode & 07777, mode) << real;
    if (nobodys) {
        EXPECT_EQ(st.st_uid, 65534u) << real;
        EXPECT_EQ(st.st_gid, 65534u) << real;
    }
}

} // namespace orva_test

#endif

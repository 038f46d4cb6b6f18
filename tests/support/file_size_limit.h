// The file size limit lowered while it lives, as a full quota would stop a
// write half-way (for root too); SIGXFSZ ignored so that write() fails with
// EFBIG instead.
#ifndef ORVA_TESTS_FILE_SIZE_LIMIT_H
#define ORVA_TESTS_FILE_SIZE_LIMIT_H

#include <csignal>
#include <sys/resource.h>

namespace orva_test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, savedHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t savedHandler_ = SIG_DFL;
};

} // namespace orva_test

#endif

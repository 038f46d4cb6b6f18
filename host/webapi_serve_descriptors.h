// File descriptors for `webapi serve`: the process's limit raised as far
// as the connections need, and a reserve that makes sure a handler call
// has descriptors to open its files with. A module that cannot open its
// files answers untruly (the interface list it cannot read has no such
// interface, 4302 "ifname not exist"); the host answers 503 instead, and
// never calls the module short of descriptors.
#ifndef ORVA_HOST_WEBAPI_SERVE_DESCRIPTORS_H
#define ORVA_HOST_WEBAPI_SERVE_DESCRIPTORS_H

#include <cstddef>
#include <string>
#include <vector>

namespace webapi {

// Raises the soft RLIMIT_NOFILE towards the hard one, as far as the most
// connections and the reserve need (no further: the programs the module
// starts inherit it, and some close every descriptor up to it). False with
// a message when even the hard limit leaves too few for a server.
bool raiseDescriptorLimit(std::string& error);

// Descriptors held by the server and lent to one handler call at a time.
class DescriptorReserve {
public:
    explicit DescriptorReserve(size_t count = 32);
    ~DescriptorReserve();
    DescriptorReserve(const DescriptorReserve&) = delete;
    DescriptorReserve& operator=(const DescriptorReserve&) = delete;

    // Makes sure the call that follows has count descriptors free: at
    // once when the highest count numbers below the limit are free, else
    // by freeing the reserve for it. False (and nothing freed) when even
    // the reserve cannot be made whole: the call must not run.
    bool lend();
    // After the call: the reserve is taken again, as far as it can be.
    void takeBack();

private:
    bool fill();

    const size_t count_;
    size_t limit_ = 0; // the soft limit; 0 when there is none to speak of
    std::vector<int> held_;
    bool lentHeld_ = false;
};

// The reserve lent for as long as it lives (the caller holds the handler
// lock); lent() false when the call must not run.
class LentDescriptors {
public:
    explicit LentDescriptors(DescriptorReserve& reserve) : reserve_(reserve), lent_(reserve.lend()) {}
    ~LentDescriptors()
    {
        if (lent_)
            reserve_.takeBack();
    }
    LentDescriptors(const LentDescriptors&) = delete;
    LentDescriptors& operator=(const LentDescriptors&) = delete;
    bool lent() const { return lent_; }

private:
    DescriptorReserve& reserve_;
    const bool lent_;
};

} // namespace webapi

#endif

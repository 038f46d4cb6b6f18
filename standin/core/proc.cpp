// The process table, read from /proc.
#include "olibc.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>

// Scans the numeric entries of /proc and compares each process's comm with name, exactly and
// case-sensitively, stopping at the first match. A null or empty name, or an unreadable /proc,
// gives 0.
extern "C" int OLIBCIsProcAlive(const char* name)
{
    if (name == nullptr || *name == '\0')
        return 0;
    DIR* dir = opendir("/proc");
    if (dir == nullptr)
        return 0;
    int alive = 0;
    while (const dirent* entry = readdir(dir)) {
        if (!isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        const std::string commPath = std::string("/proc/") + entry->d_name + "/comm";
        FILE* fp = fopen(commPath.c_str(), "re");
        // A process may end between readdir and fopen, so a failed open only skips that entry.
        if (fp == nullptr)
            continue;
        char comm[64] = {0};
        if (fgets(comm, sizeof(comm), fp) != nullptr) {
            comm[strcspn(comm, "\n")] = '\0';
            if (strcmp(comm, name) == 0)
                alive = 1;
        }
        fclose(fp);
        if (alive)
            break;
    }
    closedir(dir);
    return alive;
}

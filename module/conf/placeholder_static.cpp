// The static-host placeholder pair: carries every host line of the
// static-host file into dnsmasq's configuration, behind four lines that point
// at the loopback address only.
#include "placeholders.h"

#include "conf_change.h"
#include "dhcp_server_conf.h"
#include "subnet_files.h"
#include "olibc.h"
#include "util/file_io.h"
#include "util/log.h"

#include <string>

static constexpr const char* kLogUnit = "orvadhcp_generate_fake_static_file";

#define STATIC_STEP_FAILED "Generate static host placeholder failed %s(%d)"

namespace {

constexpr const char* kStaticConf = DHCPD_FILE_PREFIX "-static-static.conf";
constexpr const char* kStaticInfo = DHCPD_FILE_PREFIX "-static-static.info";

constexpr const char* kStaticFixedLines = "interface=static\n"
                                          "dhcp-range=set:static,127.0.0.1,127.0.0.1,255.255.255.0,86400\n"
                                          "dhcp-option=tag:static,option:router,127.0.0.1\n"
                                          "dhcp-option=tag:static,option:dns-server,127.0.0.1\n";

// Appends every line of the static-host file unchanged, each with a line end.
// A missing or unopenable file adds nothing; false only on a read error, so
// that a partial copy never replaces the reservations that dnsmasq has.
bool appendStaticHostLines(std::string& content)
{
    orva::Stream in = orva::openStream(DHCPD_STATIC_FILE, "r");
    if (!in)
        return true;
    std::string line;
    while (orva::readLine(in.get(), line)) {
        content += line;
        if (line.back() != '\n')
            content += '\n';
    }
    return ferror(in.get()) == 0;
}

} // namespace

int ORVADHCPGenFakeStaticFile(void)
{
    // Both files are made first and the pair switched on; the .conf then takes
    // its content in one replacement, so that dnsmasq never reads it without
    // its host lines.
    for (const char* path : {kStaticConf, kStaticInfo}) {
        if (OLIBCFileTouch(path) != 0) {
            LOG_ERROR("File [%s] touch failed.", path);
            return 0;
        }
    }
    if (OLIBCFileSetKeyValue(kStaticInfo, "enable", "yes", "%s=\"%s\"\n") != 1) {
        LOG_ERROR(STATIC_STEP_FAILED, __func__, __LINE__);
        return 0;
    }
    std::string content = kStaticFixedLines;
    if (!appendStaticHostLines(content)) {
        LOG_ERROR(STATIC_STEP_FAILED, __func__, __LINE__);
        return 0;
    }
    if (!orva::replaceFile(kStaticConf, content)) {
        LOG_ERROR(STATIC_STEP_FAILED, __func__, __LINE__);
        return 0;
    }
    return 1;
}

void orva::planStaticPlaceholder(ConfChange& change, const std::string& hostLines)
{
    change.write(kStaticInfo, formatEnableInfo(true));
    change.write(kStaticConf, kStaticFixedLines + hostLines);
}

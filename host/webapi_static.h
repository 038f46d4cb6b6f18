// The administrator's page: the files under the web directory, read once at
// start and served from memory with their content type, an ETag and the
// headers that keep the page to its own origin.
#ifndef ORVA_HOST_WEBAPI_STATIC_H
#define ORVA_HOST_WEBAPI_STATIC_H

#include <httplib.h>

#include <map>
#include <string>

namespace webapi {

struct StaticFile {
    std::string body;
    std::string contentType;
    std::string etag;
};

class StaticFiles {
public:
    // Reads every file of a known type under dir; the page's address of
    // dir/index.html is "/" too. False with a message when dir cannot be
    // read or holds more than the page needs.
    bool load(const std::string& dir, std::string& error);

    // The file for a request path; nullptr when there is none.
    const StaticFile* find(const std::string& path) const;
    bool empty() const { return files_.empty(); }

    // One GET route per file.
    void installRoutes(httplib::Server& server) const;

private:
    std::map<std::string, StaticFile> files_;
};

// The web directory beside the executable (the build copies web/ there).
std::string defaultWebDir();

// Headers for every reply: no script or style from elsewhere or inline, no
// framing, no guessing of types. hsts adds Strict-Transport-Security (HTTPS).
httplib::Headers securityHeaders(bool hsts);

// Replies that set no Cache-Control get "no-store": API replies carry the
// administrator's settings.
void addNoStore(httplib::Response& res);

} // namespace webapi

#endif

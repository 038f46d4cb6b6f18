// Declarations of the wireless utilities' key/value configuration class.
#ifndef ORVA_PLATFORM_WIRELESS_CONFIG_H
#define ORVA_PLATFORM_WIRELESS_CONFIG_H

#include <string>
#include <vector>

namespace orvawireless {
namespace utils {

class Config {
public:
    Config() = default;
    virtual ~Config() = default;

    void SetName(const std::string& path) { name_ = path; }
    const std::string& GetName() const { return name_; }

    // Writes the stored keys to the named file; below 0 on failure.
    virtual int Write() = 0;
    // Loads the named file; below 0 on failure.
    virtual int Read() = 0;

private:
    std::string name_;
};

// A file of key=value lines without sections.
class ConfigNoSection : public Config {
public:
    ConfigNoSection() = default;

    void AddKeyValue(const std::string& key, bool value);
    void AddKeyValue(const std::string& key, const std::string& value);
    // Without this overload a string literal would pick the bool one.
    void AddKeyValue(const std::string& key, const char* value) { AddKeyValue(key, std::string(value)); }

    // The value of key, "" when it is not there.
    std::string GetKeyValue(const std::string& key) const;

    int Write() override;
    int Read() override;

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

} // namespace utils
} // namespace orvawireless

#endif

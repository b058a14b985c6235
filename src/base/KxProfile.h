#pragma once
// The per-user profile: sections of named entries, as the application's
// profile functions offer them to every subsystem ("Setting"/"Name",
// "Hardware"/"Model", ...). The program installs a profile kept in the user's
// configuration folder; without one, an in-memory profile stands in (tools,
// tests). Callable from any thread.

#include <map>
#include <mutex>
#include <string>
#include <utility>

class IProfile {
public:
    virtual ~IProfile() = default;
    // def when the entry does not exist.
    virtual std::string GetString(
        const std::string& section, const std::string& entry, const std::string& def)
        = 0;
    virtual bool WriteString(const std::string& section, const std::string& entry, const std::string& value)
        = 0;
    // The machine-wide value entry of key (e.g. "KymodexNI"/"PathNI"); empty when absent.
    virtual std::string GetMachineString(const std::string& key, const std::string& entry) = 0;
};

// A profile held in memory; also the stand-in when none is installed.
class CMemoryProfile : public IProfile {
public:
    std::string GetString(
        const std::string& section, const std::string& entry, const std::string& def) override;
    bool WriteString(const std::string& section, const std::string& entry, const std::string& value) override;
    std::string GetMachineString(const std::string& key, const std::string& entry) override;
    void SetMachineString(const std::string& key, const std::string& entry, const std::string& value);

private:
    std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, std::string> m_values;
    std::map<std::pair<std::string, std::string>, std::string> m_machine;
};

IProfile& Profile();
// Installs a profile (not owned); nullptr restores the in-memory stand-in.
void SetProfile(IProfile* profile);

std::string GetProfileString(
    const std::string& section, const std::string& entry, const std::string& def = std::string());
bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);
// An entry that is absent or not a whole number reads as def.
int GetProfileInt(const std::string& section, const std::string& entry, int def);
bool WriteProfileInt(const std::string& section, const std::string& entry, int value);

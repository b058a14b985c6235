#pragma once
// The per-user profile kept by QSettings("Ostrand", "Kymodex") in the user's
// configuration folder (~/.config/Ostrand/Kymodex.conf), with the section and
// entry names the program has always used. Machine-wide values come from the
// system scope (/etc/xdg/Ostrand/<key>.conf). Thread-safe.

#include "base/KxProfile.h"

#include <mutex>

class CQtProfile : public IProfile {
public:
    std::string GetString(
        const std::string& section, const std::string& entry, const std::string& def) override;
    bool WriteString(const std::string& section, const std::string& entry, const std::string& value) override;
    std::string GetMachineString(const std::string& key, const std::string& entry) override;

private:
    std::mutex m_mutex;
};

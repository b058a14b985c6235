/*
 * Reads and writes named text values through QSettings. Each call takes the same mutex and opens
 * its own QSettings object, so no settings object is shared between threads or outlives a call.
 */
#include "app/CQtProfile.h"

#include <QSettings>

namespace {
QString Key(const std::string& section, const std::string& entry)
{
    return QString::fromStdString(section) + "/" + QString::fromStdString(entry);
}
} // namespace

std::string CQtProfile::GetString(
    const std::string& section, const std::string& entry, const std::string& def)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QSettings settings(QSettings::UserScope, "Ostrand", "Kymodex");
    const QVariant value = settings.value(Key(section, entry));
    // Only an absent entry yields def; one stored as empty text is valid and comes back empty.
    if (!value.isValid())
        return def;
    return value.toString().toStdString();
}

bool CQtProfile::WriteString(const std::string& section, const std::string& entry, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QSettings settings(QSettings::UserScope, "Ostrand", "Kymodex");
    settings.setValue(Key(section, entry), QString::fromStdString(value));
    // setValue changes only memory; syncing now lets status report a failed write to the caller.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

std::string CQtProfile::GetMachineString(const std::string& key, const std::string& entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QSettings settings(QSettings::SystemScope, "Ostrand", QString::fromStdString(key));
    return settings.value(QString::fromStdString(entry)).toString().toStdString();
}

#include "acquisition/KxHardwareProfile.h"

#include "model/KxCLocale.h"

#include <QSettings>
#include <QString>

#include <memory>
#include <mutex>

namespace {
std::mutex g_profileMutex;
std::string g_strProfileFile;

std::unique_ptr<QSettings> OpenProfile()
{
    std::string file;
    {
        std::lock_guard<std::mutex> lock(g_profileMutex);
        file = g_strProfileFile;
    }
    if (file.empty())
        return std::make_unique<QSettings>("Ostrand", "Kymodex");
    return std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat);
}

QString Key(const std::string& key)
{
    return QString::fromStdString("Hardware/" + key);
}
} // namespace

int HardwareProfileInt(const std::string& key, int def)
{
    bool ok = false;
    int value = OpenProfile()->value(Key(key), def).toInt(&ok);
    return ok ? value : def;
}

void WriteHardwareProfileInt(const std::string& key, int value)
{
    OpenProfile()->setValue(Key(key), value);
}

std::string HardwareProfileString(const std::string& key, const std::string& def)
{
    return OpenProfile()->value(Key(key), QString::fromStdString(def)).toString().toStdString();
}

void WriteHardwareProfileString(const std::string& key, const std::string& value)
{
    OpenProfile()->setValue(Key(key), QString::fromStdString(value));
}

void SetHardwareProfileFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_profileMutex);
    g_strProfileFile = path;
}

std::string SerialPortDevice(int port)
{
    std::string device = HardwareProfileString(KxFormat("PortDevice%d", port));
    if (!device.empty())
        return device;
    return KxFormat("/dev/ttyUSB%d", port - 1);
}

/*
 * Scans one directory of LED entries and folds the brightness file of each matching entry into one
 * of three flags, chosen by the suffix of the entry's name.
 */
#include "app/KxLockKeys.h"

#include "base/KxText.h"

#include <cstdio>
#include <dirent.h>

namespace {
bool LedOn(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char c = '0';
    const size_t n = std::fread(&c, 1, 1, f);
    std::fclose(f);
    // An empty file fails the count, and any first character but '0' means lit, so "1" and "255"
    // both give true.
    return n == 1 && c != '0';
}
} // namespace

KxLockKeys KxReadLockKeys(const std::string& ledsDir)
{
    KxLockKeys keys;
    DIR* dir = opendir(ledsDir.c_str());
    if (!dir)
        return keys;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        const std::string value = ledsDir + "/" + name + "/brightness";
        // Any keyboard with the LED lit counts.
        if (KxEndsWith(name, "::capslock"))
            keys.m_bCaps = keys.m_bCaps || LedOn(value);
        else if (KxEndsWith(name, "::numlock"))
            keys.m_bNum = keys.m_bNum || LedOn(value);
        else if (KxEndsWith(name, "::scrolllock"))
            keys.m_bScroll = keys.m_bScroll || LedOn(value);
    }
    closedir(dir);
    return keys;
}

/*
 * Defines process-wide values with their start-up defaults and builds paths inside the program
 * folder.
 */
#include "base/KxGlobals.h"

#include <unistd.h>

double g_dTimeBase = 0.0;
int g_nFileVersion = 11;
std::atomic<int> g_bScopeMode{0};
std::atomic<bool> g_bRegionSelected{false};

std::string g_strProgramDir;
std::string g_strSettingsName = "default.kxs";
int g_nMultiByteCodePage = 0;
int g_nSoftwareType = 0;
const float g_fSoftwareVersion = 1.5f;
const int g_nFeatureLevel = 100;
std::atomic<bool> g_bDebugMode{false};
std::atomic<bool> g_bBetaMode{false};
std::atomic<bool> g_bNewerVersionSeen{false};
std::atomic<bool> g_bStimPanelOpen{false};
std::atomic<bool> g_bMulticastTransmit{false};
int g_nLastActiveView = 0;

std::string KxProgramFile(const std::string& name)
{
    std::string leaf = name;
    // Strips every leading separator before the join and then turns the inner backslashes, so
    // "\logs\a.txt" becomes "logs/a.txt".
    while (!leaf.empty() && (leaf[0] == '\\' || leaf[0] == '/'))
        leaf.erase(0, 1);
    for (char& c : leaf)
        if (c == '\\')
            c = '/';
    // With no folder set the path stays relative; joining would put a slash in front and point at
    // the file system root.
    if (g_strProgramDir.empty())
        return leaf;
    return g_strProgramDir + "/" + leaf;
}

std::string KxFreeProgramFile(const std::string& stem, const std::string& ext)
{
    for (int n = 1; n < 10000; ++n) {
        // n = 1 gives the bare name, n = 2 gives "_2", up to "_9999".
        std::string path = KxProgramFile(n == 1 ? stem + ext : stem + "_" + std::to_string(n) + ext);
        if (::access(path.c_str(), F_OK) != 0)
            return path;
    }
    return std::string();
}

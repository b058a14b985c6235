/*
 * Leads the user through sending the command file to the unit again: it asks, reads the file,
 * downloads it and reports the outcome in a message. False covers a refusal by the user as well as
 * a failure.
 */
#include "acquisition/KxUsbRedownload.h"

#include "acquisition/KxUsbFirmware.h"
#include "base/KxGlobals.h"
#include "base/KxMessenger.h"

std::string UpdateFilePath(const std::string& name)
{
    return g_strProgramDir + "/update/" + name;
}

bool UsbRedownloadCommandFile(CUsbUnit& unit)
{
    // Reprogramming must not start behind the user's back: the unit may just
    // need a restart.
    if (KxMessage(" The unit's identity cannot be read \n Download its command file again?", KxButtons::YesNo,
            KxIcon::Question)
        != KxAnswer::Yes)
        return false;
    const std::string path = UpdateFilePath("vdrcmd.bin");
    std::vector<uint8_t> file;
    std::string why;
    // Nothing has been sent to the unit at this point, so an unusable file leaves it as it was.
    if (!ReadUsbCommandFile(path, file, why)) {
        KxMessage("Reprogram Failed !!!\n The command file " + path + " cannot be used: " + why
                + "\n Run Check for updates first",
            KxButtons::Ok, KxIcon::Error);
        return false;
    }
    if (!UsbDownloadCommandFile(unit, file, why)) {
        KxMessage("Reprogram Failed !!!\n " + why, KxButtons::Ok, KxIcon::Error);
        return false;
    }
    // Success means the blocks were taken and the unit reopened; the identity has not been read
    // again here, hence the request to search once more.
    KxMessage(" Command file downloaded \n Run Find Hardware again", KxButtons::Ok, KxIcon::Information);
    return true;
}

/*
 * Sends each message to the messenger held in an atomic pointer, or to a stderr one that answers
 * without waiting while none is installed.
 */
#include "base/KxMessenger.h"

#include <atomic>
#include <cstdio>

namespace {
class CStderrMessenger : public IMessenger {
public:
    KxAnswer ShowMessage(const std::string& text, KxButtons buttons, KxIcon) override
    {
        std::fprintf(stderr, "kymodex: %s\n", text.c_str());
        switch (buttons) {
        case KxButtons::Ok:
            return KxAnswer::Ok;
        case KxButtons::OkCancel:
        case KxButtons::YesNoCancel:
            return KxAnswer::Cancel;
        case KxButtons::YesNo:
            return KxAnswer::No;
        }
        // Reached only by a value outside the enumerators.
        return KxAnswer::Cancel;
    }
};

CStderrMessenger g_stderrMessenger;
std::atomic<IMessenger*> g_pMessenger{nullptr};
} // namespace

IMessenger& Messenger()
{
    IMessenger* m = g_pMessenger.load();
    return m ? *m : g_stderrMessenger;
}

void SetMessenger(IMessenger* messenger)
{
    // Only the pointer is stored, so a messenger must be uninstalled before it is destroyed, as
    // main does.
    g_pMessenger.store(messenger);
}

KxAnswer KxMessage(const std::string& text, KxButtons buttons, KxIcon icon)
{
    return Messenger().ShowMessage(text, buttons, icon);
}

void KxNotify(const std::string& text, KxIcon icon)
{
    // The stderr messenger inherits the default Notify, so there the text is printed at once.
    Messenger().Notify(text, icon);
}

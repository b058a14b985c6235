#pragma once
// Every message box of the program goes through one messenger, so tests can
// read the exact texts and answer the questions. The program installs a
// QMessageBox messenger (app); tests install a recording fake. Texts are shown
// exactly as written, leading blanks and line breaks included.
// ShowMessage may be called from any thread; implementations must cope.

#include <string>

enum class KxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class KxAnswer { Ok, Cancel, Yes, No };
enum class KxIcon { Information, Warning, Error, Question };

class IMessenger {
public:
    virtual ~IMessenger() = default;
    virtual KxAnswer ShowMessage(const std::string& text, KxButtons buttons, KxIcon icon) = 0;
    // A message that needs no answer, from a thread that must not wait for
    // the user (a recorder that would lose data meanwhile): shown later on
    // the UI thread. By default shown at once.
    virtual void Notify(const std::string& text, KxIcon icon) { ShowMessage(text, KxButtons::Ok, icon); }
};

// The messenger in force. Without one installed, messages go to stderr and
// questions are answered with the cautious choice (No / Cancel).
IMessenger& Messenger();
// Installs a messenger (not owned); nullptr restores the stderr fallback.
void SetMessenger(IMessenger* messenger);

// The program's message box: plain messages and questions.
KxAnswer KxMessage(const std::string& text, KxButtons buttons = KxButtons::Ok,
                   KxIcon icon = KxIcon::Information);
// A plain message that returns at once, for workers (IMessenger::Notify).
void KxNotify(const std::string& text, KxIcon icon = KxIcon::Information);

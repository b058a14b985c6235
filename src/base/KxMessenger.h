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
};

// The messenger in force. Without one installed, messages go to stderr and
// questions are answered with the cautious choice (No / Cancel).
IMessenger& Messenger();
// Installs a messenger (not owned); nullptr restores the stderr fallback.
void SetMessenger(IMessenger* messenger);

// The program's message box: plain messages and questions.
KxAnswer KxMessage(const std::string& text, KxButtons buttons = KxButtons::Ok,
                   KxIcon icon = KxIcon::Information);

#pragma once
// The program's message boxes: QMessageBox with the text exactly as given
// (plain text, leading blanks and line breaks kept), titled "Kymodex".
// Callable from any thread: off the UI thread the call is carried to the UI
// thread and the caller waits for the answer. A thread that the UI thread
// itself waits for must therefore not show a message.

#include "base/KxMessenger.h"

#include <QObject>

class CQtMessenger : public QObject, public IMessenger {
    Q_OBJECT
public:
    explicit CQtMessenger(QObject* parent = nullptr);
    KxAnswer ShowMessage(const std::string& text, KxButtons buttons, KxIcon icon) override;
    void Notify(const std::string& text, KxIcon icon) override;
    // The program is ending on a termination signal: the box that is open
    // is closed with its cautious answer, and every later message or
    // question is answered the same way at once (its text goes to stderr),
    // so nothing waits for a user who is not there. UI thread.
    void AnswerCautiously();

private:
    bool m_bCautious = false;
    KxAnswer ShowOnUiThread(const std::string& text, KxButtons buttons, KxIcon icon);
};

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

private:
    KxAnswer ShowOnUiThread(const std::string& text, KxButtons buttons, KxIcon icon);
};

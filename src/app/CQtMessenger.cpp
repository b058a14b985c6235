#include "app/CQtMessenger.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

CQtMessenger::CQtMessenger(QObject* parent)
    : QObject(parent)
{
}

KxAnswer CQtMessenger::ShowMessage(const std::string& text, KxButtons buttons, KxIcon icon)
{
    if (QThread::currentThread() == thread())
        return ShowOnUiThread(text, buttons, icon);
    KxAnswer answer = KxAnswer::Cancel;
    QMetaObject::invokeMethod(
        this, [&] { answer = ShowOnUiThread(text, buttons, icon); }, Qt::BlockingQueuedConnection);
    return answer;
}

void CQtMessenger::Notify(const std::string& text, KxIcon icon)
{
    // Queued even on the UI thread: a notice raised inside a socket
    // notification must not open a nested event loop there.
    QMetaObject::invokeMethod(
        this, [this, text, icon] { ShowOnUiThread(text, KxButtons::Ok, icon); }, Qt::QueuedConnection);
}

void CQtMessenger::AnswerCautiously()
{
    m_bCautious = true;
    // Rejecting a box gives its escape answer: No, Cancel, or OK for a
    // message; any other dialog of the start-up is cancelled the same way.
    while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        dialog->reject();
        QApplication::processEvents();
    }
}

KxAnswer CQtMessenger::ShowOnUiThread(const std::string& text, KxButtons buttons, KxIcon icon)
{
    if (m_bCautious) {
        std::fprintf(stderr, "kymodex: %s\n", text.c_str());
        return buttons == KxButtons::Ok ? KxAnswer::Ok : buttons == KxButtons::YesNo ? KxAnswer::No : KxAnswer::Cancel;
    }
    // Never a child of the splash: it goes after 750 ms and would take the box with it.
    QWidget* parent = QApplication::activeWindow();
    if (parent && parent->windowType() == Qt::SplashScreen)
        parent = nullptr;
    QMessageBox box(parent);
    box.setWindowTitle("Kymodex");
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    switch (icon) {
    case KxIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case KxIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case KxIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case KxIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    KxAnswer cautious = KxAnswer::Cancel;
    switch (buttons) {
    case KxButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        cautious = KxAnswer::Ok;
        break;
    case KxButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case KxButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        cautious = KxAnswer::No;
        break;
    case KxButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return KxAnswer::Ok;
    case QMessageBox::Cancel:
        return KxAnswer::Cancel;
    case QMessageBox::Yes:
        return KxAnswer::Yes;
    case QMessageBox::No:
        return KxAnswer::No;
    default:
        return cautious;
    }
}

#pragma once
// SIGTERM and SIGINT end the program in order, as closing its window does:
// the signal handler only writes a byte to a pipe; the UI thread reads it
// (QSocketNotifier) and runs the close callback. One instance per process.

#include <QObject>

#include <functional>

class QSocketNotifier;

class CExitSignals : public QObject {
    Q_OBJECT
public:
    explicit CExitSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~CExitSignals() override;

    bool IsInstalled() const { return m_bInstalled; }

private:
    void OnReadable();

    std::function<void()> m_onSignal;
    QSocketNotifier* m_pNotifier = nullptr;
    bool m_bInstalled = false;
};

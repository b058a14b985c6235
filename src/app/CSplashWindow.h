#pragma once
// The splash window: a borderless picture centred on the screen for 750 ms
// while the program starts. Any key or mouse press in any window of the
// program closes it at once and goes no further. Only one exists at a time.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class CSplashWindow : public QWidget {
    Q_OBJECT
public:
    // Whether the command line allows the splash (set once at start-up).
    static void EnableSplashScreen(bool bEnable);
    static bool IsSplashEnabled();
    // Shows the splash unless it is disabled or one already exists. mainWnd is
    // updated when the splash goes.
    static void ShowSplashScreen(QWidget* mainWnd);
    // The splash on screen, or nullptr.
    static CSplashWindow* Current();
    // The splash picture (drawn beforehand from splash.svg) for the device
    // pixel ratio dpr: the 1x picture up to a ratio of 1, else the 2x one,
    // scaled down for ratios between.
    static QPixmap SplashPicture(qreal dpr);

    ~CSplashWindow() override;

    static constexpr int kShowMilliseconds = 750;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit CSplashWindow(QWidget* mainWnd);
    void HideSplashScreen();

    QPixmap m_bitmap;
    QPointer<QWidget> m_pMainWnd;
};

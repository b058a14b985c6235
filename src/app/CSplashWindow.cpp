#include "app/CSplashWindow.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {
bool g_bShowSplash = true;
QPointer<CSplashWindow> g_pSplash;
const QSize kBitmapSize(420, 260);
} // namespace

QPixmap CSplashWindow::SplashPicture(qreal dpr)
{
    // Read straight from the file at 1x and 2x: an icon would decode both
    // pictures (the larger costs four times the smaller, more than anything
    // else before the frame's first paint), and what QIcon::pixmap returns
    // stays in the pixmap cache long after the splash has gone.
    if (dpr <= 1.0 || dpr == 2.0) {
        QPixmap picture = QPixmap::fromImage(QImage(dpr <= 1.0 ? ":/splash.png" : ":/splash@2x.png"));
        picture.setDevicePixelRatio(dpr <= 1.0 ? 1.0 : 2.0);
        return picture;
    }
    // Other ratios: the 2x picture scaled down as an icon scales it.
    QIcon pictures;
    pictures.addFile(":/splash@2x.png", kBitmapSize * 2);
    return pictures.pixmap(kBitmapSize, dpr);
}

void CSplashWindow::EnableSplashScreen(bool bEnable)
{
    g_bShowSplash = bEnable;
}

bool CSplashWindow::IsSplashEnabled()
{
    return g_bShowSplash;
}

void CSplashWindow::ShowSplashScreen(QWidget* mainWnd)
{
    if (!g_bShowSplash || g_pSplash)
        return;
    g_pSplash = new CSplashWindow(mainWnd);
    g_pSplash->show();
    g_pSplash->raise();
}

CSplashWindow* CSplashWindow::Current()
{
    return g_pSplash.data();
}

CSplashWindow::CSplashWindow(QWidget* mainWnd)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_pMainWnd(mainWnd)
{
    setObjectName("CSplashWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    // Pictures drawn beforehand from splash.svg (1x and @2x): rendering the
    // drawing and its large lettering cost more than anything else before
    // the frame's first paint.
    m_bitmap = SplashPicture(qApp->devicePixelRatio());
    setFixedSize(m_bitmap.isNull() ? kBitmapSize : m_bitmap.deviceIndependentSize().toSize());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    qApp->installEventFilter(this);
    QTimer::singleShot(kShowMilliseconds, this, &CSplashWindow::HideSplashScreen);
}

CSplashWindow::~CSplashWindow()
{
    qApp->removeEventFilter(this);
}

void CSplashWindow::HideSplashScreen()
{
    // The object lives on until the event loop deletes it, so the filter must go now or it would
    // still swallow input.
    qApp->removeEventFilter(this);
    hide();
    if (m_pMainWnd)
        m_pMainWnd->update();
    // Deletion is deferred because this can run from eventFilter, inside a call on this very
    // object.
    deleteLater();
    g_pSplash = nullptr;
}

bool CSplashWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claiming the key here keeps it from firing a shortcut; the key press
        // that follows closes the splash.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        // Other objects can receive these events too; only those sent to a widget or window count.
        if (watched->isWidgetType() || watched->isWindowType()) {
            HideSplashScreen();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CSplashWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_bitmap.isNull())
        painter.fillRect(rect(), QColor(0x1d, 0x35, 0x57));
    else
        painter.drawPixmap(0, 0, m_bitmap);
}

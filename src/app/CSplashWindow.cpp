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

QIcon CSplashWindow::SplashPictures(qreal dpr)
{
    // Only the picture the icon would draw from at this ratio: the icon
    // decodes every file it is given, and the larger one costs four times
    // the smaller (more than anything else before the frame's first paint).
    QIcon pictures;
    if (dpr <= 1.0)
        pictures.addFile(":/splash.png", kBitmapSize);
    else
        pictures.addFile(":/splash@2x.png", kBitmapSize * 2);
    return pictures;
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
    // QIcon::pixmap(size) draws for the application's ratio.
    m_bitmap = SplashPictures(qApp->devicePixelRatio()).pixmap(kBitmapSize);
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
    qApp->removeEventFilter(this);
    hide();
    if (m_pMainWnd)
        m_pMainWnd->update();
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

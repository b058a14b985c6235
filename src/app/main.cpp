#include "app/CMainFrame.h"
#include "model/CKymaDoc.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // QApplication adopts the user's locale; numeric text stays "C".
    std::setlocale(LC_NUMERIC, "C");
    CKymaDoc doc;
    CMainFrame frame(doc);
    frame.showMaximized();
    return app.exec();
}

/*
 * Converts between byte strings and QString, reading bytes that are not valid UTF-8 as Latin-1.
 */
#include "settings/ui/KxQtText.h"

#include <QStringDecoder>

QString KxToQString(const std::string& text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!utf8.hasError())
        return s;
    // Latin-1 has a character for each byte value, so this cannot fail.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string KxFromQString(const QString& text)
{
    return text.toStdString();
}

#pragma once
// Text between the file formats (bytes, normally UTF-8; older files may be
// Windows-1252) and the widgets.

#include <QString>
#include <string>

// UTF-8 when the bytes are valid UTF-8, otherwise Latin-1, so an old file's
// names show legibly.
QString KxToQString(const std::string& text);
std::string KxFromQString(const QString& text);

/*
 * Registers the compiled-in resources once per process and copies the help pages among them to a
 * folder on disk.
 */
#include "resources/KxResources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must stand outside any namespace.
static void KxInitResourcesOnce()
{
    Q_INIT_RESOURCE(kymodex);
}

void KxInitResources()
{
    static std::once_flag once;
    std::call_once(once, KxInitResourcesOnce);
}

bool KxInstallHelpPages(const std::string& folder, std::string& error)
{
    // The pages are read from the resources, so these must be registered before :/help is listed.
    KxInitResources();
    const QString dir = QString::fromStdString(folder);
    if (!QDir().mkpath(dir)) {
        error = "the folder " + folder + " cannot be made";
        return false;
    }
    const QStringList pages = QDir(":/help").entryList(QDir::Files);
    for (const QString& page : pages) {
        const QString target = dir + "/" + page;
        if (QFileInfo::exists(target))
            continue;
        QFile source(":/help/" + page);
        if (!source.copy(target)) {
            // The first failure ends the run. Pages copied before it stay, and a later call passes
            // over them and tries the rest.
            error = target.toStdString() + ": " + source.errorString().toStdString();
            return false;
        }
        // Copied from the resources, the page would be read-only.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return true;
}

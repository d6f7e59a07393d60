// Finding and loading an engine library.
#include "desk/ui/app/engine_library.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

namespace {

// The folder of the module (shared library or program) that holds this code.
QString moduleDir() {
#if defined(Q_OS_UNIX)
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&engineEntry), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
    return {};
}

} // namespace

void* engineEntry(const QString& name, const char* entry, const QString& failure) {
    QStringList failures;
    for (const QString& dir : {moduleDir(), QCoreApplication::applicationDirPath()}) {
        if (dir.isEmpty()) continue;
        QLibrary library(dir + u'/' + name);
        // Never unloaded: the engines keep threads and registrations for the whole run.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (!library.load()) {
            failures << library.errorString();
            continue;
        }
        if (QFunctionPointer found = library.resolve(entry)) return reinterpret_cast<void*>(found);
        failures << library.errorString();
    }
#if defined(Q_OS_UNIX)
    // On this module's run path, as its linked libraries are found (a program of the build
    // tree that links the engine), or already loaded. Asked from here, not through QLibrary,
    // so that the run path searched is this module's.
    const QByteArray file = "lib" + name.toUtf8() + ".so";
    if (void* handle = dlopen(file.constData(), RTLD_NOW | RTLD_NODELETE)) {
        if (void* found = dlsym(handle, entry)) return found;
        failures << QString::fromLocal8Bit(dlerror());
    } else {
        failures << QString::fromLocal8Bit(dlerror());
    }
#else
    // Beside the program or on the system's search path.
    QLibrary library(name);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (library.load())
        if (QFunctionPointer found = library.resolve(entry)) return reinterpret_cast<void*>(found);
    failures << library.errorString();
#endif
    qWarning("%s", qPrintable(failures.join(u'\n')));
    throw std::runtime_error(failure.toStdString());
}

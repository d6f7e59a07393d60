// Loading the print engine.
#include "desk/ui/print/print_engine.h"

#include "desk/ui/app/engine_library.h"

// Passes the library's name, its entry function and the user's error message to engineFrom.
PrintEngine& printEngine() {
    return engineFrom<PrintEngine>(QStringLiteral("quorvel-print"), kPrintEngineEntry,
                                   QStringLiteral("تعذّر تشغيل الطباعة على هذا الجهاز."));
}

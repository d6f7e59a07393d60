// Loading the print engine.
#include "desk/ui/print/print_engine.h"

#include "desk/ui/app/engine_library.h"

PrintEngine& printEngine() {
    static PrintEngine* engine = [] {
        using Entry = PrintEngine* (*)();
        const auto entry = reinterpret_cast<Entry>(
            engineEntry(QStringLiteral("quorvel-print"), kPrintEngineEntry,
                        QStringLiteral("تعذّر تشغيل الطباعة على هذا الجهاز.")));
        return entry();
    }();
    return *engine;
}

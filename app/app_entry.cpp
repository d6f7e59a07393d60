// The exported entry: hands over to the clinic application and reports start-up failures.
#include "app_entry.h"

#include "clinic/ui/entry/clinic_app.h"
#include "desk/ui/web/web_engine.h"

#include <QStringList>
#include <cstdio>
#include <exception>

void quorvel_app_prepare() {
    prepareForWebEngine();
}

int quorvel_app_start(QMainWindow* window, const QStringList* args) {
    try {
        return ClinicApp::start(*window, args ? *args : QStringList());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Quorvel Clinic could not start: %s\n", e.what());
        return 1;
    }
}

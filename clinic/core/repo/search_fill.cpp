// The search indexes' fill between turns of the event loop.
#include "clinic/core/repo/search_fill.h"

#include "clinic/core/repo/drug_suggest.h"
#include "clinic/core/repo/patient_search.h"

#include <QDebug>

namespace {
const QString kName = QStringLiteral("searchFill");
// After a failed step (the file locked by another process), the next try waits this long.
constexpr int kRetryMs = 1000;
} // namespace

void SearchFill::start(LocalDb& db) {
    if (running(db)) return;
    new SearchFill(db);
}

bool SearchFill::running(LocalDb& db) {
    return db.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly) != nullptr;
}

SearchFill::SearchFill(LocalDb& db) : QObject(&db), m_db(db) {
    setObjectName(kName);
    // Each step is one short transaction; the loop turns between steps.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { _step(); });
    m_timer.start();
}

void SearchFill::_step() {
    try {
        if (!m_patients)
            m_patients = PatientSearch::fillSome(m_db, m_patientsAfter);
        else if (!m_drugs)
            m_drugs = DrugSuggest::fillSome(m_db, m_drugsAfter);
        m_timer.setInterval(0);
    } catch (const std::exception& e) {
        qWarning("search index fill: %s", e.what());
        m_timer.setInterval(kRetryMs);
    }
    if (m_patients && m_drugs) {
        m_timer.stop();
        deleteLater();
    }
}

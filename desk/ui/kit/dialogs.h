// confirm and toast: the two small interactions every screen shares.
#pragma once

#include <QString>

#include <QCoroTask>

class QDialog;
class QWidget;

namespace kit {

// Opens `dialog`, waits until it closes and answers its result; the dialog is deleted
// afterwards. (A dialog deleted on close would take the waiting step with it.)
QCoro::Task<int> openAndWait(QDialog* dialog);

// Asks a question; answers true only when the OK button was pressed. Enter presses it,
// except for a `danger` question, whose red OK button must be chosen deliberately: there
// the focus and Enter rest on "إلغاء".
QCoro::Task<bool> confirm(QWidget* context, const QString& title, const QString& body,
                          const QString& okLabel, bool danger = false);

// Shows a floating message at the foot of the context's window for 3 seconds (5 with
// `error`), replacing the one showing.
void toast(QWidget* context, const QString& text, bool error = false);

} // namespace kit

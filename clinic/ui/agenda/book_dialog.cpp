/*
 * Defines a coroutine that reaches its end without suspending, its arguments unread.
 */
#include "clinic/ui/agenda/book_dialog.h"

#include "clinic/core/repo/clinic.h"

QCoro::Task<void> bookDialog(QWidget*, Clinic&, std::optional<QTime>, std::optional<QDate>,
                             std::optional<Row>) {
    co_return;
}

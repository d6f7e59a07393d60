// Pictures of the component kit: lists, blocks and the form dialog.
#include "shots.h"

#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/cell_text.h"
#include "desk/ui/kit/data_list.h"
#include "desk/ui/kit/date_field.h"
#include "desk/ui/kit/dropdown.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/search_box.h"
#include "desk/ui/shell/desk_page.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace shots {

namespace {

// Fills the kit's widgets with fixed sample values and takes five pictures of them, using no desk
// and no clinic data. renderKit works in separate scopes, each ending in a page or dialog held on
// the stack, so one scene is gone before the next is built. The full and the empty list share
// these columns, and fullList has to supply its cells in the same order. The form scene gives two
// pictures, because the date picker is opened from a field of the dialog that is still alive.
QList<kit::Col> columns() {
    return {{QStringLiteral("المريض"), 3},
            {QStringLiteral("رقم الملف"), 1},
            {QStringLiteral("الحالة"), 1},
            {QStringLiteral("الرصيد"), 1, true, 120}};
}

// Turns each sample patient into a row of four cells, in the order of columns(): name with phone,
// file number, status, balance. The list is returned without a parent, so the caller has to place
// it in a layout. Clicks go to an empty callback, and no empty-state widget is passed because
// there are rows.
kit::DataList* fullList() {
    struct Patient {
        QString name, phone, file, status;
        QColor color;
        QString balance;
    };
    // The rows differ on purpose-relevant points: an Arabic and a Latin name, a missing phone, a
    // name far longer than the others, and a different status colour in each.
    const QList<Patient> patients{
        {QStringLiteral("أحمد السيد"), QStringLiteral("0944 555 120"), "1024",
         QStringLiteral("في العيادة"), theme::success, "25,000"},
        {QStringLiteral("Maria Haddad"), QStringLiteral("0933 781 004"), "1025",
         QStringLiteral("بالانتظار"), theme::warning, "0"},
        {QStringLiteral("سلمى العلي"), QString(), "1026", QStringLiteral("حجز"), theme::brand,
         "12,500"},
        {QStringLiteral("خالد يوسف الشامي عبد الرحمن الطويل الاسم جداً"),
         QStringLiteral("0955 100 200"), "1027", QStringLiteral("ملغى"), theme::danger, "0"},
    };
    QList<kit::DataList::Cells> rows;
    // The cells are created afresh for each row, since a widget can sit in only one place.
    for (const Patient& p : patients)
        rows << kit::DataList::Cells{kit::cellText(p.name, true, p.phone), kit::cellText(p.file),
                                     new kit::Pill(p.status, p.color),
                                     kit::cellText(p.balance, true)};
    return new kit::DataList(
        columns(), rows, [](int) {}, nullptr);
}

} // namespace

bool renderKit(const QString& folder) {
    bool ok = true;
    {
        auto* actions = kit::button(QStringLiteral("مريض جديد"), kit::ButtonKind::Filled,
                                    QStringLiteral("add"));
        auto* search = new kit::SearchBox(
            [](const QString&) {}, QStringLiteral("ابحث بالاسم أو الهاتف أو رقم الملف"), 300);
        // body has no parent yet. Widgets added to its layouts become its children, and body
        // itself is handed to the page below.
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(16);
        auto* stats = new QHBoxLayout;
        stats->setSpacing(12);
        stats->addWidget(new kit::StatCard(QStringLiteral("مواعيد اليوم"), "18",
                                           QStringLiteral("event_note"), theme::brand,
                                           QStringLiteral("4 بالانتظار")));
        stats->addWidget(new kit::StatCard(QStringLiteral("المقبوض اليوم"), "1,250,000 ل.س",
                                           QStringLiteral("payments"), theme::success));
        stats->addWidget(new kit::StatCard(QStringLiteral("ذمم مستحقة"), "340,000 ل.س",
                                           QStringLiteral("account_balance_wallet"),
                                           theme::warning));
        col->addLayout(stats);
        // Stretch 1 gives the list the height left over, while the row of cards above has stretch
        // 0 and keeps to what it needs.
        col->addWidget(fullList(), 1);
        DeskPage page(
            QStringLiteral("المرضى"), body,
            DeskPageOptions{QStringLiteral("كل ملفات العيادة"), {search, actions}, false});
        ok = save(&page, folder, QStringLiteral("datalist-full"), QSize(1126, 760)) && ok;
    }
    {
        // This widget goes into the argument that fullList leaves null, and the list below gets no
        // rows, so it has something to show in their place.
        auto* empty =
            new kit::EmptyState(QStringLiteral("folder_shared"), QStringLiteral("لا مرضى بعد"),
                                QStringLiteral("أضف أول مريض ليظهر هنا."),
                                kit::button(QStringLiteral("مريض جديد"), kit::ButtonKind::Filled,
                                            QStringLiteral("add")));
        auto* list = new kit::DataList(
            columns(), Rows{}, [](int) {}, empty);
        DeskPage page(QStringLiteral("المرضى"), list, DeskPageOptions{{}, {}, true});
        ok = save(&page, folder, QStringLiteral("datalist-empty"), QSize(1126, 760)) && ok;
    }
    {
        kit::FieldOptions nameOptions;
        nameOptions.hint = QStringLiteral("الاسم الثلاثي");
        nameOptions.autofocus = true;
        auto* name = new kit::Field(QStringLiteral("الاسم الكامل"), nameOptions);
        name->setText(QStringLiteral("سلمى العلي"));
        kit::FieldOptions priceOptions;
        priceOptions.number = true;
        priceOptions.suffix = QStringLiteral("ل.س");
        auto* price = new kit::Field(QStringLiteral("السعر"), priceOptions);
        // The amount is given as bare digits; the currency is set apart as the field's suffix.
        price->setText("12500");
        auto* born = new kit::DateField(QStringLiteral("تاريخ الميلاد"));
        born->setText("1990-04-12");
        // The second argument matches the key of the third choice, "procedure", and not its Arabic
        // label, so a changed key has to be changed in both places.
        auto* kind = new kit::Dropdown(QStringLiteral("النوع"), QStringLiteral("procedure"),
                                       {{"consultation", QStringLiteral("معاينة")},
                                        {"followup", QStringLiteral("مراجعة")},
                                        {"procedure", QStringLiteral("إجراء")},
                                        {"lab", QStringLiteral("تحليل")},
                                        {"other", QStringLiteral("أخرى")}},
                                       [](const QString&) {});
        kit::FieldOptions notesOptions;
        notesOptions.hint = QStringLiteral("حساسية، أدوية دائمة…");
        notesOptions.lines = 3;
        auto* notes = new kit::Field(QStringLiteral("ملاحظات"), notesOptions);
        // The callback is a coroutine that awaits nothing and returns a message instead of an
        // empty optional, which makes the attempt to save end in an error.
        kit::FormDialog dialog(QStringLiteral("خدمة جديدة"), {name, price, born, kind, notes},
                               []() -> QCoro::Task<std::optional<QString>> {
                                   co_return QStringLiteral("يوجد خدمة بهذا الاسم.");
                               });
        // This is the dialog's own save, not the function that writes pictures. It has to run
        // first, because the error comes from the callback and so needs an attempt.
        dialog.save();
        ok = save(&dialog, folder, QStringLiteral("form-dialog-error")) && ok;
        // The task is held and not awaited, because the code below has to go on and close the
        // picker itself. settle() comes before the picker is asked for.
        auto picking = born->pick();
        Q_UNUSED(picking);
        settle();
        if (QDialog* picker = born->picker()) {
            ok = save(picker, folder, QStringLiteral("date-picker")) && ok;
            // The picker is closed while born and the dialog still exist, and settle() follows
            // before the end of the scope destroys the dialog.
            picker->reject();
            settle();
        }
    }
    {
        auto* body = new QWidget;
        // The grid has two rows and two columns: the panel and the pills on top, the error box and
        // the buttons below.
        auto* grid = new QGridLayout(body);
        grid->setSpacing(16);
        auto* inner = kit::label(QStringLiteral("محتوى اللوحة: قيم وحقول وأزرار."), theme::ts(14),
                                 theme::muted);
        grid->addWidget(new kit::Panel(QStringLiteral("لوحة"), inner,
                                       kit::button(QStringLiteral("مسح"), kit::ButtonKind::Text)),
                        0, 0);
        auto* pills = new QWidget;
        auto* row = new QHBoxLayout(pills);
        // The list is a temporary that the loop keeps alive until it ends, so the references t and
        // c stay valid in the body.
        for (const auto& [t, c] :
             QList<QPair<QString, QColor>>{{QStringLiteral("حجز"), theme::brand},
                                           {QStringLiteral("وصل"), theme::success},
                                           {QStringLiteral("بالانتظار"), theme::warning},
                                           {QStringLiteral("ملغى"), theme::danger}})
            row->addWidget(new kit::Pill(t, c));
        // The stretch takes up the spare width, so the pills stay together at the start of the row
        // instead of spreading out.
        row->addStretch(1);
        grid->addWidget(new kit::Panel(QStringLiteral("حالات"), pills), 0, 1);
        grid->addWidget(
            new kit::ErrorBox(QStringLiteral("تعذّر الاتصال بالخادم. تحقق من الإنترنت.")), 1, 0);
        auto* buttons = new QWidget;
        auto* brow = new QHBoxLayout(buttons);
        brow->addWidget(kit::button(QStringLiteral("حفظ"), kit::ButtonKind::Filled));
        // It has the same kind as the save button before it, so the picture shows the enabled and
        // disabled looks side by side.
        auto* disabled = kit::button(QStringLiteral("معطّل"), kit::ButtonKind::Filled);
        disabled->setEnabled(false);
        brow->addWidget(disabled);
        brow->addWidget(kit::button(QStringLiteral("إلغاء"), kit::ButtonKind::Outlined));
        brow->addWidget(kit::button(QStringLiteral("حذف"), kit::ButtonKind::DangerOutlined));
        brow->addWidget(kit::button(QStringLiteral("رابط"), kit::ButtonKind::Text));
        grid->addWidget(buttons, 1, 1);
        DeskPage page(QStringLiteral("مكوّنات"), body);
        ok = save(&page, folder, QStringLiteral("kit-blocks"), QSize(1126, 520)) && ok;
    }
    return ok;
}

} // namespace shots

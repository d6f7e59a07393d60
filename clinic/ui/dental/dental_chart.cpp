// DentalChart: the chart's state, its tools and the live loader of its data.
#include "clinic/ui/dental/dental_chart.h"

#include "clinic/core/dental/dental_model.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/dental/dental_bits.h"
#include "clinic/ui/dental/dental_plan.h"
#include "clinic/ui/dental/dental_sections.h"
#include "clinic/ui/dental/flat.h"
#include "clinic/ui/dental/mouth3d.h"
#include "clinic/ui/dental/seg.h"
#include "desk/core/util/money.h"
#include "desk/core/util/text.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/flow_layout.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using theme::Space;
using theme::Type;
using theme::Weight;

namespace {

constexpr int kChip = 30;   // the round face chips
constexpr int kCodeDot = 8; // the colour mark of a code button
constexpr int kPriceWidth = 180;

// The pixmap has 16 by 16 device pixels at a ratio of 2, so painting happens in 8 by 8 logical
// units and the dot stays sharp on dense displays.
QIcon dotIcon(const QColor& color) {
    QPixmap pm(kCodeDot * 2, kCodeDot * 2);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, kCodeDot, kCodeDot));
    return QIcon(pm);
}

// A chart made this soon after the last one of its patient closed is that one rebuilt.
constexpr qint64 kRebuildMs = 2000;

QLabel* groupHeading(const QString& t) {
    return kit::label(t, theme::font(Type::Micro, Weight::Bold), theme::faint);
}

} // namespace

// What a member was doing on a chart that its host screen rebuilt (the patient screen
// builds its page again when the patient's account changes, as billing the dental work
// does): the chart made for the same patient and visit right after takes it up.
struct DentalChart::Kept {
    QString view;
    QString status;
    QString jaw;
    QList<int> selected;
    // These faces apply to every selected tooth, while picked holds the faces chosen on the
    // drawing for one tooth.
    QSet<QChar> faces;
    QMap<int, QSet<QChar>> picked;
    QString price;
    // This and input are shared pointers, so the chart that takes the work up uses the same
    // objects, not copies of them.
    std::shared_ptr<bool> historyOpen;
    std::shared_ptr<PlanInput> input;
    // The chart doing it, while it is open; else when it closed.
    QPointer<DentalChart> owner;
    // Stamped by each _keep() and again by the destructor. Its age matters only once owner has
    // become null.
    QDateTime at;
};

// One table for all charts, kept until the program ends. Each key has a single entry, which every
// _keep() overwrites.
QHash<QString, DentalChart::Kept>& DentalChart::_kept() {
    static QHash<QString, Kept> kept;
    return kept;
}

// Builds the drawing, legend and tools, then the live loader, and only then takes up kept work.
// The id is read from m_patient because the parameter has been moved from by then, so m_patient
// must be declared before m_patientId.
DentalChart::DentalChart(Clinic& clinic, Row patient, QString visitId, QWidget* parent)
    : QWidget(parent), m_clinic(clinic), m_patient(std::move(patient)),
      m_patientId(util::s(m_patient.value(QStringLiteral("id")))), m_visitId(std::move(visitId)),
      m_canEdit(clinic.session().isDoctor()), m_plan(std::make_unique<PlanContext>()) {
    setObjectName(QStringLiteral("dentalChart"));
    m_view = dental::viewForAge(Clinic::age(m_patient.value(QStringLiteral("birth_date"))));
    m_mode = DentalWork::chartMode(clinic);
    m_plan->clinic = &clinic;
    m_plan->patient = m_patient;
    m_plan->visitId = m_visitId;
    m_plan->canEdit = m_canEdit;
    m_plan->canBill = clinic.session().can(QStringLiteral("invoices"));
    m_plan->owner = this;

    auto* head = new QWidget;
    auto* hh = kit::hbox(head, Space::S);
    m_viewSeg = new Seg(dental::views(), m_view);
    m_viewSeg->setObjectName(QStringLiteral("viewChooser"));
    m_modeSeg = new Seg({{QStringLiteral("2d"), QStringLiteral("2D")},
                         {QStringLiteral("3d"), QStringLiteral("3D")}},
                        m_mode);
    m_modeSeg->setObjectName(QStringLiteral("modeChooser"));
    hh->addWidget(m_viewSeg);
    hh->addWidget(m_modeSeg);
    connect(m_viewSeg, &Seg::picked, this, &DentalChart::setView);
    connect(m_modeSeg, &Seg::picked, this, &DentalChart::setMode);

    auto* body = new QWidget;
    auto* v = kit::vbox(body, Space::M);
    m_drawing = new QVBoxLayout;
    kit::space(m_drawing, Space::None);
    m_flat = new Flat;
    m_flat->setView(m_view);
    m_flat->setEditable(m_canEdit);
    connect(m_flat, &Flat::toggled, this, &DentalChart::toggle);
    connect(m_flat, &Flat::facePicked, this, &DentalChart::pickSurface);
    m_drawing->addWidget(m_flat);
    v->addLayout(m_drawing);

    m_legendHost = new QVBoxLayout;
    kit::space(m_legendHost, Space::None);
    // An empty legend stands in until data arrives, because _data() swaps the current legend for a
    // new one and needs one in place.
    m_legend = legendRow({});
    m_legendHost->addWidget(m_legend);
    v->addLayout(m_legendHost);

    // Without edit rights the hint, the tools and the price field are not built, which is why
    // other methods test those pointers for null.
    if (m_canEdit) {
        m_hint = kit::label(QStringLiteral("اضغط على رقم السن لتحديده، أو على أحد وجوهه لتحديد "
                                           "هذا السطح مباشرة."),
                            theme::font(Type::Caption), theme::faint, true);
        m_hint->setObjectName(QStringLiteral("dentalHint"));
        v->addWidget(m_hint);
        v->addWidget(kit::divider());
        m_tools = _buildTools();
        v->addWidget(m_tools);
    }

    // This can call _data() before the constructor ends, so the flat drawing and the legend must
    // exist by now. The patient id comes back to the loader through deps.
    m_live = new kit::Live<DentalWork::ChartData>(
        clinic.changes(),
        [repo = &clinic](const QVariantList& deps) -> QCoro::Task<DentalWork::ChartData> {
            co_return DentalWork::chartData(*repo, deps.value(0).toString());
        },
        [this](const DentalWork::ChartData& data) { return _data(data); },
        QVariantList{m_patientId});
    v->addWidget(m_live);

    auto* panel = new kit::Panel(QStringLiteral("مخطط الأسنان"), body, head);
    kit::vbox(this)->addWidget(panel);
    // A page is built again before the old one goes: the work of a chart still open, or
    // closed a moment ago, for the same patient and visit is taken up.
    const auto kept = _kept().constFind(_key());
    if (kept != _kept().cend() &&
        (kept->owner || kept->at.msecsTo(QDateTime::currentDateTime()) < kRebuildMs))
        _restore(Kept(*kept)); // a copy: restoring notes the work again
    // Connected after the restore, so that filling in the kept price does not store the work while
    // it is half restored.
    if (m_price) connect(m_price, &QLineEdit::textChanged, this, &DentalChart::_keep);
    _showDrawing();
    // The first load may have finished while the live view was made, before the drawing
    // was chosen: the three-dimensional mouth gets the model now.
    _redraw();
}

// In this body the QPointer still points to this chart, and it becomes null afterwards, which
// leaves the time to decide. If a newer chart has taken the entry over, owner is that chart and
// the entry is left alone.
DentalChart::~DentalChart() {
    const auto kept = _kept().find(_key());
    if (kept != _kept().end() && (kept->owner == this || !kept->owner))
        kept->at = QDateTime::currentDateTime();
}

// Stores a full snapshot with this chart as owner. It has to run after each change of the user's
// work: the status, jaw and price handlers call it directly, the rest goes through _redraw().
void DentalChart::_keep() {
    _kept().insert(_key(), Kept{m_view, m_statusValue, m_jawValue, m_selected, m_faces, m_picked,
                                m_price ? m_price->text() : QString(), m_historyOpen, m_plan->input,
                                this, QDateTime::currentDateTime()});
}

// The separator keeps pairs apart: patient 12 with visit 7 gives "12|7" and patient 1 with visit
// 27 gives "1|27", where plain joining would make both "127".
QString DentalChart::_key() const {
    return m_patientId + QLatin1Char('|') + m_visitId;
}

void DentalChart::_restore(const Kept& k) {
    // Runs _redraw() and so _keep(), which overwrites the table entry with fields not yet
    // restored. That is why k must be a copy; the constructor's last _redraw() stores the complete
    // work.
    setView(k.view);
    m_statusValue = k.status;
    m_jawValue = k.jaw;
    if (m_status) m_status->setCurrent(k.status);
    if (m_jaw) m_jaw->setCurrent(k.jaw);
    // A selection is taken up only with edit rights, in line with toggle() and pickSurface(),
    // which refuse to make one without them.
    if (m_canEdit) {
        m_selected = k.selected;
        m_faces = k.faces;
        m_picked = k.picked;
    }
    if (m_price) m_price->setText(k.price);
    // A null pointer in the kept work leaves the chart's own object in place; the same goes for
    // the input below.
    if (k.historyOpen) m_historyOpen = k.historyOpen;
    if (k.input) m_plan->input = k.input;
}

// Builds a heading with wrapping buttons, one per code, and registers each button in m_codeButtons
// for codeButton(). The optional trailing widget sits beside the title, as the jaw chooser does.
QWidget* DentalChart::_group(const QString& title, const QList<QString>& codes, QWidget* trailing) {
    auto* group = new QWidget;
    auto* v = kit::vbox(group, Space::Tight);
    auto* headRow = new QHBoxLayout;
    kit::space(headRow, Space::S);
    headRow->addWidget(groupHeading(title));
    if (trailing) headRow->addWidget(trailing);
    headRow->addStretch(1);
    v->addLayout(headRow);
    auto* buttons = new QWidget;
    auto* flow = new FlowLayout(buttons, theme::px(Space::S));
    for (const QString& code : codes) {
        auto* b = kit::button(dental::dentalLabel(code), kit::ButtonKind::Outlined);
        b->setObjectName(QStringLiteral("code_") + code);
        b->setIcon(dotIcon(dentalui::colorOf(code)));
        b->setFont(theme::font(Type::Label, Weight::Medium));
        connect(b, &QPushButton::clicked, this, [this, code] { add(code); });
        m_codeButtons.insert(code, b);
        flow->addWidget(b);
    }
    v->addWidget(buttons);
    return group;
}

QWidget* DentalChart::_buildTools() {
    auto* tools = new QWidget;
    tools->setObjectName(QStringLiteral("dentalTools"));
    auto* v = kit::vbox(tools, Space::M);
    // Left empty here; _fillSelection() fills it on each _redraw() and reaches its flow layout
    // through layout().
    m_selectionLine = new QWidget;
    m_selectionLine->setObjectName(QStringLiteral("selectionLine"));
    new FlowLayout(m_selectionLine, theme::px(Space::S));
    v->addWidget(m_selectionLine);

    auto* entry = new QWidget;
    auto* h = kit::hbox(entry, Space::M);
    m_status = new Seg(dental::statusChoices(), m_statusValue);
    m_status->setObjectName(QStringLiteral("statusChooser"));
    connect(m_status, &Seg::picked, this, [this](const QString& key) {
        m_statusValue = key;
        _keep();
    });
    h->addWidget(m_status);
    for (const QChar f : QStringView(dental::faceOrder)) {
        auto* chip = kit::button(QString(f), kit::ButtonKind::Chip);
        chip->setObjectName(QStringLiteral("face_") + f);
        chip->setCheckable(true);
        chip->setFixedSize(kChip, kChip);
        chip->setToolTip(dental::faceName(f));
        // clicked fires for the user's clicks but not for setChecked(), so _fillSelection() can
        // set the chips from m_faces without coming back here.
        connect(chip, &QPushButton::clicked, this, [this, f](bool on) {
            if (on)
                m_faces.insert(f);
            else
                m_faces.remove(f);
            _redraw();
        });
        m_chips.insert(f, chip);
        h->addWidget(chip);
    }
    kit::FieldOptions options;
    options.hint = QStringLiteral("السعر (اختياري)");
    options.number = true;
    options.suffix = Money::symbol();
    auto* price = new kit::Field(QString(), options);
    price->setObjectName(QStringLiteral("dentalPrice"));
    price->setMaximumWidth(kPriceWidth);
    // Only the inner line edit is kept. The constructor connects its textChanged once the kept
    // work is back.
    m_price = price->lineEdit();
    h->addWidget(price);
    h->addStretch(1);
    v->addWidget(entry);

    // The order of the tests decides the group: a finding goes to findings even when it covers the
    // whole mouth, and only whole-mouth codes that are not findings are split into orthodontic and
    // other.
    QList<QString> findings, procedures, ortho, whole;
    for (const dental::Code& c : dental::dentalCodes()) {
        if (c.finding)
            findings << c.code;
        else if (!c.wholeMouth)
            procedures << c.code;
        else if (dental::isOrtho(c.code))
            ortho << c.code;
        else
            whole << c.code;
    }
    // These two groups need a tooth, so _fillSelection() hides them while nothing is selected. The
    // two whole-mouth groups below are not in this list and stay visible.
    m_toothGroups << _group(QStringLiteral("ما وجدته"), findings)
                  << _group(QStringLiteral("الإجراءات"), procedures);
    for (QWidget* g : m_toothGroups)
        v->addWidget(g);
    m_jaw = new Seg({{QStringLiteral("both"), QStringLiteral("الفكّان")},
                     {QStringLiteral("upper"), QStringLiteral("العلوي")},
                     {QStringLiteral("lower"), QStringLiteral("السفلي")}},
                    m_jawValue, true);
    m_jaw->setObjectName(QStringLiteral("jawChooser"));
    connect(m_jaw, &Seg::picked, this, [this](const QString& key) {
        m_jawValue = key;
        _keep();
    });
    v->addWidget(_group(QStringLiteral("تقويم أسنان"), ortho, m_jaw));
    v->addWidget(_group(QStringLiteral("كامل الفم"), whole));
    return tools;
}

QPushButton* DentalChart::codeButton(const QString& code) const {
    return m_codeButtons.value(code);
}

QPushButton* DentalChart::faceChip(QChar face) const {
    return m_chips.value(face);
}

// Deselecting a tooth also drops the faces picked on it, so selecting it again starts without
// them. The faces set by the chips belong to no single tooth and stay.
void DentalChart::toggle(int tooth) {
    if (!m_canEdit) return;
    if (m_selected.contains(tooth)) {
        m_selected.removeAll(tooth);
        m_picked.remove(tooth);
    } else {
        m_selected << tooth;
    }
    _redraw();
}

// Picking a face selects its tooth as well. A second click on the same face takes the face back
// but leaves the tooth selected.
void DentalChart::pickSurface(int tooth, QChar face) {
    if (!m_canEdit) return;
    if (!m_selected.contains(tooth)) m_selected << tooth;
    // The index operator inserts an empty set for a new tooth. An emptied set is removed at the
    // end, after the last use of this reference, so m_picked holds only teeth with a face.
    QSet<QChar>& set = m_picked[tooth];
    if (set.contains(face))
        set.remove(face);
    else
        set.insert(face);
    if (set.isEmpty()) m_picked.remove(tooth);
    _redraw();
}

// Joins the chip faces and the tooth's own picked faces. Walking faceOrder gives a fixed order
// whatever the order of clicks, and a face present in both sets appears once.
QString DentalChart::surfacesOf(int tooth) const {
    const QSet<QChar> picked = m_picked.value(tooth);
    QString out;
    for (const QChar f : QStringView(dental::faceOrder))
        if (m_faces.contains(f) || picked.contains(f)) out += f;
    return out;
}

// Clears teeth and faces only; the status, the jaw and the typed price stay as they are.
void DentalChart::clearSelection() {
    m_selected.clear();
    m_picked.clear();
    m_faces.clear();
    _redraw();
}

// Changes what is drawn but not m_selected, so teeth chosen in one view remain selected in the
// next.
void DentalChart::setView(const QString& view) {
    m_view = view;
    m_viewSeg->setCurrent(view);
    m_flat->setView(view);
    _redraw();
}

void DentalChart::setMode(const QString& mode) {
    // Anything other than "3d" becomes "2d", so only these two values are stored as the chart
    // mode.
    m_mode = mode == QLatin1String("3d") ? mode : QStringLiteral("2d");
    m_modeSeg->setCurrent(m_mode);
    DentalWork::setChartMode(m_clinic, m_mode);
    // Must come before _redraw(): it may create the three-dimensional mouth, which gets its model
    // only from the redraw that follows.
    _showDrawing();
    _redraw();
}

void DentalChart::_showDrawing() {
    const bool three = m_mode == QLatin1String("3d");
    // The three-dimensional mouth is made when first needed and afterwards only hidden. While
    // hidden it still receives models, so it is current when shown again.
    if (three && !m_mouth) {
        m_mouth = new Mouth3D;
        // A pick here reports a tooth without a face, so it goes to toggle(); single surfaces are
        // picked on the flat drawing, and the hint about them is hidden in this mode.
        if (m_canEdit) m_mouth->setPick([this](int tooth) { toggle(tooth); });
        m_drawing->addWidget(m_mouth);
    }
    m_flat->setVisible(!three);
    if (m_mouth) m_mouth->setVisible(three);
    if (m_hint) m_hint->setVisible(!three);
}

// Combines the view, the selection and the loaded items, which are empty until _data() has run
// once.
QJsonObject DentalChart::chartModel() const {
    return dental::chartModel(m_view, m_selected, m_items);
}

// Reads the texts back from the widgets on the selection line. The flow layout and the clear
// button are children too, but neither pill nor label, so they are passed over.
QStringList DentalChart::selectionTexts() const {
    QStringList out;
    if (!m_selectionLine) return out;
    for (const QObject* o : m_selectionLine->children()) {
        if (const auto* pill = qobject_cast<const kit::Pill*>(o))
            out << pill->text();
        else if (const auto* l = qobject_cast<const QLabel*>(o))
            out << l->text();
    }
    return out;
}

void DentalChart::_fillSelection() {
    if (!m_selectionLine) return;
    QLayout* flow = m_selectionLine->layout();
    // takeAt hands over the layout item but does not delete its widget, so both are deleted. A
    // widget left behind would remain a child of the line and selectionTexts() would still report
    // it.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_selected.isEmpty()) {
        flow->addWidget(
            kit::label(QStringLiteral("لم تحدد سناً بعد — إجراءات كامل الفم والتقويم متاحة دائماً."),
                       theme::font(Type::Label), theme::muted));
    } else {
        for (const int t : m_selected) {
            const QString faces = surfacesOf(t);
            flow->addWidget(new kit::Pill(
                QString::number(t) + (faces.isEmpty() ? QString() : QStringLiteral(" · ") + faces),
                theme::brand));
        }
        auto* clear = kit::button(QStringLiteral("إلغاء التحديد"), kit::ButtonKind::Text);
        clear->setObjectName(QStringLiteral("clearSelection"));
        connect(clear, &QPushButton::clicked, this, &DentalChart::clearSelection);
        flow->addWidget(clear);
    }
    for (QWidget* g : m_toothGroups)
        g->setVisible(!m_selected.isEmpty());
    // The chips follow m_faces here because clearSelection(), add() and a restore change that set
    // without a click on a chip.
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
        it.value()->setChecked(m_faces.contains(it.key()));
}

// The common end of every change to the selection, the faces or the view: it stores the work, then
// brings both drawings and the selection line in step with it.
void DentalChart::_redraw() {
    _keep();
    QMap<int, QString> faces;
    for (const int t : m_selected)
        faces.insert(t, surfacesOf(t));
    m_flat->setSelection(m_selected, faces);
    if (m_mouth) m_mouth->setModel(chartModel());
    _fillSelection();
}

// Runs for each load. The drawings and the legend lie outside the live view and are updated in
// place; only the sections below them are built anew and returned. The user's selection is not
// touched.
QWidget* DentalChart::_data(const DentalWork::ChartData& data) {
    m_items = data.items;
    m_flat->setItems(m_items);
    auto* legend = legendRow(m_items);
    m_legendHost->replaceWidget(m_legend, legend);
    delete m_legend;
    m_legend = legend;
    if (m_mouth) m_mouth->setModel(chartModel());

    auto* below = new QWidget;
    auto* v = kit::vbox(below, Space::L);
    // Either section may be null, in which case it is left out. The shared m_historyOpen outlives
    // each rebuilt history, so a reload need not lose whether it was open.
    if (QWidget* plan = planSection(*m_plan, data)) v->addWidget(plan);
    if (History* history = History::make(m_items, m_historyOpen)) v->addWidget(history);
    return below;
}

// Records one code for the selected teeth, using the chosen status, faces, jaw and price. It does
// not change m_items; the new entries reach the drawings when _data() next runs.
void DentalChart::add(const QString& code) {
    QMap<int, QString> faces;
    for (const int t : m_selected)
        faces.insert(t, surfacesOf(t));
    const QString typed = util::latinDigits(m_price ? m_price->text().trimmed() : QString());
    DentalWork::Entry e;
    e.patientId = m_patientId;
    e.teeth = m_selected;
    e.code = code;
    e.jaw = m_jawValue;
    // A blank field is passed as no price at all, which stays distinct from a typed 0.
    e.price = typed.isEmpty() ? std::nullopt : std::optional<double>(util::n(typed));
    e.status = m_statusValue;
    e.faces = faces;
    e.visitId = m_visitId;
    int written = 0;
    // A failed write returns before anything is cleared, so teeth, faces and price are still there
    // for another try.
    try {
        written = DentalWork::addDental(m_clinic, e);
    } catch (const std::exception& error) {
        kit::toast(this, kit::failureText(error), true);
        return;
    }
    const dental::Code* entry = dental::codeOf(code);
    QString place;
    // Chooses the place named in the message. An orthodontic code names the upper or lower jaw
    // when one is chosen and the whole mouth for "both". Tooth codes, and codes missing from the
    // table, list the tooth numbers.
    if (entry && entry->wholeMouth) {
        place = QStringLiteral("كامل الفم");
        if (dental::isOrtho(code) && m_jawValue == QLatin1String("upper"))
            place = QStringLiteral("الفك العلوي");
        else if (dental::isOrtho(code) && m_jawValue == QLatin1String("lower"))
            place = QStringLiteral("الفك السفلي");
    } else {
        QStringList numbers;
        for (const int t : m_selected)
            numbers << QString::number(t);
        place = numbers.join(QStringLiteral("، "));
    }
    QString message = dental::dentalLabel(code) + QStringLiteral(" · ") + place;
    // The count appears from two entries up: a write of 3 adds " (3)", a write of 1 adds nothing.
    if (written >= 2) message += QStringLiteral(" (") + QString::number(written) + QLatin1Char(')');
    kit::toast(this, message);
    // After a tooth entry the faces and the price are cleared but the teeth stay selected, so
    // another code can follow for the same teeth. A whole-mouth entry used none of the faces'
    // selection in its message and leaves all of it alone.
    if (entry && !entry->wholeMouth) {
        m_faces.clear();
        m_picked.clear();
        if (m_price) m_price->clear();
        _redraw();
    }
}

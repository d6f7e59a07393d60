// Mouth3D: the box, the web view with the mouth page, the overlay buttons and the bridge.
#include "clinic/ui/dental/mouth3d.h"

#include "clinic/ui/dental/mouth_page.h"
#include "desk/core/util/values.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/spinner.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"
#include "desk/ui/web/web_engine.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace {

// Hosts the mouth page in an embedded web view, with a row of choice buttons above it and a
// spinner or a message in its place while nothing is drawn. State flows one way: the chart's model
// and the buttons' choices are stored in members first and sent to the page only once it has
// loaded, and a finished load replays whatever was stored meanwhile. Picks travel back through the
// page's "pick" message to the callback given by the chart. Wheel events over the drawing are
// handed to the surrounding scroll area unless Ctrl is held.
constexpr int kHeight = 440;
constexpr int kButtonHeight = 26;
constexpr int kEdge = 10; // the buttons' distance from the box's edges

// A small pill over the drawing: dark when it is the active choice of its group.
class MouthButton final : public QAbstractButton {
public:
    MouthButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setCheckable(true);
        // All five buttons share one parent, so auto-exclusion would treat "now/after" and the
        // three jaws as a single group; _showChoices sets the checked states instead.
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setFont(theme::font(theme::Type::Caption, theme::Weight::Semibold));
        setFocusPolicy(Qt::TabFocus);
    }
    [[nodiscard]] QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 2 * theme::px(theme::Space::M),
                kButtonHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel border on pixel centres, so it stays sharp. At
        // the height of 26 the box is 25 high and r is 12.5, which makes the ends full half
        // circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal r = box.height() / 2;
        p.setPen(isChecked() ? Qt::NoPen : QPen(theme::line, 1));
        p.setBrush(isChecked() ? theme::ink : theme::alpha(theme::white, 230));
        p.drawRoundedRect(box, r, r);
        if (hasFocus()) {
            p.setPen(QPen(theme::brand, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), r - 1, r - 1);
        }
        p.setPen(isChecked() ? theme::white : theme::ink);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

Mouth3D::Mouth3D(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setObjectName(QStringLiteral("mouth3d"));

    m_waiting = new kit::Spinner(26, theme::muted, this);
    m_note = kit::label(QString(), theme::ts(13), theme::muted, true, this);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->hide();

    WebView::Events events;
    events.load = [this](WebView::Load load) { _loaded(load); };
    try {
        // Asking for the path also registers the page with the engine, so this has to come before
        // openLocal.
        const QString path = mouthPagePath();
        m_view = webEngine().createView(this, std::move(events));
        m_view->addHandler(QStringLiteral("pick"), [this](const QJsonArray& args) {
            if (args.isEmpty() || !m_pick) return;
            const int tooth = int(util::i(args.at(0).toVariant()));
            // The chart's toggle may rebuild the chart, and this view with it.
            const std::function<void(int)> pick = m_pick;
            pick(tooth);
        });
        m_view->openLocal(path);
        // The wheel without Ctrl scrolls the screen the view stands in (the page zooms only
        // with Ctrl): the engine's input widgets appear as children of the view.
        m_view->widget()->installEventFilter(this);
        // This reaches the widgets that exist already, at any depth; later ones are caught by the
        // ChildAdded branch of eventFilter.
        for (QWidget* child : m_view->widget()->findChildren<QWidget*>())
            child->installEventFilter(this);
    } catch (const std::exception& e) {
        m_view = nullptr;
        _failed(QString::fromUtf8(e.what()));
    }

    m_bar = new QWidget(this);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::px(theme::Space::XS));
    const auto add = [this, row](const QString& text, const QString& key) {
        auto* b = new MouthButton(text, m_bar);
        b->setObjectName(QStringLiteral("mouth-") + key);
        row->addWidget(b);
        m_buttons.insert(key, b);
        return b;
    };
    connect(add(QStringLiteral("الآن"), QStringLiteral("now")), &QAbstractButton::clicked, this,
            [this] { _setAfter(false); });
    connect(add(QStringLiteral("بعد العلاج"), QStringLiteral("after")), &QAbstractButton::clicked,
            this, [this] { _setAfter(true); });
    row->addSpacing(theme::px(theme::Space::M));
    // The key serves three purposes: the button's object name, its entry in m_buttons and the
    // argument sent to mouth.setJaw. Changing one means changing _showChoices and the page's
    // script too.
    for (const auto& [key, text] : {std::pair{"both", "الفكّان"}, std::pair{"upper", "العلوي"},
                                    std::pair{"lower", "السفلي"}}) {
        const QString jaw = QString::fromLatin1(key);
        connect(add(QString::fromUtf8(text), jaw), &QAbstractButton::clicked, this,
                [this, jaw] { _setJaw(jaw); });
    }
    // Looks up all five buttons by key without a null check, so it can run only after the last of
    // them is added.
    _showChoices();
    m_bar->adjustSize();
    m_bar->raise();
}

bool Mouth3D::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        // The child may still be under construction when this event arrives, so only its widget
        // flag is read and the filter installed. The event itself is passed on.
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
            child->installEventFilter(this);
    } else if (event->type() == QEvent::Wheel &&
               !(static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier)) {
        // The nearest scroll area wins. Returning true keeps the page from handling the same wheel
        // step; with no scroll area among the ancestors the event goes on to the page.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
                QCoreApplication::sendEvent(area->viewport(), event);
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

Mouth3D::~Mouth3D() = default;

// Calls made while the page loads overwrite each other, so only the latest model is sent when it
// becomes ready.
void Mouth3D::setModel(const QJsonObject& model) {
    m_model = model;
    _push();
}

void Mouth3D::setPick(std::function<void(int)> pick) {
    m_pick = std::move(pick);
}

void Mouth3D::_loaded(WebView::Load load) {
    if (load == WebView::Load::started) {
        // A load that starts again closes the gate: calls are held back until the new document has
        // finished.
        m_ready = false;
        return;
    }
    if (load != WebView::Load::succeeded) {
        if (!m_ready) _failed(QStringLiteral("تعذّر عرض الفم ثلاثي الأبعاد."));
        return;
    }
    // Must be set before _push, which sends nothing while the flag is false.
    m_ready = true;
    m_waiting->hide();
    // The page starts as a new view does; the choices made while it loaded follow.
    if (m_after) m_view->callPage(QStringLiteral("mouth.setAfter"), QJsonArray{true});
    if (m_jaw != QLatin1String("both"))
        m_view->callPage(QStringLiteral("mouth.setJaw"), QJsonArray{m_jaw});
    _push();
}

void Mouth3D::_failed(const QString& message) {
    m_waiting->hide();
    m_note->setText(message);
    m_note->show();
    // The view has to go because the page would be drawn over the message.
    if (m_view) m_view->widget()->hide();
    _place();
}

void Mouth3D::_push() {
    if (!m_ready || !m_view) return;
    // The model is wrapped in an array because callPage takes the list of arguments; the page's
    // function gets one object.
    m_view->callPage(QStringLiteral("mouth.update"), QJsonArray{m_model});
}

void Mouth3D::_setAfter(bool after) {
    // Stored before the ready check, so a click during loading is not lost: m_after becomes true,
    // nothing is sent, and _loaded sends it later.
    m_after = after;
    _showChoices();
    if (m_ready && m_view) m_view->callPage(QStringLiteral("mouth.setAfter"), QJsonArray{after});
}

void Mouth3D::_setJaw(const QString& jaw) {
    m_jaw = jaw;
    _showChoices();
    if (m_ready && m_view) m_view->callPage(QStringLiteral("mouth.setJaw"), QJsonArray{jaw});
}

// Sets every button from m_after and m_jaw rather than trusting the click. A checkable button
// toggles itself, so clicking the active "now" would leave it unchecked; this checks it again.
void Mouth3D::_showChoices() {
    m_buttons.value(QStringLiteral("now"))->setChecked(!m_after);
    m_buttons.value(QStringLiteral("after"))->setChecked(m_after);
    for (const QString& jaw :
         {QStringLiteral("both"), QStringLiteral("upper"), QStringLiteral("lower")})
        m_buttons.value(jaw)->setChecked(m_jaw == jaw);
}

void Mouth3D::_place() {
    // The buttons run along the top edge of the box, above the drawing: the engine draws a
    // page over every widget placed on it. The drawing fills the rest inside the border,
    // its lower corners rounded as the box's.
    m_bar->adjustSize();
    // Right to left, a box 600 wide with a bar of 200 puts the bar at 600 - 10 - 200 = 390.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - kEdge - m_bar->width() : kEdge;
    m_bar->move(x, kEdge);
    // The strip above the drawing is 26 + 2 * 10 = 46 pixels, so with the fixed height of 440 the
    // drawing gets 440 - 46 - 1 = 393.
    const QRect inner = rect().adjusted(1, kButtonHeight + 2 * kEdge, -1, -1);
    if (m_view) {
        QPainterPath round;
        const qreal r = theme::px(theme::Radius::Dialog) - 1;
        // The shape begins 2 * r above the view, which pushes its upper rounded corners out of
        // sight; only the lower two cut into the mask. The radius is one less than the box's
        // because the view lies inside the one-pixel border.
        round.addRoundedRect(QRectF(QPointF(0, -2 * r), inner.size() + QSize(0, 2 * r)), r, r);
        m_view->widget()->setGeometry(inner);
        m_view->widget()->setMask(QRegion(round.toFillPolygon().toPolygon()));
    }
    m_waiting->move(inner.center() - m_waiting->rect().center());
    m_note->setGeometry(inner.adjusted(kEdge * 3, 0, -kEdge * 3, 0));
    m_waiting->raise();
}

void Mouth3D::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _place();
}

void Mouth3D::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = theme::px(theme::Radius::Dialog);
    p.setPen(QPen(theme::line, 1));
    p.setBrush(theme::mouthGround);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

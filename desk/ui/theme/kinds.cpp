// The widget marks behind DeskStyle's looks, kept as one dynamic property.
#include "desk/ui/theme/kinds.h"

#include <QVariant>
#include <QWidget>

#include <array>
#include <utility>

namespace theme {

namespace {
// Stores a widget's look as a string in one dynamic property and reads it back for painting. Since
// all marks share that property, a new mark replaces the old one: a widget is a kind of button, an
// input frame or a brand bar, never two at once.
constexpr const char* kMark = "kind";

// Read in both directions, kind to name and name to kind, so names must stay unique and differ
// from "input" and "brand". A kind without a row here would leave setButtonKind without effect.
constexpr std::array<std::pair<ButtonKind, const char*>, 9> kButtonNames{{
    {ButtonKind::Outlined, "outlined"},
    {ButtonKind::Filled, "filled"},
    {ButtonKind::Text, "text"},
    {ButtonKind::Icon, "icon"},
    {ButtonKind::Tonal, "tonal"},
    {ButtonKind::Chip, "chip"},
    {ButtonKind::Danger, "danger"},
    {ButtonKind::DangerOutlined, "dangerOutlined"},
    {ButtonKind::Whatsapp, "whatsapp"},
}};

QString markOf(const QWidget* w) {
    return w ? w->property(kMark).toString() : QString();
}
} // namespace

void setButtonKind(QWidget* w, ButtonKind kind) {
    for (const auto& [k, name] : kButtonNames)
        if (k == kind) w->setProperty(kMark, QString::fromLatin1(name));
}

// A null or unmarked widget, or one marked "input", matches no row and gives Outlined.
ButtonKind buttonKind(const QWidget* w) {
    bool ok = false;
    const ButtonKind kind = buttonKindNamed(markOf(w), &ok);
    return ok ? kind : ButtonKind::Outlined;
}

// The match is exact and case-sensitive: "filled" is found, "Filled" is not. `ok` is written on
// both paths and must not be null.
ButtonKind buttonKindNamed(const QString& name, bool* ok) {
    for (const auto& [k, n] : kButtonNames)
        if (name == QLatin1String(n)) {
            *ok = true;
            return k;
        }
    *ok = false;
    return ButtonKind::Outlined;
}

void markInputFrame(QWidget* w) {
    w->setProperty(kMark, QStringLiteral("input"));
}

bool isInputFrame(const QWidget* w) {
    return markOf(w) == QLatin1String("input");
}

void markBrandBar(QWidget* w) {
    w->setProperty(kMark, QStringLiteral("brand"));
}

bool isBrandBar(const QWidget* w) {
    return markOf(w) == QLatin1String("brand");
}

} // namespace theme

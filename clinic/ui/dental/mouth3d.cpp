#include "clinic/ui/dental/mouth3d.h"

#include <QLabel>
#include <QVBoxLayout>

// Placeholder drawing until the page exists: the box the view will fill.
Mouth3D::Mouth3D(QWidget* parent) : QWidget(parent) {
    setFixedHeight(440);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("3D"), this), 0, Qt::AlignCenter);
}

Mouth3D::~Mouth3D() = default;

void Mouth3D::setModel(const QJsonObject& model) {
    m_model = model;
}

void Mouth3D::setPick(std::function<void(int)> pick) {
    m_pick = std::move(pick);
}

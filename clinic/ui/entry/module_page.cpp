// A titled page naming its module.
#include "clinic/ui/entry/module_page.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

QWidget* modulePage(const QString& title, const QString& webPath) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("modulePage"));
    auto* layout = new QVBoxLayout(page);
    auto* heading = new QLabel(title, page);
    heading->setObjectName(QStringLiteral("pageTitle"));
    layout->addWidget(heading);
    // With the default empty path the page has the title alone.
    if (!webPath.isEmpty()) layout->addWidget(new QLabel(webPath, page));
    // The stretch takes the spare height; without it the labels would spread down the page.
    layout->addStretch(1);
    return page;
}
